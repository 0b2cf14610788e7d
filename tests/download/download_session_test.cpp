/*
 * Runs whole downloads over a scripted serial line and then checks the stored file, the screen,
 * the session state and the port. A test scripts bytes, keys and faults at millisecond offsets and
 * calls run(). Each wait on the port logs a snapshot, moves the fake clock on and hands over the
 * next event, while each redraw logs the status row and message line. The asserts search these two
 * logs, so states and messages that have passed can still be checked after the run.
 */
#include "download/download_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

#include "core/core_state.h"
#include "core/errors.h"
#include "core/file_naming.h"
#include "download/fake_serial.h"
#include "download/port_settings.h"
#include "platform/terminal.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace torvix {
namespace {

using namespace platform::keys;
using testing::FakeSerialPorts;

constexpr std::uint16_t kTerminate = 0xFFFF;  // stands for SIGTERM arriving

// Keys as scripted; kTerminate ends the program as a signal would.
struct DownloadConsole : testing::ScriptedConsole {
  // Throws in place of returning kTerminate, so the exception starts inside the download's own key
  // read and has to unwind through it. 15 is the number of SIGTERM.
  std::uint16_t readKey() override {
    std::uint16_t key = ScriptedConsole::readKey();
    if (key == kTerminate) throw platform::TerminationRequested{15};
    return key;
  }
  // Joins rows 4 and 22 into one string, so that a single search can demand a status and a message
  // shown at the same moment. Each redraw adds one entry to shown and one to shownAtMillis; the
  // two must stay equally long because firstShownAt uses one index for both.
  void present() override {
    if (!screen) return;
    shown.push_back(screen->rowTextTrimmed(4) + " | " + screen->rowTextTrimmed(22));
    shownAtMillis.push_back(clock ? clock->millis : 0);
    if (firstScreen.empty())
      for (int r = 1; r <= platform::kScreenRows; ++r) firstScreen.push_back(screen->rowText(r));
  }
  // Both pointers are borrowed and set after construction, because the screen belongs to a core
  // that is itself built on this console.
  const platform::Screen* screen = nullptr;
  const platform::FakeClock* clock = nullptr;
  std::vector<std::int64_t> shownAtMillis;
  std::vector<std::string> firstScreen;  // rows 1 to 25 at the first redraw
  std::vector<std::string> shown;  // status row and message line at every redraw
};

// What the loop stood at when it waited.
struct Seen {
  // Counted from the making of the rig, like the times in the script, and taken before the wait
  // moves the clock.
  std::int64_t atMillis;
  DownloadState state;
  std::int64_t bytesWritten;
  bool reopenHookInstalled;
};

// One download over a temp folder, a fake clock and a scripted serial line:
// the core, the port settings and the session state, wired as main wires
// them. Tests that need several fresh downloads make one of these each.
struct DownloadRig {
  // The order of these members matters: core is built from keys, clock and dir, and line from
  // clock and keys, so those must come first. start is read before any event can move the clock.
  testing::TempDir dir;
  DownloadConsole keys;
  platform::FakeClock clock;
  CoreState core{keys, clock, dir.path()};
  PortSettings port;
  SettingsFileState settingsFile;
  DownloadSessionState session;
  FakeSerialPorts line{clock, keys};
  std::int64_t start = clock.millis;
  std::vector<Seen> seen;

  DownloadRig() {
    keys.screen = &core.screen;
    keys.clock = &clock;
    session.serialPorts = &line;
    line.onWait = [this] {
      seen.push_back({clock.millis - start, session.state, session.bytesWritten,
                      static_cast<bool>(core.errors.reopenSerialPort)});
    };
  }
  // The console points at this rig's screen, the session at its line, and onWait captures this; a
  // copy would go on using the first rig.
  DownloadRig(const DownloadRig&) = delete;
  DownloadRig& operator=(const DownloadRig&) = delete;

  void run() { runDownloadSession(core, port, settingsFile, session); }

  std::string row(int r) const { return core.screen.rowTextTrimmed(r); }
  bool everShown(const std::string& text) const {
    return std::any_of(keys.shown.begin(), keys.shown.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  // When a text was first on the screen shown to the user, or -1.
  std::int64_t firstShownAt(const std::string& text) const {
    for (std::size_t i = 0; i < keys.shown.size(); ++i)
      if (keys.shown[i].find(text) != std::string::npos) return keys.shownAtMillis[i] - start;
    return -1;
  }
  // Reduces the waits to the sequence of different states and adds the final state, which perhaps
  // no wait saw. The unique pass drops that addition if it repeats the last entry: waits in Idle,
  // Idle, Active and an end in Active give Idle, Active.
  std::vector<DownloadState> states() const {
    std::vector<DownloadState> out;
    for (const Seen& s : seen)
      if (out.empty() || out.back() != s.state) out.push_back(s.state);
    out.push_back(session.state);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  // Gives the start of the first wait made in this state, or -1 if the state came and went between
  // two waits.
  std::int64_t firstMillisIn(DownloadState state) const {
    for (const Seen& s : seen)
      if (s.state == state) return s.atMillis;
    return -1;
  }
};

// The rig is a base class, so its members can be used by plain name, and gtest builds a new one
// for each TEST_F.
struct Download : DownloadRig, ::testing::Test {};

std::string bytes(std::size_t n, char c = 'x') { return std::string(n, c); }

TEST_F(Download, NormalTransferIsStoredWhole) {
  std::string every;
  // With all 256 values in the data, a line end conversion or a stop at byte 26 would make the
  // stored file differ.
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);  // 0, 26, 13 and 10 included
  line.sendAt(1500, every.substr(0, 100));
  line.sendAt(1600, every.substr(100));
  run();

  EXPECT_EQ(dir.read("R030702.DAT"), every);
  EXPECT_EQ(session.newDataFileName, "R030702.DAT");
  EXPECT_EQ(row(22), "   New Download File: R030702.DAT");
  // Ended lasts only until the next pass of the loop, which writes the last
  // chunk and leaves: no wait sees it.
  EXPECT_EQ(states(), (std::vector<DownloadState>{DownloadState::Idle, DownloadState::Active, DownloadState::Done}));
  EXPECT_EQ(line.opens, 1);
  // There is no settings file in the fresh folder, so the defaults COM1: and 19200 apply.
  EXPECT_EQ(line.lastPortNumber, 1);
  EXPECT_EQ(line.lastBaud, 19200);
  EXPECT_FALSE(line.isOpen());
  EXPECT_TRUE(everShown("Downloading...             Press 'ESC' to Abort."));
  EXPECT_TRUE(everShown("File Done"));
  // Active at the first tick after the first byte; Ended five whole seconds
  // after the last reception, at a tick.
  EXPECT_EQ(firstMillisIn(DownloadState::Active), 2000);
  // The last bytes came at 1600, within second 1, and 1 + 5 gives 6000, only 4400 ms later. The
  // silence is therefore counted in whole clock seconds, not from the exact millisecond.
  EXPECT_EQ(firstShownAt("Com Off    COM1: 19200   R030702.DAT   256 | Download End"), 6000);
  EXPECT_EQ(firstShownAt("File Done  COM1: 19200   R030702.DAT   256"), 7000);
}

TEST_F(Download, TheSerialReopenHookIsInstalledOnlyWhileTheDownloadRuns) {
  line.sendAt(500, bytes(30));
  run();
  // all_of is true for an empty list, so without this check a run that never waited would pass.
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const Seen& s) { return s.reopenHookInstalled; }));
  // The hook has to be gone before the call below, which would otherwise be able to reach the port
  // of a finished download.
  ASSERT_FALSE(core.errors.reopenSerialPort);
  // A device code after the download reopens nothing and opens no port.
  handleError(core, ErrorCode::DeviceFault, ErrorLocation::ReadSerial);
  // The one open counted here is the download's own.
  EXPECT_EQ(line.opens, 1);
}

TEST_F(Download, StatusScreenRowsAndPlaces) {
  dir.write(kPortSettingsFile, "\"COM2:\",\"9600\"\r\n");
  line.sendAt(500, bytes(71));
  // Esc comes before the silence after the bytes at 500 could end the download at 5000.
  line.keyAt(3000, Esc);
  run();
  EXPECT_EQ(line.lastBaud, 9600);
  EXPECT_EQ(line.lastPortNumber, 2);
  const auto& first = keys.firstScreen;
  // The saved rows are indexed from 0 and the screen's from 1: first[1] is row 2 and first[21] the
  // message line, row 22. ASSERT stops the test before a short list could be indexed past its end.
  ASSERT_EQ(first.size(), 25u);
  EXPECT_EQ(first[1].substr(0, 32), "COM2:9600,N,8,1,CS0,DS0,CD0,IR3 ");
  EXPECT_EQ(first[2].substr(0, 55), "Time      Status     Port  Baud    File Name    Length ");
  EXPECT_EQ(first[3].substr(0, 55), "10:00:00  Com Idle   COM2: 9600    R030702.DAT         ");
  EXPECT_EQ(first[21].substr(0, 48), "Waiting to Download Data.  Press 'ESC' to Abort.");
  EXPECT_EQ(firstShownAt("Com Active COM2: 9600    R030702.DAT   71"), 1000);
}

TEST_F(Download, ChunksAreWrittenOnceMoreThanSeventyBytesWait) {
  line.sendAt(500, bytes(70));
  line.sendAt(2500, bytes(1));
  run();
  // Bytes written as of the last wait begun at or before ms, or -1 if there was none. The
  // snapshots are in time order, so the last match is the newest.
  auto at = [&](std::int64_t ms) {
    std::int64_t written = -1;
    for (const Seen& s : seen)
      if (s.atMillis <= ms) written = s.bytesWritten;
    return written;
  };
  // 2400 and 2600 lie on either side of the single byte sent at 2500, so the jump from 0 to 71 can
  // only come from it.
  EXPECT_EQ(at(2400), 0) << "70 bytes stay pending";
  EXPECT_EQ(at(2600), 71) << "the 71st sends them all";
  EXPECT_EQ(dir.read("R030702.DAT").size(), 71u);
}

// The silence runs from the first part at 500. A second part at 4500 comes after four seconds and
// joins the file, making 60 bytes; at 5500 five seconds have passed, the download is over and the
// file keeps its 30.
TEST(DownloadSilence, PausesOfFourSecondsKeepOneDownloadFiveEndIt) {
  struct Case {
    std::int64_t secondPartAt;
    std::size_t stored;
  } cases[] = {{4500, 60}, {5500, 30}};
  for (const Case& c : cases) {
    DownloadRig r;
    r.line.sendAt(500, bytes(30, 'a'));
    r.line.sendAt(c.secondPartAt, bytes(30, 'b'));
    r.run();
    EXPECT_EQ(r.dir.read("R030702.DAT").size(), c.stored) << c.secondPartAt;
    EXPECT_EQ(r.session.state, DownloadState::Done);
  }
}

// Both sizes are below the chunk threshold, so the bytes are still pending when the silence ends
// the download. The length check has to count them, or the 25 bytes would be deleted as well.
TEST(DownloadSilence, TwentyFiveBytesAreKeptTwentyFourDeleted) {
  for (std::size_t size : {25u, 24u}) {
    DownloadRig r;
    r.line.sendAt(500, bytes(size));
    r.run();
    const bool kept = size == 25;
    EXPECT_EQ(r.dir.exists("R030702.DAT"), kept);
    EXPECT_EQ(r.session.newDataFileName, kept ? "R030702.DAT" : "");
    EXPECT_EQ(r.everShown("R030702.DAT Deleted: Too short to keep"), !kept);
    EXPECT_EQ(r.row(22), kept ? "   New Download File: R030702.DAT" : "");
  }
}

TEST_F(Download, EscWhileWaitingDeletesTheEmptyFile) {
  // The name is taken, so the download works on R030702A.DAT. Deleting the short file must hit
  // that one and leave the earlier file alone.
  dir.write("R030702.DAT", "earlier");
  line.keyAt(2500, Esc);
  run();
  EXPECT_EQ(dir.read("R030702.DAT"), "earlier");
  EXPECT_FALSE(dir.exists("R030702A.DAT"));
  // Esc while idle goes straight to Ended and leaves the loop, so Done is not reached.
  EXPECT_EQ(states(), (std::vector<DownloadState>{DownloadState::Idle, DownloadState::Ended}));
  EXPECT_TRUE(everShown("Com Off    COM1: 19200   R030702A.DAT | R030702A.DAT Deleted: Too short to keep"));
  EXPECT_EQ(row(22), "");
  EXPECT_EQ(session.newDataFileName, "");
  // The pause at the end lasts two seconds.
  EXPECT_EQ(clock.millis - start, 4500);
}

TEST_F(Download, EscDuringATransferStillStoresWhatWasTakenIn) {
  // 71 bytes exceed the threshold and are written at once, while the 50 that follow are still
  // pending when Esc arrives and have to be written on the way out.
  line.sendAt(500, bytes(71, 'a'));
  line.sendAt(1500, bytes(50, 'b'));
  line.keyAt(2000, Esc);
  line.sendAt(2100, bytes(10, 'c'));  // after the loop: never read
  run();
  EXPECT_EQ(dir.read("R030702.DAT"), bytes(71, 'a') + bytes(50, 'b'));
  EXPECT_EQ(session.newDataFileName, "R030702.DAT");
  // Esc during a transfer leaves the loop without a change of state, unlike Esc while idle.
  EXPECT_EQ(session.state, DownloadState::Active);
}

TEST_F(Download, BytesTakenBeforeTheWaitingMessageAreNotStored) {
  // These five bytes are due at 0, before the waiting message is up; the file must begin with the
  // bytes from 300.
  line.sendAt(0, "noise");
  line.sendAt(300, bytes(30));
  run();
  EXPECT_EQ(dir.read("R030702.DAT"), bytes(30));
}

TEST(DownloadLineTrouble, ReopensThePortWhenNeededAndGoesOn) {
  using platform::WaitOutcome;
  // The fault puts its text into the receive buffer, and the fake clears that buffer when the read
  // fails. Such bytes were never delivered, so they must not turn up in the file.
  auto readFails = [](ErrorCode code) {
    return [code](FakeSerialPorts& l) { l.faultAt(1000, code, "lost with the failed read"); };
  };
  auto waitEnds = [](WaitOutcome outcome) { return [outcome](FakeSerialPorts& l) { l.waitEndsAt(1000, outcome); }; };
  struct Case {
    const char* legend;
    std::function<void(FakeSerialPorts&)> trouble;
    // Counts the first open too: 2 means one reopening, and 1 that the port was left open, since
    // an interrupted wait is no fault of the line.
    int opens;
  } cases[] = {
      {"receive buffer overrun", readFails(ErrorCode::ReceiveBufferOverflow), 2},
      {"device I/O error", readFails(ErrorCode::DeviceIoError), 2},
      {"device fault", readFails(ErrorCode::DeviceFault), 2},
      {"the wait on the port fails", waitEnds(WaitOutcome::Error), 2},
      {"a signal interrupts the wait", waitEnds(WaitOutcome::Interrupted), 1},
  };
  for (const Case& c : cases) {
    DownloadRig r;
    // 40 bytes stay below the chunk threshold, so they are only in memory when the trouble comes
    // at 1000 and must survive the reopening.
    r.line.sendAt(500, bytes(40, 'a'));
    c.trouble(r.line);
    r.line.sendAt(2000, bytes(40, 'b'));
    r.run();
    EXPECT_EQ(r.line.opens, c.opens) << c.legend;
    EXPECT_EQ(r.dir.read("R030702.DAT"), bytes(40, 'a') + bytes(40, 'b')) << c.legend;
    EXPECT_EQ(r.row(23), "") << c.legend << ": nothing is shown for it";
  }
}

// Every kind of port trouble at every stage of a download: what the port
// delivered is stored once, in order, and the program carries on (the
// port is reopened, or given up when the adapter has gone).
TEST(DownloadUnderFaults, EveryByteReceivedIsKeptOnceInOrderAndTheProgramGoesOn) {
  struct Fault {
    const char* legend;
    ErrorCode code;
    bool adapterPulled;  // the device is gone: reopening it fails
  } faults[] = {
      {"line error", ErrorCode::DeviceIoError, false},
      {"overflow", ErrorCode::ReceiveBufferOverflow, false},
      {"read error", ErrorCode::DeviceIoError, false},  // the port reports it as a line error
      {"pulled adapter", ErrorCode::DeviceFault, true},
  };
  // Before the fault at faultAt: `before` arrives; after it: `after`.
  struct Stage {
    const char* legend;
    // Each pair is a time in milliseconds and the bytes sent then.
    std::vector<std::pair<std::int64_t, std::string>> before;
    std::int64_t faultAt;
    std::vector<std::pair<std::int64_t, std::string>> after;
  } stages[] = {
      {"waiting for data", {}, 1000, {{2000, bytes(40, 'a')}, {2500, bytes(40, 'b')}}},
      {"receiving, bytes pending", {{500, bytes(40, 'a')}}, 1000, {{1500, bytes(40, 'b')}}},
      {"receiving, after a chunk was written",
       {{500, bytes(80, 'a')}, {800, bytes(30, 'b')}}, 1000, {{1200, bytes(90, 'c')}, {1400, bytes(5, 'd')}}},
      {"the closing silence", {{500, bytes(50, 'a')}, {700, bytes(30, 'b')}}, 3500, {}},
  };
  // Four stages with four faults make 16 downloads, each on a fresh rig so that no name, clock or
  // hook carries over.
  for (const Stage& stage : stages) {
    for (const Fault& fault : faults) {
      const std::string legend = std::string(fault.legend) + " while " + stage.legend;
      DownloadRig r;
      // Builds the expected file beside the script. Parts sent after a pulled adapter are left
      // out, as no port is there to take them, and so is the text lost with the failed read.
      std::string received;
      for (const auto& [at, part] : stage.before) {
        r.line.sendAt(at, part);
        received += part;
      }
      r.line.faultAt(stage.faultAt, fault.code, "in the buffer of the failed read");
      for (const auto& [at, part] : stage.after) {
        r.line.sendAt(at, part);
        if (!fault.adapterPulled) received += part;
      }
      // The first open succeeds and the second, the attempt to reopen, fails.
      if (fault.adapterPulled) r.line.openErrors = {0, ENOENT};
      ASSERT_NO_THROW(r.run()) << legend;

      // One pairing falls short: an adapter pulled while waiting for data leaves 0 bytes, so the
      // file is deleted. The other pairings have received at least 40.
      const bool kept = received.size() >= static_cast<std::size_t>(kSmallestKeptFile);
      EXPECT_EQ(r.dir.exists("R030702.DAT"), kept) << legend;
      if (kept) {
        EXPECT_EQ(r.dir.read("R030702.DAT"), received) << legend;
        EXPECT_EQ(r.row(22), "   New Download File: R030702.DAT") << legend;
      }
      // The fake counts an attempt before it decides the result, so a failed reopening counts as
      // well.
      EXPECT_EQ(r.line.opens, 2) << legend << ": the port is opened again once";
      EXPECT_FALSE(r.line.isOpen()) << legend;
      EXPECT_FALSE(r.core.errors.reopenSerialPort) << legend;
      if (fault.adapterPulled) {
        EXPECT_TRUE(r.session.portLost) << legend;
        EXPECT_NE(r.row(23), "") << legend << ": the lost port is named";
      } else {
        EXPECT_EQ(r.session.state, DownloadState::Done) << legend;
        EXPECT_EQ(r.row(23), "") << legend;
      }
    }
  }
}

TEST_F(Download, PortThatCannotBeOpenedEndsLikeEscWithAClearMessage) {
  // The data file already exists when the port is opened, so a refused open has to delete it
  // again, with the same message as for a short download.
  line.openErrors = {EBUSY};
  run();
  EXPECT_EQ(line.opens, 1);
  EXPECT_FALSE(dir.exists("R030702.DAT"));
  EXPECT_TRUE(everShown("R030702.DAT Deleted: Too short to keep"));
  EXPECT_EQ(session.newDataFileName, "");
  EXPECT_EQ(row(23), "Cannot open COM1: at /dev/fakeS0: " + std::string(std::strerror(EBUSY)));
  EXPECT_EQ(row(1).empty(), false);
  EXPECT_EQ(row(22), "");
}

TEST_F(Download, ADamagedSettingsFileIsToldOnceAndTheDefaultsAreUsed) {
  dir.write(kPortSettingsFile, "\"COM2:\"\r\n");
  // These values differ from both the damaged file and the defaults, so the asserts below can tell
  // which of the three was used.
  port = {"COM3:", "9600"};
  line.sendAt(4000, bytes(40));  // after the message's pause
  run();
  EXPECT_TRUE(everShown(kDamagedSettingsMessage));
  EXPECT_EQ(line.lastPortNumber, 1) << "the default port, COM1:";
  EXPECT_EQ(line.lastBaud, 19200);
  EXPECT_EQ(dir.read("R030702.DAT"), bytes(40)) << "the download runs as usual";

  // Forgets the first run's redraws, which hold the message and would make the check below fail.
  keys.shown.clear();
  // Script times count from the making of the line, not from the start of a run, so the time used
  // by the first run is added to place the key three seconds into the second.
  line.keyAt(clock.millis - start + 3000, Esc);
  run();
  EXPECT_FALSE(everShown(kDamagedSettingsMessage)) << "once per run";
}

TEST_F(Download, PortLostForGoodKeepsWhatCameAndEnds) {
  line.openErrors = {0, ENOENT};
  line.sendAt(500, bytes(40));  // pending, below the chunk threshold
  line.faultAt(1500, ErrorCode::DeviceFault);
  // The port is gone by now, so these bytes must not reach the file.
  line.sendAt(2500, bytes(5, 'z'));
  run();
  EXPECT_EQ(dir.read("R030702.DAT"), bytes(40));
  EXPECT_EQ(session.newDataFileName, "R030702.DAT");
  EXPECT_EQ(row(22), "   New Download File: R030702.DAT");
  EXPECT_EQ(row(23), "Lost COM1: at /dev/fakeS0: line trouble")
      << "what happened to the port, not why it cannot be opened again";
}

TEST_F(Download, ADeviceThatKeepsFailingIsGivenUp) {
  line.sendAt(500, bytes(30));
  // No open fails here; each reopened port breaks again within a millisecond. The first open and
  // two reopenings make 3, and the third fault ends the attempts.
  for (int i = 0; i < 3; ++i) line.faultAt(1500 + i, ErrorCode::DeviceFault);
  run();
  EXPECT_EQ(line.opens, 3);
  EXPECT_EQ(dir.read("R030702.DAT"), bytes(30));
  EXPECT_EQ(row(23), "Lost COM1: at /dev/fakeS0: line trouble, again and again");
}

TEST_F(Download, ASignalDuringTheTransferStillStoresThePendingBytes) {
  // 20 bytes are too few to be written as a chunk, and fewer than a normal end would keep. On this
  // way out they are stored all the same and the file is not deleted.
  line.sendAt(500, bytes(20));
  line.keyAt(1000, kTerminate);
  EXPECT_THROW(run(), platform::TerminationRequested);
  // The exception has left the download, and the files are closed as main would close them before
  // the content is compared.
  core.files.closeAll();
  EXPECT_EQ(dir.read("R030702.DAT"), bytes(20));
  EXPECT_FALSE(line.isOpen());
}

TEST(DownloadFatalEnd, WhatWasReceivedStillReachesTheFileWhenTheDiskTakesIt) {
  // Builds a hook that gives ENOSPC for one kind of file operation and 0, success, for the others.
  // The inner lambda copies failing, since it is called long after failOn has returned.
  auto failOn = [](platform::FileOp failing) {
    return [failing](platform::FileOp op, const std::string&) { return op == failing ? ENOSPC : 0; };
  };
  struct Case {
    const char* legend;
    std::function<void(DownloadRig&)> script;
    std::string stored;  // in the data file once main has closed the files
    int reportRow;
    const char* report;  // on that row
  } cases[] = {
      {"the port reports a code the handler does not know while 20 bytes wait",
       [](DownloadRig& r) {
         r.line.sendAt(500, bytes(20));
         r.line.faultAt(1500, ErrorCode::DeviceUnavailable);
       },
       bytes(20), 14, "Pgrm-cntr : 2020"},
      {"the same on a full disk: nothing can be stored and the first report stands",
       [&](DownloadRig& r) {
         r.core.files.faultHook = failOn(platform::FileOp::Write);
         r.line.sendAt(500, bytes(20));
         r.line.faultAt(1500, ErrorCode::DeviceUnavailable);
       },
       "", 14, "Pgrm-cntr : 2020"},
      {"the disk fills up as the data file is closed",
       [&](DownloadRig& r) {
         // Writing still works and only the close fails, so all 110 bytes are in the file although
         // the program ends with the disk message.
         r.core.files.faultHook = failOn(platform::FileOp::Close);
         r.line.sendAt(500, bytes(100, 'a'));
         r.line.sendAt(1500, bytes(10, 'b'));  // pending until the silence ends the download
       },
       bytes(100, 'a') + bytes(10, 'b'), 23, "Disk full -Program Interrupted"},
  };
  for (const Case& c : cases) {
    DownloadRig r;
    c.script(r);
    EXPECT_THROW(r.run(), FatalEnd) << c.legend;
    EXPECT_FALSE(r.line.isOpen()) << c.legend;
    EXPECT_FALSE(r.core.errors.reopenSerialPort) << c.legend;
    EXPECT_NE(r.row(c.reportRow).find(c.report), std::string::npos) << c.legend << ": " << r.row(c.reportRow);
    // Row 23 belongs to the disk message. In the first two cases the fatal report is already on
    // the screen, and storing the pending bytes must add nothing to it, even if that fails.
    if (c.reportRow != 23) {
      EXPECT_EQ(r.row(23), "") << c.legend << ": the quiet store reports nothing";
    }
    r.core.files.closeAll();  // as main does on the way out
    EXPECT_EQ(r.dir.read("R030702.DAT"), c.stored) << c.legend;
  }
}

TEST_F(Download, FullDiskEndsTheProgram) {
  core.files.faultHook = [](platform::FileOp op, const std::string&) { return op == platform::FileOp::Write ? ENOSPC : 0; };
  // 100 bytes exceed the threshold, so the failing write happens during the transfer and not at
  // its end.
  line.sendAt(500, bytes(100));
  EXPECT_THROW(run(), FatalEnd);
  EXPECT_EQ(row(23), "Disk full -Program Interrupted");
  EXPECT_FALSE(line.isOpen());
}

TEST_F(Download, AllNamesOfTheDayTakenOpensNoPort) {
  for (int k = 0; k < 53; ++k) dir.write("R030702" + seriesSuffix(k) + ".DAT", "");
  // A name from an earlier download, to show that a refused start leaves it unchanged.
  session.newDataFileName = "R030701.DAT";
  run();
  EXPECT_EQ(line.opens, 0);
  // Only the pause for the message passes; the loop is not entered.
  EXPECT_EQ(clock.millis - start, 2000);
  EXPECT_EQ(row(22), "Remove Multiple Data Files named: R030702$$.DAT");
  EXPECT_EQ(session.newDataFileName, "R030701.DAT");
}

TEST_F(Download, SecondDownloadOfTheDayGetsTheNextName) {
  dir.write("R030702.DAT", "first");
  line.sendAt(500, bytes(30));
  run();
  EXPECT_EQ(session.newDataFileName, "R030702A.DAT");
  EXPECT_EQ(dir.read("R030702.DAT"), "first");
}

TEST_F(Download, WaitsBlockUntilTheNextEventInsteadOfSpinning) {
  line.keyAt(10'000, Esc);
  run();
  // Ten seconds of waiting: about one wait per tick, not thousands.
  EXPECT_LE(line.waits, 25);
}

}  // namespace
}  // namespace torvix
