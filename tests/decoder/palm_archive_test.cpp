#include "decoder/palm_archive.h"

#include <gtest/gtest.h>

#include "decoder/data_file_records.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using torvix::testing::TestCore;

// An archive as the handheld stores it: a prefix, then the download in
// 4096-byte slices, each followed by 8 foreign bytes, the last one short.
std::string archiveOf(const std::string& prefix, const std::string& download) {
  std::string archive = prefix;
  for (std::size_t at = 0; at < download.size(); at += 4096) {
    archive += download.substr(at, 4096);
    if (at + 4096 < download.size()) archive += "GAP#GAP#";
  }
  return archive;
}

std::string downloadOf(std::size_t size) {
  std::string text = "$U,N12345*6C\r\n";
  for (std::size_t i = 0; text.size() < size; ++i) text += static_cast<char>('a' + i % 26);
  text.resize(size);
  return text;
}

TEST(PalmArchive, CopiesTheSlicesAndDropsTheGaps) {
  for (std::size_t size : {std::size_t{100}, std::size_t{4096}, std::size_t{4096 * 2 + 100}}) {
    TestCore t;
    const std::string download = downloadOf(size);
    std::string prefix(78, 'p');
    prefix[10] = '$';  // a "$" alone does not start the download
    t.dir.write("FLIGHTS.PDB", archiveOf(prefix, download));
    t.dir.write("FLIGHTS.DAT", std::string(20000, 'o'));  // an older, longer file is replaced whole
    EXPECT_EQ(convertPalmArchive(t.core.files, t.core.errors, "FLIGHTS.PDB"), "FLIGHTS.DAT");
    EXPECT_TRUE(t.dir.read("FLIGHTS.DAT") == download) << size;
  }
}

TEST(PalmArchive, SliceOffsetsFollowTheStartOfTheDownload) {
  TestCore t;
  const std::string download = downloadOf(3 * 4096);
  std::string archive = archiveOf(std::string(78, 'x'), download);
  // The data file holds archive bytes 78..4173, 4182..8277, ...
  EXPECT_TRUE(archive.substr(78, 4096) == download.substr(0, 4096));
  EXPECT_TRUE(archive.substr(4182, 4096) == download.substr(4096, 4096));
  t.dir.write("A.PDB", archive + "GAP#GAP#" + "TRAILER");  // whatever follows the last gap is copied
  ASSERT_TRUE(convertPalmArchive(t.core.files, t.core.errors, "A.PDB"));
  EXPECT_TRUE(t.dir.read("A.DAT") == download + "TRAILER");
}

TEST(PalmArchive, AnArchiveWithoutDownloadTextMakesNoFile) {
  TestCore t;
  t.dir.write("EMPTY.PDB", std::string(9000, 'z') + "$U");
  EXPECT_FALSE(convertPalmArchive(t.core.files, t.core.errors, "EMPTY.PDB"));
  EXPECT_FALSE(t.dir.exists("EMPTY.DAT"));
  EXPECT_NE(t.row(1).find("No download data found in EMPTY.PDB"), std::string::npos);
}

TEST(PalmArchive, DataFileIsNamedFromTheArchiveNameBeforeItsFirstDot) {
  EXPECT_EQ(palmDataFileName("FLIGHTS.PDB"), "FLIGHTS.DAT");
  EXPECT_EQ(palmDataFileName("A.B.PDB"), "A.DAT");
  EXPECT_EQ(palmDataFileName("./in/R1.PDB"), "R1.DAT");
  EXPECT_EQ(palmDataFileName("NODOT"), "NODOT.DAT");
}

}  // namespace
}  // namespace torvix
