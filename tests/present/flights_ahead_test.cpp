// Flights decoded ahead on worker threads give what the flight loop gives on
// its own: the same files, names, summary and screen lines, byte for byte,
// whatever the data hold and wherever a file operation fails.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/file_naming.h"
#include "decoder/flights_ahead.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"
#include "support/screen_lines.h"
#include "support/test_decoder.h"

namespace torvix {
namespace {

namespace fs = std::filesystem;
using testing::TestDecoder;

using FaultHook = std::function<int(platform::FileOp, const std::string&)>;

struct Outcome {
  std::map<std::string, std::string> files;  // every file of the folder but the input
  // Each write to a flight file, the file's size before it (which tells
  // where each write of the buffer began), by file in the order made.
  std::map<std::string, std::vector<std::uint64_t>> writes;
  std::string screen;
  bool decoded = false;  // the decoding ran
  bool complete = false;
  int fatal = 0;  // the error number of a fatal end
};

// How the flights go ahead: `threads` workers (0: none);
// `loopTakesUnbegun`: the loop decodes a flight no worker has begun (which
// flights that is depends on the timing), else every flight is decoded by
// a worker.
struct Ahead {
  unsigned threads = 0;
  bool loopTakesUnbegun = false;
};

std::string nameOf(const Ahead& ahead) {
  return std::to_string(ahead.threads) + " threads" + (ahead.loopTakesUnbegun ? ", the loop taking flights" : "");
}

// Decodes the bytes as torvix-decode does, the flights going ahead as asked.
// `taken`: files the folder holds before, their names taken.
// A file system of `bytes` mounted on a folder for as long as the object
// lives, when the machine lets the test mount one (as root on Linux; never
// on Windows, which has no such mount).
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
#ifdef __linux__
    const std::string size = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
#else
    (void)bytes;
#endif
  }
  ~SmallDisk() {
#ifdef __linux__
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
#endif
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// `diskBytes`: the folder is a disk of that size (the outcome is empty when
// no such disk can be had).
Outcome decodeWith(const std::string& bytes, const Ahead& ahead, const FaultHook& hook = {},
                   const std::vector<std::string>& taken = {}, std::size_t diskBytes = 0) {
  TestDecoder t;
  std::optional<SmallDisk> disk;
  if (diskBytes != 0 && !disk.emplace(t.dir.path(), diskBytes).mounted()) return {};
  t.options.aheadWorkers = ahead.threads;
  t.options.loopTakesUnbegun = ahead.loopTakesUnbegun;
  t.dir.write("R.DAT", bytes);
  for (const std::string& name : taken) t.dir.write(name, "earlier\r\n");
  t.clock.local = platform::LocalDateTime{2026, 12, 22, 9, 30, 0};
  Outcome outcome;
  {
    testing::ScreenLines lines(t.core.screen);
    t.core.files.faultHook = [&](platform::FileOp op, const std::string& name) {
      if (op == platform::FileOp::Write && name.find(".CSV") != std::string::npos) {
        std::error_code ignored;
        outcome.writes[name].push_back(fs::file_size(t.dir.file(name), ignored));
      }
      // A file removed (opened ahead, its rows not all written) leaves no
      // writes to compare: it is made anew if its turn comes.
      if (op == platform::FileOp::Delete) outcome.writes.erase(name);
      return hook ? hook(op, name) : 0;
    };
    outcome.decoded = true;
    try {
      outcome.complete = t.decode("R.DAT");
    } catch (const FatalEnd& end) {
      outcome.fatal = end.code;
      t.core.files.closeAll();
    }
    t.core.files.faultHook = nullptr;
    outcome.screen = lines.text();
  }
  outcome.files = t.dir.files();
  outcome.files.erase("R.DAT");
  // Files that are gone (opened ahead for flights whose turn did not come)
  // leave no writes to compare.
  std::erase_if(outcome.writes, [&](const auto& file) { return !outcome.files.contains(file.first); });
  return outcome;
}

void expectSame(const Outcome& alone, const Outcome& ahead, const std::string& what) {
  EXPECT_EQ(alone.screen, ahead.screen) << what;
  EXPECT_EQ(alone.complete, ahead.complete) << what;
  EXPECT_EQ(alone.fatal, ahead.fatal) << what;
  EXPECT_EQ(alone.writes, ahead.writes) << what;
  ASSERT_EQ(alone.files.size(), ahead.files.size()) << what;
  for (const auto& [name, text] : alone.files) {
    const auto found = ahead.files.find(name);
    ASSERT_NE(found, ahead.files.end()) << what << ": no " << name;
    EXPECT_TRUE(found->second == text) << what << ": " << name << " differs";
  }
}

// The ways of decoding ahead the loop alone is held against: one worker, two
// and three, and as the programs do it, the loop taking the flights no
// worker has begun.
const Ahead kEveryWay[] = {{1, false}, {2, false}, {3, false}, {1, true}, {3, true}};

void expectSameEveryWay(const std::string& bytes, const std::string& what) {
  const Outcome alone = decodeWith(bytes, Ahead{});
  for (const Ahead& ahead : kEveryWay) expectSame(alone, decodeWith(bytes, ahead), what + " (" + nameOf(ahead) + ")");
}

std::string bytesOf(const sim::DataFile& file) {
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  return {bytes.begin(), bytes.end()};
}

sim::DataFile realisticFile(std::uint64_t seed, std::size_t flights, bool twin = false) {
  sim::RealisticFileOptions options;
  options.seed = seed;
  options.flights = flights;
  options.twin = twin;
  return sim::realisticDataFile(options);
}

sim::Flight& flightAt(sim::DataFile& file, std::size_t n) { return std::get<sim::Flight>(file.flights[n]); }

// The flights of a data file going wrong in each of the ways the format
// knows, between good ones.
std::string troubledFile() {
  sim::DataFile file = realisticFile(7, 9);
  flightAt(file, 1).badRecordChecksums = {0, 3, 40};      // bad records, the first among them
  flightAt(file, 2).header.checksum = 0x11;               // a bad flight header
  flightAt(file, 3).rows.clear();                         // a flight without rows
  sim::EncodedFlight cut = sim::encodeFlight(flightAt(file, 4));
  sim::cutInsideRecord(cut, cut.records.size() / 2);      // data that end inside a record
  file.flights[4] = cut;
  sim::EncodedFlight longer = sim::encodeFlight(flightAt(file, 5));
  sim::fillToLength(longer, kMaxFlightBytes + 2000, sim::Engines::Single);  // past the fourth piece
  file.flights[5] = longer;
  sim::Flight& repeats = flightAt(file, 6);
  repeats.rows.insert(repeats.rows.end(), 3000, sim::Row{});  // one value for a long while: repeat counts
  return bytesOf(file);
}

// Flights long enough to fill the write buffer several times over.
std::string longFlightsFile() {
  sim::RealisticFileOptions options;
  options.seed = 9;
  options.flights = 3;
  options.rows = 4000;
  return bytesOf(sim::realisticDataFile(options));
}

TEST(FlightsAhead, GiveTheFilesAndScreenOfTheLoopAlone) {
  expectSameEveryWay(bytesOf(realisticFile(3, 12)), "twelve flights");
  expectSameEveryWay(bytesOf(realisticFile(4, 5, /*twin=*/true)), "twin engines");
  const std::string troubled = troubledFile();
  const Outcome alone = decodeWith(troubled, Ahead{});
  for (const char* seen : {"Bad Record CRC", "Bad Flight Header CRC", "FltOverrunErr"}) {
    EXPECT_NE(alone.screen.find(seen), std::string::npos) << seen;
  }
  expectSameEveryWay(troubled, "troubled flights");
  expectSameEveryWay(longFlightsFile(), "long flights");
  // Data that end inside a record, after records of every kind: the rows
  // and the time up to there count.
  sim::DataFile cuts = realisticFile(11, 6);
  for (std::size_t n = 0; n < cuts.flights.size(); ++n) {
    sim::EncodedFlight cut = sim::encodeFlight(flightAt(cuts, n));
    sim::cutInsideRecord(cut, cut.records.size() / 3 + n);
    cuts.flights[n] = cut;
  }
  expectSameEveryWay(bytesOf(cuts), "flights cut inside a record");
  const std::string bytes = bytesOf(realisticFile(5, 6));
  expectSameEveryWay(bytes.substr(0, bytes.size() * 2 / 3), "a file cut short");
}

TEST(FlightsAhead, EndAFlightAtTheRowCapAsTheLoopDoes) {
  sim::DataFile file = realisticFile(8, 3);
  sim::Flight& flight = flightAt(file, 1);
  flight.rows.insert(flight.rows.end(), kMaxFlightRows + 500, sim::Row{});
  expectSameEveryWay(bytesOf(file), "a flight over the row cap");
}

// The CSV writer, each flight's end noted on the way.
class EndsNoted final : public FlightConsumer {
 public:
  explicit EndsNoted(CsvFlightWriter& writer) : writer_(writer) {}
  std::optional<std::string> beginFlight(const FlightHeading& h, const OutputState& c) override {
    return writer_.beginFlight(h, c);
  }
  RowOutcome row(const DecodedRow& row) override { return writer_.row(row); }
  void endFlight(const FlightEnd& end) override {
    FlightEnd kept = end;
    kept.heading = {};  // its texts and bytes are the decoder's, valid during the call
    kept.bytes = {};
    ends.push_back(kept);
    std::string whole;
    for (const std::string_view piece : end.bytes) whole += piece;
    bytes.push_back(std::move(whole));
    aircraft.emplace_back(end.heading.unitId);
    writer_.endFlight(end);
  }
  bool takesFlightsAhead() const override { return writer_.takesFlightsAhead(); }
  std::unique_ptr<FlightOutputAhead> openFlightAhead(const FlightHeading& h, const OutputState& c) override {
    return writer_.openFlightAhead(h, c);
  }
  std::optional<std::string> beginFlightAhead(FlightOutputAhead& a, const FlightHeading& h,
                                              const OutputState& c) override {
    return writer_.beginFlightAhead(a, h, c);
  }
  std::vector<FlightEnd> ends;
  std::vector<std::string> bytes;     // each flight's, as its end handed them on
  std::vector<std::string> aircraft;  // the header's, as each flight's end names it

 private:
  CsvFlightWriter& writer_;
};

struct Ends {
  std::vector<FlightEnd> ends;
  std::vector<std::string> bytes, aircraft;
};

Ends endsOf(const std::string& bytes, const Ahead& ahead) {
  TestDecoder t;
  t.options.aheadWorkers = ahead.threads;
  t.options.loopTakesUnbegun = ahead.loopTakesUnbegun;
  t.dir.write("R.DAT", bytes);
  EndsNoted consumer(t.writer);
  EXPECT_TRUE(t.decodeInto(consumer, "R.DAT", t.options));
  return Ends{consumer.ends, consumer.bytes, consumer.aircraft};
}

std::vector<FlightEnd> flightEnds(const std::string& bytes, const Ahead& ahead) { return endsOf(bytes, ahead).ends; }

std::string troublesText(const std::vector<FlightEnd>& ends) {
  std::string text;
  for (const FlightEnd& e : ends) {
    const FlightDataTroubles& t = e.troubles;
    text += std::to_string(e.flightIndex) + ": " + std::to_string(e.rows) + " rows, " +
            std::to_string(t.badRecords) + " bad, " + (t.cutShort ? "cut, " : "") + (t.overran ? "overran, " : "") +
            std::to_string(t.rowsOverCap) + " over the cap\n";
  }
  return text;
}

// What each flight's data met reaches the consumer at the flight's end, the
// same however the flight was decoded.
TEST(FlightsAhead, HandOnEachFlightsDataTroublesAsTheLoopDoes) {
  const std::vector<FlightEnd> alone = flightEnds(troubledFile(), Ahead{});
  ASSERT_EQ(alone.size(), 8u);  // flight 2's header is bad: it never begins
  const auto troublesOf = [&](int index) {
    for (const FlightEnd& e : alone) {
      if (e.flightIndex == index) return e.troubles;
    }
    ADD_FAILURE() << "no end of flight " << index;
    return FlightDataTroubles{};
  };
  EXPECT_EQ(troublesOf(1).badRecords, 3u);
  EXPECT_TRUE(troublesOf(4).cutShort);
  EXPECT_TRUE(troublesOf(5).overran);
  for (int whole : {0, 3, 6, 7, 8}) EXPECT_EQ(troublesOf(whole), FlightDataTroubles{}) << whole;

  sim::DataFile capped = realisticFile(8, 3);
  sim::Flight& longFlight = flightAt(capped, 1);
  longFlight.rows.insert(longFlight.rows.end(), kMaxFlightRows + 500, sim::Row{});
  const std::size_t cappedRows = longFlight.rows.size();
  const std::vector<FlightEnd> cappedAlone = flightEnds(bytesOf(capped), Ahead{});
  ASSERT_EQ(cappedAlone.size(), 3u);
  EXPECT_GT(cappedAlone[1].rows, kMaxFlightRows);
  EXPECT_EQ(cappedAlone[1].rows + cappedAlone[1].troubles.rowsOverCap, cappedRows) << "every row counted once";
  EXPECT_EQ(cappedAlone[0].troubles.rowsOverCap, 0u);

  for (const Ahead& ahead : kEveryWay) {
    EXPECT_EQ(troublesText(alone), troublesText(flightEnds(troubledFile(), ahead))) << nameOf(ahead);
    EXPECT_EQ(troublesText(cappedAlone), troublesText(flightEnds(bytesOf(capped), ahead))) << nameOf(ahead);
  }
}

// A flight's end hands on its bytes as the file holds them and the
// header's values, however the flight was decoded.
TEST(FlightsAhead, HandOnEachFlightsBytesAndHeaderValues) {
  sim::DataFile file = realisticFile(3, 6);
  file.unitId = "N4711";
  const sim::DataFileLayout layout = sim::layoutDataFile(file);
  const std::string bytes = bytesOf(file);
  for (const Ahead& ahead : {Ahead{}, kEveryWay[0], kEveryWay[2], kEveryWay[4]}) {
    const Ends got = endsOf(bytes, ahead);
    ASSERT_EQ(got.bytes.size(), layout.flightData.size()) << nameOf(ahead);
    for (std::size_t n = 0; n < got.bytes.size(); ++n) {
      const std::vector<std::uint8_t>& expected = layout.flightData[n];
      EXPECT_TRUE(got.bytes[n] == std::string(expected.begin(), expected.end())) << n << " " << nameOf(ahead);
      EXPECT_EQ(got.aircraft[n], "N4711");
    }
  }
}

// Names taken before: the flights after one whose series is used up, or
// half used, get the names the loop alone gives them, and the same message.
TEST(FlightsAhead, TakeTheNamesTheLoopAloneTakes) {
  const std::string bytes = bytesOf(realisticFile(12, 6));
  std::vector<std::string> flightFiles;
  for (const auto& [name, text] : decodeWith(bytes, Ahead{}).files) {
    if (name.find(".CSV") != std::string::npos) flightFiles.push_back(name);
  }
  ASSERT_GE(flightFiles.size(), 4u);
  auto series = [](const std::string& name, int count) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back(name.substr(0, 6) + seriesSuffix(k) + ".CSV");
    return names;
  };
  std::vector<std::string> taken = series(flightFiles[1], kNameSeriesLength);
  for (const std::string& name : series(flightFiles[3], 3)) taken.push_back(name);
  const Outcome alone = decodeWith(bytes, Ahead{}, {}, taken);
  EXPECT_NE(alone.screen.find("Remove Multiple Flight Files named"), std::string::npos);
  for (const Ahead& ahead : kEveryWay) {
    expectSame(alone, decodeWith(bytes, ahead, {}, taken), "names taken (" + nameOf(ahead) + ")");
  }
}

// A file operation failing part way: the n-th read of the data file, the
// opening of a flight's file, or its n-th write since it was opened, with a failure the
// handler lets pass (ENOENT) and one that ends the program (EIO, ENOSPC), or
// one that costs the flight its file (EACCES when opening it). Workers write
// several files at once, so a write is counted within its file.
TEST(FlightsAhead, MeetAFailingFileOperationWhereTheLoopAloneDoes) {
  const std::string troubled = troubledFile();
  const std::string longFlights = longFlightsFile();
  struct Case {
    const std::string* bytes;
    platform::FileOp op;
    std::size_t flightFile;  // of a write or an opening: the flight file's place in name order
    int after;  // operations of that kind on the file that succeed first
    int error;
  };
  // The header is read line by line; the reads of the flights' pieces come
  // after some 255 reads. A flight file takes a write each time the buffer
  // fills, and one at its end.
  const Case cases[] = {{&troubled, platform::FileOp::Read, 0, 6, ENOENT},
                        {&troubled, platform::FileOp::Read, 0, 257, ENOENT},
                        {&troubled, platform::FileOp::Read, 0, 260, EIO},
                        {&troubled, platform::FileOp::Read, 0, 263, ENOENT},
                        {&troubled, platform::FileOp::Read, 0, 266, ENOENT},
                        {&troubled, platform::FileOp::Open, 2, 0, EACCES},
                        {&troubled, platform::FileOp::Open, 4, 0, EIO},
                        {&troubled, platform::FileOp::Write, 0, 0, ENOENT},
                        {&troubled, platform::FileOp::Write, 3, 0, ENOSPC},
                        {&troubled, platform::FileOp::Write, 5, 1, ENOENT},
                        {&longFlights, platform::FileOp::Open, 1, 0, EACCES},
                        {&longFlights, platform::FileOp::Write, 0, 0, ENOENT},
                        {&longFlights, platform::FileOp::Write, 0, 1, ENOSPC},
                        {&longFlights, platform::FileOp::Write, 1, 0, ENOSPC},
                        {&longFlights, platform::FileOp::Write, 1, 2, ENOENT},
                        {&longFlights, platform::FileOp::Write, 2, 1, ENOENT}};
  for (const Case& c : cases) {
    const std::string& bytes = *c.bytes;
    std::string target = "R.DAT";
    if (c.op != platform::FileOp::Read) {
      const Outcome plain = decodeWith(bytes, Ahead{});
      auto file = plain.files.begin();
      while (file != plain.files.end() && file->first.find(".CSV") == std::string::npos) ++file;
      std::advance(file, static_cast<std::ptrdiff_t>(c.flightFile));
      target = file->first;
    }
    const std::string what = std::string(c.bytes == &troubled ? "troubled flights: " : "long flights: ") +
                             std::to_string(static_cast<int>(c.op)) + " #" + std::to_string(c.after) + " of " +
                             target + " fails with " + std::to_string(c.error);
    // A fault of the file itself, the same however the decoding goes about
    // it: a name that cannot be created fails every time, and a write is
    // counted from the file's opening, so a file made anew fails at the
    // same write.
    auto seen = std::make_shared<int>(0);
    auto makeHook = [c, seen, target] {
      *seen = 0;
      return FaultHook([c, seen, target](platform::FileOp op, const std::string& name) {
        if (name.find(target) == std::string::npos) return 0;
        if (c.op == platform::FileOp::Open) return op == platform::FileOp::Open && ++*seen ? c.error : 0;
        if (op == platform::FileOp::Open) *seen = 0;
        if (op != c.op) return 0;
        return ++*seen == c.after + 1 ? c.error : 0;
      });
    };
    const Outcome alone = decodeWith(bytes, Ahead{}, makeHook());
    ASSERT_GT(*seen, c.after) << what << ": the operation never failed";
    for (const Ahead& ahead : kEveryWay) {
      expectSame(alone, decodeWith(bytes, ahead, makeHook()), what + " (" + nameOf(ahead) + ")");
    }
  }
}

// A disk that fills part way: decoding ahead takes room for the files it
// writes ahead, so at the first write ahead that fails the files opened
// ahead go and the loop goes on alone. The same flights are kept, up to the
// same byte, with the same messages, wherever the disk fills.
TEST(FlightsAhead, KeepWhatTheLoopAloneKeepsOnAFullDisk) {
  sim::RealisticFileOptions options;
  options.seed = 21;
  options.flights = 8;
  options.rows = 3000;
  const std::string bytes = bytesOf(sim::realisticDataFile(options));
  const Outcome whole = decodeWith(bytes, Ahead{});
  std::size_t written = 0;
  for (const auto& [name, text] : whole.files) written += text.size();
  for (const int percent : {20, 45, 70, 95}) {
    const std::size_t disk = bytes.size() + written * static_cast<std::size_t>(percent) / 100;
    const Outcome alone = decodeWith(bytes, Ahead{}, {}, {}, disk);
    if (!alone.decoded) GTEST_SKIP() << "no small disk can be mounted here (the test needs root)";
    ASSERT_EQ(alone.fatal, errorNumber(ErrorCode::DiskFull)) << "the disk fills at " << percent << " %";
    for (const Ahead& ahead : {Ahead{4, false}, Ahead{4, true}, Ahead{2, false}, Ahead{1, true}}) {
      expectSame(alone, decodeWith(bytes, ahead, {}, {}, disk),
                 "a disk full at " + std::to_string(percent) + " % (" + nameOf(ahead) + ")");
    }
  }
}

}  // namespace
}  // namespace torvix
