#include "platform/files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace torvix::platform {
namespace {

using torvix::testing::TempDir;

// Takes one File object through several opens in turn; each open follows a close or a failed open.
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
  // Offset 5 is the 'o' of "one". The three new bytes cover offsets 5 to 7, so the length stays at
  // 23: 21 characters and the two-byte line end.
  ASSERT_EQ(file.seek(5), ErrorCode::None);
  ASSERT_EQ(file.write("ONE"), ErrorCode::None);
  std::uint64_t size = 0;
  ASSERT_EQ(file.length(size), ErrorCode::None);
  EXPECT_EQ(size, 23u);
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(dir.read("A.CSV"), "line ONE, long enough\r\n");

  // A short read at the end of the file is no error.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Read), ErrorCode::None);
  // Offset 20 is the final 'h', so 3 of the 23 bytes remain and a 16-byte request returns a count
  // of 3.
  ASSERT_EQ(file.seek(20), ErrorCode::None);
  char buf[16];
  // A starting value no read here can give, so a count left unset would show.
  std::size_t got = 99;
  EXPECT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
  EXPECT_EQ(std::string(buf, got), "h\r\n");
  // At the very end a read still succeeds. The end of the file is told by a count of 0, not by an
  // error code.
  EXPECT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
  EXPECT_EQ(got, 0u);

  // Create truncates.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Create), ErrorCode::None);
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(dir.read("A.CSV"), "");
}

TEST(Files, CloseAllFlushesBufferedWrites) {
  TempDir dir;
  FileSystem fs(dir.path());
  File a, b;
  ASSERT_EQ(fs.open(a, "A.TXT", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(fs.open(b, "B.TXT", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(a.write("kept"), ErrorCode::None);
  ASSERT_EQ(b.write("also kept"), ErrorCode::None);
  // Neither file has been flushed or closed by its own object, so the bytes can reach the disk
  // only if the file system finds the files it opened and flushes them while closing.
  fs.closeAll();
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(dir.read("A.TXT"), "kept");
  EXPECT_EQ(dir.read("B.TXT"), "also kept");
}

TEST(Files, WriteToAFullDeviceIsDiskFull) {
  // With /dev as the folder, the name "full" opens the Linux device that fails each write with
  // ENOSPC. That gives a real disk-full error without filling a disk.
  FileSystem fs("/dev");
  File full;
  ASSERT_EQ(fs.open(full, "full", OpenMode::ReadWrite), ErrorCode::None);
  ASSERT_EQ(full.write("some bytes"), ErrorCode::None);  // buffered: the flush fails
  EXPECT_EQ(full.flush(), ErrorCode::DiskFull);
}

// Rows written across several buffer fills, with the file sought, read and
// measured in between, end up exactly where they were written: on disk as in
// memory, checked against a plain string kept beside the file.
TEST(Files, RowsAcrossBufferFillsLandWhereTheyWereWrittenAmidSeeksAndReads) {
  // The amounts below are multiples or fractions of the buffer size, so the script crosses buffer
  // ends whatever that size is.
  constexpr std::uint64_t kFill = File::kWriteBufferSize;
  enum class Step { Rows, Big, Seek, Tell, Read, Length };
  const struct {
    Step step;
    std::uint64_t amount;  // rows, bytes, or a position
  } script[] = {
      {Step::Rows, kFill / 40},  // about 2.7 buffers of rows
      {Step::Tell, 0},
      {Step::Length, 0},
      {Step::Seek, 10},  // back into bytes already on the disk
      {Step::Rows, 3},
      {Step::Read, 500},
      {Step::Seek, kFill - 50},  // a patch across the first buffer's end
      {Step::Rows, 2},
      {Step::Tell, 0},
      {Step::Read, 300},
      {Step::Rows, kFill / 50},
      {Step::Length, 0},
      {Step::Seek, 3 * kFill + 1000},  // past the end: a gap of zeros
      {Step::Rows, 5},
      {Step::Big, 2 * kFill + 7},  // one write larger than a buffer
      {Step::Rows, kFill / 100},
      {Step::Tell, 0},
      {Step::Length, 0},
      {Step::Seek, 0},
      {Step::Read, 4 * kFill},
  };
  for (bool inMemory : {false, true}) {
    TempDir dir;
    FileSystem disk(dir.path());
    // Both file systems are built on each pass, but only the chosen one is used. The same script
    // must give the same bytes in both.
    FileSystem memory{InMemoryFolder{}};
    FileSystem& fs = inMemory ? memory : disk;
    File file;
    ASSERT_EQ(fs.open(file, "ROWS.CSV", OpenMode::Create), ErrorCode::None);
    std::string expected;
    std::uint64_t position = 0;
    int rowNumber = 0;
    // Writes to the file and repeats the write in the expected string. All writes of the script go
    // through here, so that position, which the later checks rely on, keeps step with the file's
    // own.
    auto put = [&](const std::string& bytes) {
      ASSERT_EQ(file.write(bytes), ErrorCode::None) << inMemory << " at " << position;
      // Growing with zero bytes models the gap left by a seek past the end. With 10 bytes stored,
      // a write of 3 at position 15 grows the string to 18: offsets 10 to 14 stay zero and 15 to
      // 17 take the new bytes.
      if (expected.size() < position + bytes.size()) expected.resize(position + bytes.size(), '\0');
      expected.replace(position, bytes.size(), bytes);
      position += bytes.size();
    };
    for (const auto& s : script) {
      SCOPED_TRACE(::testing::Message() << (inMemory ? "in memory" : "on disk") << ", step " << &s - script
                                        << ", position " << position);
      switch (s.step) {
        case Step::Rows:
          // The row number runs on from one step to the next, so no two rows are alike and a row
          // that is misplaced or written twice changes the result.
          for (std::uint64_t i = 0; i < s.amount; ++i, ++rowNumber) {
            // The filler is 40 to 170 characters long, so row ends drift against the buffer ends.
            // Row 0 takes 6 + 40 + 2 = 48 bytes and row 130 takes 8 + 170 + 2 = 180.
            const std::string cells(40 + rowNumber % 131, static_cast<char>('a' + rowNumber % 26));
            put("row " + std::to_string(rowNumber) + "," + cells + "\r\n");
          }
          break;
        case Step::Big: put(std::string(s.amount, 'B')); break;
        case Step::Seek:
          ASSERT_EQ(file.seek(s.amount), ErrorCode::None);
          position = s.amount;
          break;
        case Step::Tell: {
          std::uint64_t told = 0;
          ASSERT_EQ(file.tell(told), ErrorCode::None);
          // The position told must count bytes that may still be waiting in the buffer, as if they
          // were already written.
          EXPECT_EQ(told, position);
          break;
        }
        case Step::Read: {
          std::string got(s.amount, '?');
          std::size_t count = 0;
          ASSERT_EQ(file.read(got.data(), got.size(), count), ErrorCode::None);
          got.resize(count);
          // The expected part is cut short only by the end of the file, so a read that returns
          // fewer bytes earlier than that fails too. The size test is needed because substr throws
          // when the position lies past the end.
          EXPECT_TRUE(got == (position < expected.size() ? expected.substr(position, s.amount) : ""))
              << "read " << count << " bytes that differ";
          position += count;
          break;
        }
        case Step::Length: {
          std::uint64_t size = 0;
          ASSERT_EQ(file.length(size), ErrorCode::None);
          // Bytes not yet on the disk count as part of the length, since the expected string
          // already holds them.
          EXPECT_EQ(size, expected.size());
          break;
        }
      }
    }
    ASSERT_EQ(file.close(), ErrorCode::None);
    // Looked at only after the close, when nothing can be left waiting in the buffer.
    const std::string stored = inMemory ? *memory.memoryFiles().at("ROWS.CSV") : dir.read("ROWS.CSV");
    EXPECT_EQ(stored.size(), expected.size()) << inMemory;
    EXPECT_TRUE(stored == expected) << (inMemory ? "in memory" : "on disk") << ": the bytes differ";
  }
}

// The fault hook is asked once per flush of the buffer, at the append that
// fills it or at an explicit flush, never for bytes that only wait. An
// injected failure keeps the bytes, which a later flush then writes.
TEST(Files, TheFaultHookIsAskedAtEachFlushAndAnInjectedFailureKeepsTheBytes) {
  TempDir dir;
  FileSystem fs(dir.path());
  std::vector<FileOp> calls;
  // The number of write failures still to inject. Each one the hook hands out lowers it, so
  // setting it to 1 makes just the next flush fail.
  int failingWrites = 1;
  fs.faultHook = [&](FileOp op, const std::string&) {
    calls.push_back(op);
    // Returning 0 lets the operation go ahead; any other value is taken as the errno of a failure.
    if (op != FileOp::Write || failingWrites == 0) return 0;
    --failingWrites;
    return ENOSPC;
  };
  File file;
  ASSERT_EQ(fs.open(file, "F.CSV", OpenMode::Create), ErrorCode::None);
  const std::string row = std::string(98, 'r') + "\r\n";
  // Rounds up to the first row that fills the buffer. Rows are 100 bytes, so a buffer of 1000
  // bytes would need 10 rows and one of 1001 would need 11.
  const std::size_t rowsToFill = (File::kWriteBufferSize + row.size() - 1) / row.size();
  std::string written;
  auto writes = [&] { return std::count(calls.begin(), calls.end(), FileOp::Write); };
  for (std::size_t i = 1; i <= rowsToFill; ++i) {
    const bool fills = i == rowsToFill;
    // The row that fills the buffer is accepted even though its write returns DiskFull: the code
    // concerns the flush, and the row stays in the buffer. That is why it is added to the expected
    // text like the others, and why a caller must not write it again.
    ASSERT_EQ(file.write(row), fills ? ErrorCode::DiskFull : ErrorCode::None) << "row " << i;
    ASSERT_EQ(writes(), fills ? 1 : 0) << "row " << i;
    written += row;
  }
  EXPECT_EQ(dir.read("F.CSV"), "") << "nothing reached the file";
  // The buffer is still full from the failed flush, so this one append is enough to trigger the
  // second attempt, which writes the kept rows and this one.
  ASSERT_EQ(file.write(row), ErrorCode::None) << "the next append flushes again, and it works";
  written += row;
  EXPECT_EQ(writes(), 2);
  EXPECT_TRUE(dir.read("F.CSV") == written) << "every row kept, in order";

  ASSERT_EQ(file.write("tail"), ErrorCode::None);
  failingWrites = 1;
  EXPECT_EQ(file.flush(), ErrorCode::DiskFull);
  EXPECT_EQ(file.flush(), ErrorCode::None);
  EXPECT_EQ(file.flush(), ErrorCode::None) << "an empty buffer asks nothing";
  ASSERT_EQ(file.close(), ErrorCode::None);
  EXPECT_TRUE(dir.read("F.CSV") == written + "tail");
  // Four writes in all: the failed and the repeated flush of the rows, then the same pair for the
  // tail. The third explicit flush and the close found an empty buffer and added none.
  EXPECT_EQ(calls, (std::vector<FileOp>{FileOp::Open, FileOp::Write, FileOp::Write, FileOp::Write, FileOp::Write,
                                        FileOp::Close}));
}

// Bytes a failed flush kept belong to their file: closing it drops them, so
// a file opened next with the same object starts with its own bytes only.
TEST(Files, AClosedFileGivesNoneOfItsKeptBytesToTheNextFile) {
  TempDir dir;
  FileSystem fs(dir.path());
  fs.faultHook = [](FileOp op, const std::string& name) { return op == FileOp::Write && name == "A.CSV" ? ENOSPC : 0; };
  File file;
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(file.write("of A"), ErrorCode::None);
  // The close reports the failed flush, yet the object is released all the same and can be opened
  // again at once.
  EXPECT_EQ(file.close(), ErrorCode::DiskFull);
  ASSERT_EQ(fs.open(file, "B.CSV", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(file.write("of B"), ErrorCode::None);
  ASSERT_EQ(file.close(), ErrorCode::None);
  // The file exists because the open created it, but none of its bytes were written.
  EXPECT_EQ(dir.read("A.CSV"), "");
  EXPECT_EQ(dir.read("B.CSV"), "of B");
}

// A buffer the device refuses is reported once, by the append that flushes
// it or by the next operation that writes or waits, and its bytes are
// dropped (not retried), whatever comes next.
TEST(Files, AWriteTheDeviceRefusesIsReportedOnceAndNeverLost) {
  const std::string fullBuffer(File::kWriteBufferSize, 'x');
  const struct {
    const char* next;
    std::function<ErrorCode(File&)> operation;
    // How many DiskFull results the whole sequence must give. It is 1 where the operation adds no
    // bytes. It is 2 where it writes more, since those new bytes are refused in their turn: the
    // short row at the first close at the latest, after the full buffer was reported.
    int refusedBuffers;
  } cases[] = {
      {"seek", [](File& f) { return f.seek(0); }, 1},
      {"tell", [](File& f) { std::uint64_t at = 0; return f.tell(at); }, 1},
      {"length", [](File& f) { std::uint64_t size = 0; return f.length(size); }, 1},
      {"read", [](File& f) { char c; std::size_t got = 0; return f.read(&c, 1, got); }, 1},
      {"flush", [](File& f) { return f.flush(); }, 1},
      {"sync", [](File& f) { return f.sync(); }, 1},
      {"close", [](File& f) { return f.close(); }, 1},
      {"a short row", [](File& f) { return f.write("row\r\n"); }, 2},
      {"another full buffer", [&](File& f) { return f.write(fullBuffer); }, 2},
  };
#ifdef _WIN32
  // Skipping returns from the test, so the loop below does not run there.
  GTEST_SKIP() << "needs /dev/full: Windows has no device that refuses every write";
#endif
  for (const auto& c : cases) {
    FileSystem fs("/dev");
    File full;
    ASSERT_EQ(fs.open(full, "full", OpenMode::ReadWrite), ErrorCode::None);
    int reported = 0;
    // The elements of a braced list are evaluated from left to right, so this is a real sequence:
    // fill the buffer, run the operation, close, close again. The second close has nothing left to
    // report and must succeed.
    for (ErrorCode code : {full.write(fullBuffer), c.operation(full), full.close(), full.close()}) {
      EXPECT_TRUE(code == ErrorCode::None || code == ErrorCode::DiskFull) << c.next;
      reported += code == ErrorCode::DiskFull;
    }
    // A higher count would mean that refused bytes were tried again, a lower one that an error was
    // swallowed. This differs from a failure injected by the hook, after which the bytes are kept
    // for the next flush.
    EXPECT_EQ(reported, c.refusedBuffers) << c.next;
  }
}

// Several errno values share one program code: a read-only file system and missing permission both
// become WriteProtected, so callers cannot tell them apart afterwards.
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
  // Root passes permission checks, so a test run as root could not get EACCES from file modes. The
  // hook sees the name as it was given to open, which lets one hook fail different operations on
  // different files.
  fs.faultHook = [](FileOp op, const std::string& name) {
    if (op == FileOp::Open && name == "LOCKED.CSV") return EACCES;
    if (op == FileOp::Write && name == "FULL.CSV") return ENOSPC;
    return 0;
  };
  File file;
  EXPECT_EQ(fs.open(file, "LOCKED.CSV", OpenMode::Create), ErrorCode::WriteProtected);
  ASSERT_EQ(fs.open(file, "FULL.CSV", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(file.write("row"), ErrorCode::None);  // buffered: the flush fails
  EXPECT_EQ(file.flush(), ErrorCode::DiskFull);
}

TEST(Files, DirectorySearchMatchesLikeDosAndSkipsHiddenAndDirectories) {
  TempDir dir;
  // Two of these names match. Letter case is ignored, so r990702.dat counts; .HIDDEN.DAT is left
  // out for its leading dot, and NOTES.DATA because the pattern must reach the end of the name.
  for (const char* name : {"R990615.DAT", "r990702.dat", "FLIGHTS.PDB", ".HIDDEN.DAT", "NOTES.DATA"})
    dir.write(name, "x");
  std::filesystem::create_directory(dir.file("FOLDER.DAT"));
  FileSystem fs(dir.path());
  std::vector<std::string> names;
  ASSERT_EQ(fs.findFiles("*.DAT", 100, names), ErrorCode::None);
  // The search promises no order, so the names are sorted before the comparison. Uppercase 'R'
  // comes before lowercase 'r' in byte order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"R990615.DAT", "r990702.dat"}));
  // The second argument caps the number of results. The vector still holds two names from the
  // search before, so a size of 1 also shows that a search replaces the old content instead of
  // adding to it.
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
  // Offset 21 is the old '\r'. Three bytes from there overwrite the two-byte line end and add one,
  // so the length goes from 23 to 24.
  ASSERT_EQ(file.seek(21), ErrorCode::None);
  ASSERT_EQ(file.write("!\r\n"), ErrorCode::None);
  std::uint64_t size = 0;
  ASSERT_EQ(file.length(size), ErrorCode::None);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(*fs.memoryFiles().at("A.CSV"), "line ONE, long enough!\r\n");

  // Reading: a short read at the end is no error; a file opened for reading takes no writes.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Read), ErrorCode::None);
  ASSERT_EQ(file.seek(20), ErrorCode::None);
  char buf[16];
  std::size_t got = 99;
  EXPECT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
  EXPECT_EQ(std::string(buf, got), "h!\r\n");
  // The test asks only that the write fails, not for a certain code. The refused byte must not be
  // kept either, or the close that follows could not succeed.
  EXPECT_NE(file.write("x"), ErrorCode::None);
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(*fs.memoryFiles().at("A.CSV"), "line ONE, long enough!\r\n");

  // Create truncates.
  ASSERT_EQ(fs.open(file, "A.CSV", OpenMode::Create), ErrorCode::None);
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(*fs.memoryFiles().at("A.CSV"), "");
}

TEST(Files, AFolderInMemorySearchesRenamesAndRemovesByName) {
  FileSystem fs{InMemoryFolder{}};
  // Each file's content is its own name; the search looks at names only.
  for (const char* name : {"R990615.DAT", "r990702.dat", "FLIGHTS.PDB", ".HIDDEN.DAT"}) fs.putMemoryFile(name, name);
  std::vector<std::string> names;
  ASSERT_EQ(fs.findFiles("*.DAT", 100, names), ErrorCode::None);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"R990615.DAT", "r990702.dat"}));

  fs.putMemoryFile("TORVIX.CFG", "old");
  fs.putMemoryFile("TORVIX.$$$", "new");
  // The target already exists, and the rename must replace it without a remove first. Afterwards
  // the old name is gone and the bytes are found under the new one.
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
  // In memory the failure shows at the write itself. On disk the same three bytes would wait in
  // the buffer, and only the flush would report it.
  EXPECT_EQ(file.write("row"), ErrorCode::DiskFull) << "the fault hook works in memory too";
}

TEST(Files, BytesOpenedAsAFileAreReadOnlyAndBelongToNoFolder) {
  FileSystem fs{InMemoryFolder{}};
  File file;
  // The bytes are handed over directly, without any file system, so the name is only a label and
  // need not exist in a folder.
  file.openBytes("$A,1*2A\r\n", "HANDED.DAT");
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.name(), "HANDED.DAT");
  char buf[4];
  std::size_t got = 0;
  ASSERT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
  EXPECT_EQ(std::string(buf, got), "$A,1");
  EXPECT_NE(file.write("x"), ErrorCode::None);
  // closeAll reaches the files opened through this file system. This one was not, so it stays open
  // and needs a close of its own.
  fs.closeAll();
  EXPECT_TRUE(file.isOpen()) << "no folder's closeAll closes it";
  EXPECT_TRUE(fs.memoryFiles().empty());
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_FALSE(file.isOpen());
}

// A new file never takes a name that is in use in any form, and never
// changes what is there.
TEST(Files, CreateNewRefusesEveryNameInUse) {
  TempDir dir;
  dir.write("FILE.CSV", "mine");
  dir.write("TARGET.CSV", "target");
#ifdef _WIN32
  // Links need a privilege on Windows; a name differing only in letter case
  // is the same name there.
  const char* const taken[] = {"FILE.CSV", "file.csv", "File.Csv"};
#else
  // The link itself exists, but its target's folder does not. A check that followed the link would
  // find nothing and take the name as free.
  ASSERT_EQ(::symlink("NOWHERE/F.CSV", dir.file("DANGLING.CSV").c_str()), 0);
  ASSERT_EQ(::symlink("TARGET.CSV", dir.file("LINK.CSV").c_str()), 0);
  const char* const taken[] = {"FILE.CSV", "DANGLING.CSV", "LINK.CSV"};
#endif
  FileSystem fs(dir.path());
  for (const char* name : taken) {
    File file;
    EXPECT_EQ(fs.open(file, name, OpenMode::CreateNew), ErrorCode::FileAlreadyExists) << name;
    EXPECT_FALSE(file.isOpen()) << name;
  }
  EXPECT_EQ(dir.read("FILE.CSV"), "mine");
  EXPECT_EQ(dir.read("TARGET.CSV"), "target");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/NOWHERE")) << "nothing is made through a dangling link";

  File fresh;
  // A file made this way behaves like other writable ones afterwards: "abc" with 'X' written at
  // offset 1 becomes "aXc".
  ASSERT_EQ(fs.open(fresh, "NEW.CSV", OpenMode::CreateNew), ErrorCode::None);
  ASSERT_EQ(fresh.write("abc"), ErrorCode::None);
  ASSERT_EQ(fresh.seek(1), ErrorCode::None);
  ASSERT_EQ(fresh.write("X"), ErrorCode::None);
  EXPECT_EQ(fresh.close(), ErrorCode::None);
  EXPECT_EQ(dir.read("NEW.CSV"), "aXc");

  FileSystem memory{InMemoryFolder{}};
  memory.putMemoryFile("FILE.CSV", "mine");
  File file;
  EXPECT_EQ(memory.open(file, "FILE.CSV", OpenMode::CreateNew), ErrorCode::FileAlreadyExists);
  EXPECT_EQ(*memory.memoryFiles().at("FILE.CSV"), "mine");
}

// A device or FIFO given as a data file would never end (or never start):
// it is refused at once.
TEST(Files, ReadingRefusesWhatIsNotARegularFile) {
  TempDir dir;
  FileSystem fs(dir.path());
  File file;
#ifdef _WIN32
  // No FIFOs; the devices are names of every folder.
  EXPECT_EQ(fs.open(file, "NUL", OpenMode::Read), ErrorCode::NotRegularFile);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(fs.open(file, "NUL", OpenMode::Create), ErrorCode::None) << "writing to a device stays possible";
#else
  // Opening a FIFO for reading normally waits until a writer appears. None does here, so the
  // refusal must come without such a wait or the test would hang.
  ASSERT_EQ(::mkfifo(dir.file("PIPE.DAT").c_str(), 0600), 0);
  EXPECT_EQ(fs.open(file, "PIPE.DAT", OpenMode::Read), ErrorCode::NotRegularFile);
  // An absolute name is used as it is instead of being put behind the file system's folder.
  EXPECT_EQ(fs.open(file, "/dev/zero", OpenMode::Read), ErrorCode::NotRegularFile);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(fs.open(file, "/dev/null", OpenMode::Create), ErrorCode::None) << "writing to a device stays possible";
#endif
}

TEST(Files, SameFileComparesTheFileNotThePath) {
  TempDir dir;
  dir.write("R1.TXT", "data");
  dir.write("R2.TXT", "data");
  std::filesystem::create_hard_link(dir.file("R1.TXT"), dir.file("HARD.TXT"));
  std::filesystem::create_directory(dir.file("sub"));
  // Names are taken relative to the sub folder, so "../R1.TXT" and the absolute path from the
  // temporary folder are two spellings of one file.
  FileSystem fs(dir.path() + "/sub");
  EXPECT_TRUE(fs.sameFile("../R1.TXT", dir.file("R1.TXT")));
  EXPECT_TRUE(fs.sameFile("../HARD.TXT", "../R1.TXT"));
  // Equal bytes do not make the same file; R1.TXT and R2.TXT hold the same text on purpose.
  EXPECT_FALSE(fs.sameFile("../R2.TXT", "../R1.TXT"));
  // A file that does not exist is not the same as anything, even under the very same name.
  EXPECT_FALSE(fs.sameFile("../MISSING.TXT", "../MISSING.TXT"));
}

// A replacement is all or nothing: until it is committed the old file is
// untouched, and one that is never committed leaves nothing behind.
TEST(Files, AReplacementTakesThePlaceOfTheOldFileWholeOrNotAtAll) {
  for (bool inMemory : {false, true}) {
    TempDir dir;
    FileSystem disk(dir.path());
    FileSystem memory{InMemoryFolder{}};
    FileSystem& fs = inMemory ? memory : disk;
    // Reads through the file system under test, so it shows what another user of the folder would
    // see at that moment, even while a replacement is half written.
    auto contents = [&](const std::string& name) {
      File file;
      if (fs.open(file, name, OpenMode::Read) != ErrorCode::None) return std::string("(missing)");
      char buf[64];
      std::size_t got = 0;
      EXPECT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
      return std::string(buf, got);
    };
    // Lists everything in the folder, so a temporary file left behind under any name would show
    // up.
    auto names = [&] {
      std::vector<std::string> all;
      if (inMemory) {
        for (const auto& [name, bytes] : memory.memoryFiles()) all.push_back(name);
      } else {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
          all.push_back(entry.path().filename().string());
      }
      return all;
    };
    {
      // With no old file present, a commit simply creates the name.
      ReplacingFile fresh(fs);
      ASSERT_EQ(fresh.open("R1.TXT"), ErrorCode::None);
      ASSERT_EQ(fresh.file().write("old summary"), ErrorCode::None);
      ASSERT_EQ(fresh.commit(), ErrorCode::None);
    }
    {
      // Leaving this block without a commit is what abandons the replacement: the destructor has
      // to drop the new bytes and remove their temporary file.
      ReplacingFile cut(fs);
      ASSERT_EQ(cut.open("R1.TXT"), ErrorCode::None);
      ASSERT_EQ(cut.file().write("new, but cut short"), ErrorCode::None);
      EXPECT_EQ(contents("R1.TXT"), "old summary") << inMemory;
    }  // never committed
    EXPECT_EQ(contents("R1.TXT"), "old summary") << inMemory;
    EXPECT_EQ(names(), std::vector<std::string>{"R1.TXT"}) << "no temporary file is left";

    // The abandoned attempt must not block a later one for the same name.
    ReplacingFile next(fs);
    ASSERT_EQ(next.open("R1.TXT"), ErrorCode::None);
    ASSERT_EQ(next.file().write("new summary"), ErrorCode::None);
    ASSERT_EQ(next.commit(), ErrorCode::None);
    EXPECT_EQ(contents("R1.TXT"), "new summary") << inMemory;
    EXPECT_EQ(names(), std::vector<std::string>{"R1.TXT"});
  }
}

TEST(Files, AReplacementThatCannotBeWrittenBesideFails) {
  TempDir dir;
  FileSystem fs(dir.path() + "/gone");
  ReplacingFile file(fs);
  // The folder does not exist, so the failure comes at open, before any content has been produced.
  EXPECT_EQ(file.open("R1.TXT"), ErrorCode::FileNotFound);
  // Nothing was opened, so the commit has no file to put in place and says so with an error
  // instead of succeeding quietly.
  EXPECT_EQ(file.commit(), ErrorCode::BadFileNumber);
}

TEST(Files, ThePathsFileNameFollowsItsLastSeparator) {
  // On Windows a colon also ends the folder part, and a path with a drive letter counts as
  // absolute even without a separator, as "C:R990615.DAT" does. An empty path gives an empty name
  // and is not absolute.
  const struct {
    const char* path;
    const char* name;
    bool absolute;
  } cases[] = {
      {"R990615.DAT", "R990615.DAT", false},
      {"data/R990615.DAT", "R990615.DAT", false},
      {"/home/pilot/R990615.DAT", "R990615.DAT", true},
      {"", "", false},
#ifdef _WIN32
      {"C:\\Flights\\R990615.DAT", "R990615.DAT", true},
      {"C:R990615.DAT", "R990615.DAT", true},
      {"\\\\server\\share\\R990615.DAT", "R990615.DAT", true},
      {"data\\R990615.DAT", "R990615.DAT", false},
#else
      {"odd\\name.DAT", "odd\\name.DAT", false},  // a backslash is part of a Linux name
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileNameOfPath(c.path), c.name) << c.path;
    EXPECT_EQ(isAbsolutePath(c.path), c.absolute) << c.path;
  }
}

// Bytes go to the disk as they are: no line end is turned into another and
// no byte ends a read (Windows' text mode would do both).
TEST(Files, EveryByteIsWrittenAndReadAsItIs) {
  TempDir dir;
  FileSystem fs(dir.path());
  // The literal is split because 'd' is a hexadecimal digit and would otherwise be read as part of
  // the \x1A escape. In Windows' text mode that byte marks the end of the file.
  std::string bytes = "a\nb\r\nc\r\x1A" "d";
  // Adds each byte value once, zero included, so text that stops at a zero byte would be caught.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  File file;
  ASSERT_EQ(fs.open(file, "ALL.DAT", OpenMode::Create), ErrorCode::None);
  ASSERT_EQ(file.write(bytes), ErrorCode::None);
  ASSERT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(dir.read("ALL.DAT"), bytes);
  ASSERT_EQ(fs.open(file, "ALL.DAT", OpenMode::Read), ErrorCode::None);
  // Eight bytes more than the file should hold, so extra bytes on disk would show in the count.
  std::string back(bytes.size() + 8, '\0');
  std::size_t got = 0;
  ASSERT_EQ(file.read(back.data(), back.size(), got), ErrorCode::None);
  EXPECT_EQ(back.substr(0, got), bytes);
}

// A name beyond ASCII (UTF-8 to the program) is the same name on disk, found
// and opened again by what the search gives.
TEST(Files, NamesBeyondAsciiAreFoundAndOpenedByTheNamesFound) {
  TempDir dir;
  FileSystem fs(dir.path());
  const std::string names[] = {"\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.DAT",  // U+00DC ... in code page 437
                               "\xE6\x97\xA5\xE6\x9C\xAC.DAT",                  // not in code page 437
                               "\xF0\x9F\x98\x80.DAT"};                         // beyond 16 bits (a surrogate pair)
  for (const std::string& name : names) {
    File file;
    ASSERT_EQ(fs.open(file, name, OpenMode::CreateNew), ErrorCode::None) << name;
    // Each file holds its own name, which lets the last loop check that a found name opens the
    // very file it belongs to.
    ASSERT_EQ(file.write(name), ErrorCode::None);
    ASSERT_EQ(file.close(), ErrorCode::None);
    EXPECT_TRUE(dir.exists(name)) << name << ": the name on disk is the name given";
  }
  std::vector<std::string> found;
  ASSERT_EQ(fs.findFiles("*.DAT", 10, found), ErrorCode::None);
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected(std::begin(names), std::end(names));
  // Both lists are sorted by the same byte order, so the order in which the folder gives its
  // entries does not matter.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  for (const std::string& name : found) {
    File file;
    ASSERT_EQ(fs.open(file, name, OpenMode::Read), ErrorCode::None) << name;
    char buf[32];
    std::size_t got = 0;
    ASSERT_EQ(file.read(buf, sizeof buf, got), ErrorCode::None);
    EXPECT_EQ(std::string(buf, got), name);
  }
}

// A replacement waits (a while) for another program that holds the old file
// open: Windows refuses to replace a file while it is open, Linux does not.
TEST(Files, AReplacementWaitsForAReaderToLetGoOfTheOldFile) {
  TempDir dir;
  dir.write("R1.TXT", "old");
  FileSystem fs(dir.path());
  // Held by pointer so that the other thread can close the stream by resetting it while this
  // function goes on.
  auto reader = std::make_unique<std::ifstream>(TempDir::fsPath(dir.file("R1.TXT")), std::ios::binary);
  ASSERT_TRUE(reader->is_open());
  ReplacingFile file(fs);
  ASSERT_EQ(file.open("R1.TXT"), ErrorCode::None);
  ASSERT_EQ(file.file().write("new"), ErrorCode::None);
  // The file stays held for about 100 ms. Where an open file blocks the replacement, the commit
  // must keep trying at least that long; elsewhere it may finish before the reader lets go.
  std::thread letGo([&reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reader.reset();
  });
  // Must not end the test on failure: the thread has to be joined first, since destroying a
  // joinable std::thread ends the program.
  EXPECT_EQ(file.commit(), ErrorCode::None);
  letGo.join();
  EXPECT_EQ(dir.read("R1.TXT"), "new");
  EXPECT_EQ(dir.files().size(), 1u) << "nothing is left beside";
}

// A Windows console hands "*.DAT" over as it stands: the program expands it
// (letter case ignored, sorted, the folder kept, a pattern that matches
// nothing left as it is). A Linux shell has expanded it already.
TEST(FileArguments, AreExpandedWhereNoShellExpandsThem) {
  TempDir dir;
  dir.write("b.DAT", "b");
  dir.write("a.dat", "a");
  dir.write("c.TXT", "c");
  std::filesystem::create_directory(std::filesystem::path(dir.path()) / "folder.DAT");
  const std::string folder = dir.path() + "/";
  const std::vector<std::string> given{folder + "*.DAT", folder + "none?.X", "plain.DAT"};
#ifdef _WIN32
  const std::vector<std::string> expected{folder + "a.dat", folder + "b.DAT", folder + "none?.X", "plain.DAT"};
#else
  const std::vector<std::string> expected = given;
#endif
  EXPECT_EQ(expandFileArguments(given), expected);
}

}  // namespace
}  // namespace torvix::platform
