#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "support/temp_dir.h"

namespace torvix::platform {
namespace {

using torvix::testing::TempDir;

TEST(Files, ModesReadCreateAndReadWriteWithoutTruncation) {
  TempDir dir;
  FileSystem fs(dir.path());
  File file;
  EXPECT_EQ(fs.open(file, "MISSING.DAT", OpenMode::Read), ErrorCode::FileNotFound);
  EXPECT_FALSE(file.isOpen());

  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(file.write("line one, long enough\r\n"), ErrorCode::None);
  ASSERT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(file.close(), ErrorCode::None) << "closing twice is harmless";

  // Read-write keeps the content; a write after a seek back patches in place.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::ReadWrite), ErrorCode::None);
  ASSERT_EQ(file.seek(5), ErrorCode::None);
  ASSERT_EQ(file.write("ONE"), ErrorCode::None);
  std::uint64_t size = 0;
  ASSERT_EQ(file.length(size), ErrorCode::None);
  EXPECT_EQ(size, 23u);
  file.close();
  EXPECT_EQ(dir.read("A.CSV"), "line ONE, long enough\r\n");

  // A short read at the end of the file is no error.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Read), ErrorCode::None);
  ASSERT_EQ(file.seek(20), ErrorCode::None);
  char buf[16];
  std::size_t got = 99;
  EXPECT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
  EXPECT_EQ(std::string(buf, got), "h\r\n");
  EXPECT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
  EXPECT_EQ(got, 0u);

  // Create truncates.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Create), ErrorCode::None);
  file.close();
  EXPECT_EQ(dir.read("A.CSV"), "");
}

TEST(Files, CloseAllFlushesBufferedWrites) {
  TempDir dir;
  FileSystem fs(dir.path());
  File a, b;
  ASSERT_EQ(fs.open(a, "A.TXT", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(fs.open(b, "B.TXT", OpenMode::Create), ErrorCode::None);
  a.write("kept");
  b.write("also kept");
  fs.closeAll();
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(dir.read("A.TXT"), "kept");
  EXPECT_EQ(dir.read("B.TXT"), "also kept");
}

TEST(Files, WriteToAFullDeviceIsDiskFull) {
  FileSystem fs("/dev");
  File full;
  ASSERT_EQ(fs.open(full, "full", OpenMode::ReadWrite), ErrorCode::None);
  full.write("some bytes");
  EXPECT_EQ(full.flush(), ErrorCode::DiskFull);
}

TEST(Files, ErrnoMapsOntoTheProgramCodes) {
  struct Case {
    int err;
    ErrorCode code;
  } cases[] = {
      {ENOENT, ErrorCode::FileNotFound},   {ENOSPC, ErrorCode::DiskFull},
      {EACCES, ErrorCode::WriteProtected}, {EROFS, ErrorCode::WriteProtected},
      {EPERM, ErrorCode::WriteProtected},  {ENAMETOOLONG, ErrorCode::BadFileName},
      {EINVAL, ErrorCode::BadFileName},    {EMFILE, ErrorCode::TooManyFiles},
      {ENFILE, ErrorCode::TooManyFiles},   {EIO, ErrorCode::DiskMediaError},
      {ENOTDIR, ErrorCode::PathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(errorCodeFromErrno(c.err), c.code) << c.err;
}

TEST(Files, FaultHookInjectsFailuresRootCannotProduce) {
  TempDir dir;
  FileSystem fs(dir.path());
  fs.faultHook = [](FileOp op, const std::string& name) {
    if (op == FileOp::Open && name == "LOCKED.CSV") return EACCES;
    if (op == FileOp::Write && name == "FULL.CSV") return ENOSPC;
    return 0;
  };
  File file;
  EXPECT_EQ(fs.open(file, "LOCKED.CSV", OpenMode::Create), ErrorCode::WriteProtected);
  ASSERT_EQ(fs.open(file, "FULL.CSV", OpenMode::Create), ErrorCode::None);
  file.write("row");
  EXPECT_EQ(file.flush(), ErrorCode::DiskFull);
}

TEST(Files, DirectorySearchMatchesLikeDosAndSkipsHiddenAndDirectories) {
  TempDir dir;
  for (const char* name : {"R990615.DAT", "r990702.dat", "FLIGHTS.PDB", ".HIDDEN.DAT", "NOTES.DATA"})
    dir.write(name, "x");
  mkdir(dir.file("FOLDER.DAT").c_str(), 0755);
  FileSystem fs(dir.path());
  std::vector<std::string> names;
  ASSERT_EQ(fs.findFiles("*.DAT", 100, names), ErrorCode::None);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"R990615.DAT", "r990702.dat"}));
  ASSERT_EQ(fs.findFiles("*.DAT", 1, names), ErrorCode::None);
  EXPECT_EQ(names.size(), 1u);
  EXPECT_TRUE(matchesPattern("R??06*.DAT", "R990615A.DAT"));
  EXPECT_FALSE(matchesPattern("*.PDB", "FLIGHTS.PDB.BAK"));
}

TEST(Files, AFolderInMemoryKeepsTheModesOfOneOnDisk) {
  FileSystem fs{InMemoryFolder{}};
  ASSERT_TRUE(fs.isInMemory());
  File file;
  EXPECT_EQ(fs.open(file, "MISSING.DAT", OpenMode::Read), ErrorCode::FileNotFound);
  EXPECT_TRUE(fs.memoryFiles().empty()) << "a failed open creates nothing";

  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(file.write("line one, long enough\r\n"), ErrorCode::None);
  ASSERT_EQ(file.close(), ErrorCode::None);
  ASSERT_EQ(fs.memoryFiles().count("A.CSV"), 1u);
  EXPECT_EQ(*fs.memoryFiles().at("A.CSV"), "line one, long enough\r\n");

  // Read-write keeps the content and patches in place; a write past the end grows the file.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::ReadWrite), ErrorCode::None);
  ASSERT_EQ(file.seek(5), ErrorCode::None);
  ASSERT_EQ(file.write("ONE"), ErrorCode::None);
  ASSERT_EQ(file.seek(21), ErrorCode::None);
  ASSERT_EQ(file.write("!\r\n"), ErrorCode::None);
  std::uint64_t size = 0;
  ASSERT_EQ(file.length(size), ErrorCode::None);
  EXPECT_EQ(size, 24u);
  file.close();
  EXPECT_EQ(*fs.memoryFiles().at("A.CSV"), "line ONE, long enough!\r\n");

  // Reading: a short read at the end is no error; a file opened for reading takes no writes.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Read), ErrorCode::None);
  ASSERT_EQ(file.seek(20), ErrorCode::None);
  char buf[16];
  std::size_t got = 99;
  EXPECT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
  EXPECT_EQ(std::string(buf, got), "h!\r\n");
  EXPECT_NE(file.write("x"), ErrorCode::None);
  file.close();
  EXPECT_EQ(*fs.memoryFiles().at("A.CSV"), "line ONE, long enough!\r\n");

  // Create truncates.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Create), ErrorCode::None);
  file.close();
  EXPECT_EQ(*fs.memoryFiles().at("A.CSV"), "");
}

TEST(Files, AFolderInMemorySearchesRenamesAndRemovesByName) {
  FileSystem fs{InMemoryFolder{}};
  for (const char* name : {"R990615.DAT", "r990702.dat", "FLIGHTS.PDB", ".HIDDEN.DAT"}) fs.putMemoryFile(name, name);
  std::vector<std::string> names;
  ASSERT_EQ(fs.findFiles("*.DAT", 100, names), ErrorCode::None);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"R990615.DAT", "r990702.dat"}));

  fs.putMemoryFile("TORVIX.CFG", "old");
  fs.putMemoryFile("TORVIX.$$$", "new");
  ASSERT_EQ(fs.rename("TORVIX.$$$", "TORVIX.CFG"), ErrorCode::None);
  EXPECT_EQ(fs.memoryFiles().count("TORVIX.$$$"), 0u);
  EXPECT_EQ(*fs.memoryFiles().at("TORVIX.CFG"), "new") << "the rename replaces the old file";
  EXPECT_EQ(fs.rename("GONE.DAT", "X.DAT"), ErrorCode::FileNotFound);

  ASSERT_EQ(fs.remove("FLIGHTS.PDB"), ErrorCode::None);
  EXPECT_EQ(fs.memoryFiles().count("FLIGHTS.PDB"), 0u);
  EXPECT_EQ(fs.remove("FLIGHTS.PDB"), ErrorCode::FileNotFound);

  fs.faultHook = [](FileOp op, const std::string&) { return op == FileOp::Write ? ENOSPC : 0; };
  File file;
  ASSERT_EQ(fs.open(file, "FULL.CSV", OpenMode::Create), ErrorCode::None);
  EXPECT_EQ(file.write("row"), ErrorCode::DiskFull) << "the fault hook works in memory too";
}

TEST(Files, BytesOpenedAsAFileAreReadOnlyAndBelongToNoFolder) {
  FileSystem fs{InMemoryFolder{}};
  File file;
  file.openBytes("$A,1*2A\r\n", "HANDED.DAT");
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.name(), "HANDED.DAT");
  char buf[4];
  std::size_t got = 0;
  ASSERT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
  EXPECT_EQ(std::string(buf, got), "$A,1");
  EXPECT_NE(file.write("x"), ErrorCode::None);
  fs.closeAll();
  EXPECT_TRUE(file.isOpen()) << "no folder's closeAll closes it";
  EXPECT_TRUE(fs.memoryFiles().empty());
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace torvix::platform
