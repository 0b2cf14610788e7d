/*
 * Checks that the simulator's flights become the right bytes and read back as the rows they came
 * from. A Flight is a header and rows that name only some channels; encodeFlight turns it into
 * bytes, with a span for each record, and readFlight decodes those bytes into the full state of
 * each row. resolveRows gives the same states without any bytes, as a second opinion. Small
 * flights pin down single bytes, limits and damage, while the realistic ones, made from a seed,
 * run the same round trip over many rows.
 */
#include "sim/flight_encoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/realistic.h"
#include "sim/record_reader.h"

namespace torvix::sim {
namespace {

using testing::readFlight;

// The labels decide which channel bits the header sets, and a row that uses a channel whose bit is
// clear is refused when encoded. The rows are left for the test to fill in.
Flight smallFlight(Engines engines, std::initializer_list<std::string_view> labels) {
  Flight f;
  f.engines = engines;
  f.header = makeHeader(123, channelFlagsFor(labels, engines));
  return f;
}

std::string egtName(int cylinder) { return "E" + std::to_string(cylinder); }

// A record's checksum byte is part of its span, so a good record gives 0 and a bad one gives the
// bits by which it is off.
std::uint8_t xorOf(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t size) {
  std::uint8_t x = 0;
  for (std::size_t i = from; i < from + size; ++i) x ^= bytes[i];
  return x;
}

TEST(FlightEncoder, HeaderCarriesDateTimeAndChecksum) {
  FlightHeader h = makeHeader(0x1234, 0x0ABCDEF1);  // 08/15/18 11:16:58
  h.unitFlags = 0x20;
  h.interval = 2;
  auto b = flightHeaderBytes(h);
  // The date packs year, month and day into 7, 4 and 5 bits: 18 x 512 + 8 x 32 + 15 = 0x250F. The
  // time packs hours, minutes and half seconds into 5, 6 and 5 bits: 11 x 2048 + 16 x 32 + 29 =
  // 0x5A1D.
  EXPECT_EQ((std::vector<int>{b[10], b[11], b[12], b[13]}), (std::vector<int>{0x25, 0x0F, 0x5A, 0x1D}));
  // The channel flags go out low half first, DE F1 and then 1A BC.
  EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3], b[4], b[5], b[7], b[8], b[9]}),
            (std::vector<int>{0x12, 0x34, 0xDE, 0xF1, 0x1A, 0xBC, 0x20, 0, 2}));
  std::uint8_t x = 0;
  for (auto byte : b) x ^= byte;
  EXPECT_EQ(x, 0);

  // The field sets what the whole header XORs to, not the byte that is written, so 0 is a good
  // header and 37 a bad one.
  h.checksum = 37;  // a deliberately bad header
  b = flightHeaderBytes(h);
  x = 0;
  for (auto byte : b) x ^= byte;
  EXPECT_EQ(x, 37);

  // Seconds are stored halved, so an odd second cannot be carried and is refused, not rounded.
  h.second = 59;
  EXPECT_THROW(flightHeaderBytes(h), EncodeError);
}

// Records carry changes, and E1, RPM and OAT start from 240 before the first row. That is why E1
// at 540 is written as +300 and OAT at 0 as -240.
TEST(FlightEncoder, ChangesMasksSignsAndHighBytes) {
  Flight f = smallFlight(Engines::Single, {"E1", "RPM", "OAT"});
  f.rows = {{{"E1", 540}, {"OAT", 0}},  // E1 +300: low 44 and high byte 1; OAT -240
            {{"RPM", 2400}},            // +2160 = 8 x 256 + 112
            {{"E1", 284}}};             // -256: low byte 0 with high byte 1
  const EncodedFlight e = encodeFlight(f);
  ASSERT_EQ(e.records.size(), 3u);
  // After the 15 header bytes the first record takes 12: two flag bytes, a repeat count, three
  // masks, two sign bytes, three values and the checksum. Mask byte 6 marks high bytes and has no
  // sign byte. The last element is compared with itself, since the loop below checks the
  // checksums.
  const std::vector<std::uint8_t> first(e.bytes.begin() + 15, e.bytes.begin() + 15 + 12);
  // decodeFlags: mask bytes 0, 2, 6; masks 0,2,6; signs 0,2; values E1, OAT, E1 high; checksum
  EXPECT_EQ(first, (std::vector<std::uint8_t>{0x45, 0x45, 0, 0x01, 0x20, 0x01, 0x00, 0x20, 44,
                                              240, 1, first.back()}));
  for (const RecordSpan& r : e.records) EXPECT_EQ(xorOf(e.bytes, r.offset, r.size), 0);

  const auto read = readFlight(e.bytes, Engines::Single);
  ASSERT_EQ(read.rows.size(), 3u);
  EXPECT_EQ(read.rows[0].at("E1").value, 540);
  EXPECT_EQ(read.rows[0].at("OAT").value, 0);
  EXPECT_EQ(read.rows[1].at("RPM").value, 2400);
  EXPECT_EQ(read.rows[2].at("E1").value, 284);
  EXPECT_EQ(read.rows[2].at("HP").value, 0);  // shares RPM's bit, never changed
}

// While a channel is not available it keeps its last value beside the flag, so RE1 still shows
// 1210. A record's repeats come before its own change: rows 2 and 3 show row 1's state, and the
// 1300 of the same record begins at row 4.
TEST(FlightEncoder, NotAvailableAndRepeats) {
  Flight f = smallFlight(Engines::Twin, {"LE1", "OAT"});
  f.rows = {{{"LE1", 1200}, {"RE1", 1210}}, {{"RE1", kNotAvailable}}, {}, {},
            {{"RE1", 1300}}, {{"OAT", 20}}};
  // The added rows are empty, which means nothing changed. The repeat count is one byte, so a
  // record stands for 256 rows at most, its own included, and 600 rows cannot fit into two.
  f.rows.resize(f.rows.size() + 600);  // a long run of the last row
  const EncodedFlight e = encodeFlight(f);
  const auto read = readFlight(e.bytes, Engines::Twin);
  ASSERT_EQ(read.rows.size(), f.rows.size());
  EXPECT_EQ(read.rows[1].at("RE1"), (ChannelState{1210, true}));
  EXPECT_EQ(read.rows[3].at("RE1"), (ChannelState{1210, true}));
  EXPECT_EQ(read.rows[4].at("RE1"), (ChannelState{1300, false}));
  EXPECT_EQ(read.rows.back().at("OAT").value, 20);
  EXPECT_EQ(resolveRows(f), read.rows);
  // Rows 2-3 ride on record 3's repeat count; 600 rows need three records.
  ASSERT_EQ(e.records.size(), 4u + 3u);
  EXPECT_EQ(e.bytes[e.records[2].offset + 2], 2);
  EXPECT_EQ(e.rowCount, f.rows.size());

  // Without compression even a row that changes nothing has a record of its own.
  f.compressRepeats = false;
  EXPECT_EQ(encodeFlight(f).records.size(), f.rows.size());
}

TEST(FlightEncoder, RefusesWhatRecordsCannotCarry) {
  struct Case {
    const char* legend;
    Engines engines;
    std::vector<Row> rows;
  };
  // The limits follow from the start at 240. OAT at -16 is a drop of 256, one more than a single
  // byte holds. E1 may move by two bytes, at most 65535. An E1 that is not available in the first
  // row still holds 240, so coming back at 240 would be a change of 0.
  const std::vector<Case> cases = {
      {"OAT from 240 below -15 needs a high byte it lacks", Engines::Single, {{{"OAT", -16}}}},
      {"change above 65535", Engines::Single, {{{"E1", 240 + 65536}}}},
      {"leaving NA with change 0", Engines::Single, {{{"E1", kNotAvailable}}, {{"E1", 240}}}},
      {"unknown label", Engines::Single, {{{"E10", 1}}}},
      {"channel bit clear", Engines::Single, {{{"MAP", 300}}}},
      {"derived column", Engines::Single, {{{"DIF", 3}}}},
      {"never a column in the twin table", Engines::Twin, {{{"LRPM", 2400}}}},
  };
  for (const Case& c : cases) {
    // Only the first cylinder's EGT and OAT have their bits set, which is what makes MAP fail for
    // a clear bit.
    Flight f = smallFlight(c.engines, {c.engines == Engines::Twin ? "LE1" : "E1", "OAT"});
    f.rows = c.rows;
    EXPECT_THROW(encodeFlight(f), EncodeError) << c.legend;
  }
  Flight ok = smallFlight(Engines::Single, {"OAT"});
  // A drop of exactly 255, the most that OAT's one byte can carry.
  ok.rows = {{{"OAT", -15}}};
  EXPECT_NO_THROW(encodeFlight(ok));
}

TEST(FlightEncoder, RawRecordsFillersAndCuts) {
  Flight f = smallFlight(Engines::Single, {"E1", "E2"});
  f.rows = {{{"E1", 1000}, {"E2", 1001}}};
  EncodedFlight e = encodeFlight(f);
  // A set bit on a position without a column still takes a value byte.
  const std::uint8_t values[] = {5, 77};  // E2 -5, then row 31 (mask 3 bit 7)
  // The repeat count is 3: after row 0 come three repeated rows, and row 4 then takes the change,
  // 1001 - 5 = 996. Flags 0x09 name mask bytes 0 and 3.
  DataRecord raw = rawRecord(3, {0x02, 0, 0, 0x80, 0, 0, 0, 0}, {0x02, 0, 0, 0, 0, 0}, values);
  EXPECT_EQ(raw.decodeFlags, 0x09);
  appendRecord(e, raw);
  // Fillers are whole records with rows of their own, so rowCount grows with them and the reader
  // must find just as many rows.
  fillToLength(e, 32700, Engines::Single);
  ASSERT_EQ(e.bytes.size(), 32700u);
  auto read = readFlight(e.bytes, Engines::Single);
  EXPECT_EQ(read.badRecords, 0u);
  EXPECT_FALSE(read.endedInsideRecord);
  ASSERT_EQ(read.rows.size(), e.rowCount);
  EXPECT_EQ(read.rows[4].at("E2").value, 996);
  EXPECT_EQ(read.rows.back(), read.rows[4]);  // fillers change nothing

  const std::size_t records = e.records.size();
  // Only the last record is cut, so the reader must count all the others and report the broken
  // end.
  cutInsideRecord(e, records - 1);
  read = readFlight(e.bytes, Engines::Single);
  EXPECT_TRUE(read.endedInsideRecord);
  EXPECT_EQ(read.records, records - 1);

  // The smallest record takes 4 bytes, so gaps of 1 to 3 cannot hold one, and no fillers add up to
  // 5 or 9 either. Each gap gets a fresh flight so that it is measured from the same length.
  for (std::size_t gap : {1u, 2u, 3u, 5u, 9u}) {
    EncodedFlight g = encodeFlight(f);
    EXPECT_THROW(fillToLength(g, g.bytes.size() + gap, Engines::Single), EncodeError) << gap;
  }
}

TEST(FlightEncoder, BadRecordChecksumsAtChosenRecords) {
  Flight f = smallFlight(Engines::Single, {"E1"});
  f.rows = {{{"E1", 300}}, {{"E1", 310}}, {{"E1", 320}}};
  f.badRecordChecksums = {1};
  const EncodedFlight e = encodeFlight(f);
  // The chosen record is off by one bit, which is enough for the reader to count it as bad.
  EXPECT_EQ(xorOf(e.bytes, e.records[1].offset, e.records[1].size), 1);
  EXPECT_EQ(readFlight(e.bytes, Engines::Single).badRecords, 1u);
}

TEST(RealisticFlights, DecodeToTheirRowsAndRepeatBySeed) {
  for (Engines engines : {Engines::Single, Engines::Twin}) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
      RealisticOptions o;
      o.seed = seed;
      o.engines = engines;
      // The units and the month follow from the seed, so eight seeds cover both units of each
      // temperature: seeds 3 and 6 have the engine in Celsius, odd seeds the outside air.
      o.engineFahrenheit = seed % 3 != 0;
      o.oatFahrenheit = seed % 2 == 0;
      o.month = static_cast<std::uint8_t>(seed % 12 + 1);
      const Flight f = realisticFlight(o);
      const EncodedFlight e = encodeFlight(f);
      const auto read = readFlight(e.bytes, engines);
      ASSERT_EQ(read.rows.size(), f.rows.size()) << seed;
      for (std::size_t r = 0; r < f.rows.size(); ++r) {
        // A row lists only some channels, so just those are compared. A label without a reading
        // means not available, and then only the flag is checked.
        for (const auto& [label, reading] : f.rows[r]) {
          const ChannelState& s = read.rows[r].at(label);
          ASSERT_EQ(s.notAvailable, !reading) << seed << " row " << r << " " << label;
          if (reading) {
            ASSERT_EQ(s.value, *reading) << seed << " row " << r << " " << label;
          }
        }
      }
      EXPECT_EQ(encodeFlight(realisticFlight(o)).bytes, e.bytes);
    }
  }
  RealisticOptions a, b;
  b.seed = 2;
  EXPECT_NE(encodeFlight(realisticFlight(a)).bytes, encodeFlight(realisticFlight(b)).bytes);
}

TEST(RealisticFlights, ForcedChannelSets) {
  struct Case {
    int cylinders;
    std::optional<bool> turbo;
    bool secondTurbine;
    std::initializer_list<std::string_view> labels;
  };
  const Case cases[] = {
      {6, false, false, {"E1", "E2", "E3", "E4", "E5", "E6", "C1", "C2", "C3", "C4", "C5", "C6", "OIL", "FF", "USD",
                         "CLD", "OAT", "BAT", "MARK", "RPM", "HP", "MAP", "OILP"}},
      {9, true, true, {"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9", "C1", "C2", "C3", "C4", "C5", "C6",
                       "C7", "C8", "C9", "OIL", "FF", "USD", "CLD", "T1", "T2", "CDT", "OAT", "BAT", "MARK", "RPM",
                       "HP", "MAP", "OILP", "IAT"}},
      // T2 comes only with a turbocharger.
      {4, false, true, {"E1", "E2", "E3", "E4", "C1", "C2", "C3", "C4", "OIL", "FF", "USD", "CLD", "OAT", "BAT",
                        "MARK", "RPM", "HP", "MAP", "OILP"}},
  };
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    for (const Case& c : cases) {
      RealisticOptions o;
      o.seed = seed;
      o.cylinders = c.cylinders;
      o.turbo = c.turbo;
      o.secondTurbine = c.secondTurbine;
      const Flight f = realisticFlight(o);
      // The flags are compared whole, so a channel too many fails as well as one missing.
      EXPECT_EQ(f.header.channelFlags, channelFlagsFor(c.labels, Engines::Single)) << seed << " " << c.cylinders;
      EXPECT_EQ(readFlight(encodeFlight(f).bytes, Engines::Single).rows.size(), f.rows.size());
    }
  }
  // Forcing what the seed would choose anyway leaves the flight as it was:
  // the forced choices still take their draws.
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    RealisticOptions free;
    free.seed = seed;
    const Flight chosen = realisticFlight(free);
    RealisticOptions forced = free;
    const Row& first = chosen.rows.front();
    // What the seed chose is read back from the flight: T1 is there only with a turbocharger, and
    // the highest EGT label gives the number of cylinders. Counting down from 9 matters, as the
    // lower labels are present too.
    forced.turbo = first.contains("T1");
    for (int cylinders = 9; cylinders >= 4; --cylinders) {
      if (first.contains(egtName(cylinders))) {
        forced.cylinders = cylinders;
        break;
      }
    }
    EXPECT_EQ(encodeFlight(realisticFlight(forced)).bytes, encodeFlight(chosen).bytes) << seed;
  }
}

}  // namespace
}  // namespace torvix::sim

namespace torvix::sim {
namespace {

// Quieter readings change fewer values a row: the same flight, row for row,
// takes fewer bytes, and no noise at all leaves only the engine's lag.
TEST(RealisticFlights, NoiseScalesTheReadingsJitter) {
  for (std::uint64_t seed : {1u, 2u}) {
    RealisticOptions usual;
    usual.seed = seed;
    usual.rows = 2000;
    RealisticOptions quiet = usual;
    quiet.noisePercent = 12;
    RealisticOptions still = usual;
    still.noisePercent = 0;
    const std::size_t usualBytes = encodeFlight(realisticFlight(usual)).bytes.size();
    const std::size_t quietBytes = encodeFlight(realisticFlight(quiet)).bytes.size();
    const std::size_t stillBytes = encodeFlight(realisticFlight(still)).bytes.size();
    // Whole numbers stand in for a ratio: 12 percent noise must take less than 70 percent of the
    // usual bytes.
    EXPECT_LT(quietBytes * 10, usualBytes * 7) << seed;
    EXPECT_LT(stillBytes, quietBytes) << seed;
    // The saving must come from smaller records, not from lost rows.
    EXPECT_EQ(readFlight(encodeFlight(realisticFlight(quiet)).bytes, Engines::Single).rows.size(), 2000u);
  }
}

}  // namespace
}  // namespace torvix::sim
