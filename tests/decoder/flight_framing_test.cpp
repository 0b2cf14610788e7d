/*
 * Checks how one flight's bytes are loaded from the data file in pieces and then cut into a header
 * and records. frameFlight drives the sequence: load the bytes, reset the cursor, read the header,
 * then frame records until the cursor reports the end of the data or FlightAbandoned is thrown.
 * OpenDataFile keeps the file and the decoder state between calls, so a second frame() reads on
 * from where the first left the file. recordsOf builds input of an exact size, and recordCountOf
 * predicts how many records it holds.
 */
#include "decoder/flight_framing.h"

#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using torvix::testing::flightHeaderBytes;
using torvix::testing::recordBytes;
using torvix::testing::TestCore;

// Good records of exactly `size` bytes in all: one 6- or 7-byte record (or
// both) to make up the remainder, then 4-byte records.
std::string recordsOf(std::size_t size) {
  // The size must be 0, 4, 6, 7, 8 or at least 10. Other sizes cannot be made of these records,
  // and the unsigned rest would wrap below zero.
  std::string bytes;
  std::size_t rest = size;
  // A remainder of 1 takes both longer records: 32685 leaves 32679 after the 6 bytes, whose
  // remainder is 3, and then 32672 after the 7 bytes, which is 8168 records of 4 bytes.
  if (rest % 4 == 1 || rest % 4 == 2) {
    bytes += recordBytes(0x01, 0x01, 0, {0x00}, {0x00}, {});  // 6 bytes
    rest -= 6;
  }
  if (rest % 4 == 3) {
    bytes += recordBytes(0x01, 0x01, 1, {0x01}, {0x00}, {0x7F});  // 7 bytes
    rest -= 7;
  }
  for (std::size_t i = 0; rest > 0; ++i, rest -= 4)
    bytes += recordBytes(0, 0, static_cast<std::uint8_t>(i), {}, {}, {});
  return bytes;
}

// Mirrors the branches of recordsOf, so the two must change together. For 32685 it gives 2 + 8168
// = 8170.
std::size_t recordCountOf(std::size_t size) {
  std::size_t count = 0;
  std::size_t rest = size;
  if (rest % 4 == 1 || rest % 4 == 2) rest -= 6, ++count;
  if (rest % 4 == 3) rest -= 7, ++count;
  return count + rest / 4;
}

struct FlightOutcome {
  // Stays false when reading the header throws, which tells an abandoned header from one that was
  // read but failed its checksum.
  bool headerRead = false;
  bool headerGood = false;
  // Counts the records whose framing returned, good or bad; one that ends in FlightAbandoned is
  // left out.
  std::size_t records = 0;
  std::size_t goodRecords = 0;
  bool abandoned = false;
};

// The flight loop's use of the framing, without the output.
FlightOutcome frameFlight(CoreState& core, DecoderState& decoder, platform::File& file, std::uint32_t length) {
  FlightOutcome out;
  readFlightData(core.errors, decoder, file, length);
  resetCursor(decoder);
  try {
    out.headerGood = readFlightHeader(decoder);
    out.headerRead = true;
    while (decoder.cursor.endOfData == EndOfData::None) {
      const bool good = frameRecord(decoder);
      ++out.records;
      out.goodRecords += good;
    }
  } catch (const FlightAbandoned&) {
    out.abandoned = true;
  }
  return out;
}

// Members are destroyed in reverse order, so the file goes before the TestCore through which it
// was opened.
struct OpenDataFile {
  TestCore t;
  DecoderState decoder;
  platform::File file;
  explicit OpenDataFile(const std::string& bytes) {
    t.dir.write("F.DAT", bytes);
    EXPECT_EQ(t.core.files.open(file, "F.DAT", platform::OpenMode::Read), ErrorCode::None);
  }
  FlightOutcome frame(std::uint32_t length) { return frameFlight(t.core, decoder, file, length); }
};

TEST(FlightFraming, PieceBoundariesAndTheEndOfTheData) {
  struct Case {
    std::uint32_t length;      // directory length
    std::uint32_t fileBytes;   // bytes of the flight present in the file
    // Bytes really read into each piece, so they add up to fileBytes and not to the directory
    // length: 3 * 32700 + 21900 = 120000.
    std::array<std::uint32_t, 4> pieces;
    bool overrun;
  } cases[] = {
      {32700, 32700, {32700, 0, 0, 0}, false},
      {32701, 32701, {32700, 1, 0, 0}, false},  // a record's checksum byte alone in piece 1
      {110000, 110000, {32700, 32700, 32700, 11900}, false},
      {130799, 130799, {32700, 32700, 32700, 32699}, false},
      {130800, 130800, {32700, 32700, 32700, 32700}, true},
      {130800, 120000, {32700, 32700, 32700, 21900}, false},  // the file ends early
  };
  for (const Case& c : cases) {
    const std::string flight = flightHeaderBytes(7, 0) + recordsOf(c.length - 15);
    ASSERT_EQ(flight.size(), c.length);
    OpenDataFile f(flight.substr(0, c.fileBytes));
    const FlightOutcome out = f.frame(c.length);
    const FlightCursor& cursor = f.decoder.cursor;
    EXPECT_EQ(f.decoder.buffer.pieceLength, c.pieces) << c.length;
    EXPECT_TRUE(out.headerGood) << c.length;
    EXPECT_EQ(cursor.overrun, c.overrun) << c.length;
    EXPECT_EQ(cursor.consumed, c.overrun ? c.length : c.fileBytes) << c.length;
    // Holds across piece boundaries too: a record split between two pieces must still pass its
    // checksum.
    EXPECT_EQ(out.goodRecords, out.records) << c.length;
    if (c.overrun) {
      // Stepping past the full fourth piece loses the record that ends there.
      EXPECT_TRUE(out.abandoned);
      EXPECT_EQ(out.records, recordCountOf(c.length - 15) - 1);
    } else if (c.fileBytes == c.length) {
      EXPECT_FALSE(out.abandoned) << c.length;
      EXPECT_EQ(cursor.endOfData, EndOfData::AtRecordBoundary) << c.length;
      EXPECT_EQ(out.records, recordCountOf(c.length - 15)) << c.length;
    } else {
      // The bytes present stop right after a 4-byte record, (120000 - 15 - 13) / 4 being whole,
      // but only the fact that an end was noticed is required.
      EXPECT_NE(cursor.endOfData, EndOfData::None);
    }
  }
}

TEST(FlightFraming, FlightHeaderFieldsAreBigEndianBitFields) {
  OpenDataFile f(flightHeaderBytes(0x0102, 0x10000001, 0x250F, 0x5A1D, 0x20, 0x0014) +
                 flightHeaderBytes(1, 0, 0x250F, 0x5A1E) + flightHeaderBytes(1, 0, 0x250F, 0x5A1F) +
                 flightHeaderBytes(1, 0, 0x250F, 0x5A1D, 0, 6, 37) + std::string(1, '\0'));
  // Four headers and one more byte. A header that ends exactly where the data ends counts as
  // abandoned, so without the extra byte the fourth read would throw instead of returning false.
  readFlightData(f.t.core.errors, f.decoder, f.file, 15 * 4 + 1);
  resetCursor(f.decoder);
  EXPECT_TRUE(readFlightHeader(f.decoder));
  const FlightHeader& h = f.decoder.flight;
  EXPECT_EQ(h.flightNumber, 258);
  EXPECT_EQ(h.channelFlags, 0x10000001u);
  EXPECT_EQ(h.unitFlags, 0x20);
  EXPECT_EQ(h.interval, 20);
  // 0x250F splits into 7, 4 and 5 bits: year 18, month 8, day 15. 0x5A1D splits into 5, 6 and 5
  // bits: hour 11, minute 16 and 29 two-second steps, so 58.
  EXPECT_EQ((std::array<int, 6>{h.month, h.day, h.year, h.hour, h.minute, h.second}),
            (std::array<int, 6>{8, 15, 18, 11, 16, 58}));
  EXPECT_TRUE(readFlightHeader(f.decoder));
  // The 5-bit seconds field can hold 30 and 31, which come out as 60 and 62 without being clamped.
  EXPECT_EQ(h.second, 60);
  EXPECT_TRUE(readFlightHeader(f.decoder));
  EXPECT_EQ(h.second, 62);
  EXPECT_FALSE(readFlightHeader(f.decoder));
  EXPECT_EQ(h.checksum, 37);
  EXPECT_EQ(h.flightNumber, 1);  // the fields are there even when the checksum fails
}

TEST(FlightFraming, RecordsAreFramedByTheirOwnFlags) {
  const std::string records =
      recordBytes(0x00, 0x00, 3, {}, {}, {}) +                                    // 4 bytes
      recordBytes(0x03, 0x01, 0, {0x81, 0x02}, {0x80, 0x00}, {10, 20, 30}) +      // copy differs
      recordBytes(0x00, 0x00, 0, {}, {}, {}, 0x55) +                              // bad checksum
      recordBytes(0x80, 0x80, 0, {0xFF}, {}, {1, 2, 3, 4, 5, 6, 7, 8}) +          // mask 7, no sign 7
      recordBytes(0x01, 0x01, 0, {0x03}, {0x00}, {1});                            // cut short
  const std::string flight = flightHeaderBytes(1, 0) + records.substr(0, records.size() - 2);
  OpenDataFile f(flight);
  DecoderState& d = f.decoder;
  readFlightData(f.t.core.errors, d, f.file, static_cast<std::uint32_t>(flight.size()));
  resetCursor(d);
  ASSERT_TRUE(readFlightHeader(d));
  const DataRecord& r = d.record;

  ASSERT_TRUE(frameRecord(d));
  EXPECT_EQ(r.repeatCount, 3);
  EXPECT_EQ(r.valueByteCount, 0);
  // 15 header bytes and a 4-byte record: two flag bytes, the repeat count and the checksum.
  EXPECT_EQ(d.cursor.consumed, 19u);

  ASSERT_TRUE(frameRecord(d));
  // The first flags byte, 0x03, decides the layout. Had the copy, 0x01, been followed, only one
  // value mask would have been read. The mismatch does not make the record bad.
  EXPECT_EQ(r.decodeFlagsCopy, 0x01);
  EXPECT_EQ(r.valueMasks, (std::array<std::uint8_t, 8>{0x81, 0x02}));
  EXPECT_EQ(r.signMasks, (std::array<std::uint8_t, 6>{0x80, 0x00}));
  // One value byte for each bit set in the value masks: two in 0x81 and one in 0x02.
  EXPECT_EQ(r.valueByteCount, 3);
  EXPECT_EQ((std::array<int, 3>{r.valueBytes[0], r.valueBytes[1], r.valueBytes[2]}),
            (std::array<int, 3>{10, 20, 30}));

  EXPECT_FALSE(frameRecord(d));
  EXPECT_EQ(r.checksum, 0x55);

  ASSERT_TRUE(frameRecord(d));  // the next record starts right after the bad one
  // Flag bit 7 brings a value mask but no sign mask, since there are only six of those; the eight
  // bits of 0xFF then call for eight value bytes.
  EXPECT_EQ(r.valueMasks[7], 0xFF);
  EXPECT_EQ(r.valueByteCount, 8);
  EXPECT_EQ(r.valueBytes[7], 8);

  // Mask 0x03 calls for two value bytes, but the cut leaves only the flags, the repeat count and
  // the two masks, so the data runs out inside the record.
  EXPECT_THROW(frameRecord(d), FlightAbandoned);
  EXPECT_EQ(d.cursor.endOfData, EndOfData::InsideRecord);
  EXPECT_EQ(d.cursor.consumed, flight.size());
}

TEST(FlightFraming, AFlightWithoutDataOrWithAShortHeaderIsAbandoned) {
  // 15 is a whole header with nothing after it, and it is abandoned just like a missing or partial
  // one.
  for (std::size_t present : {std::size_t{0}, std::size_t{10}, std::size_t{15}}) {
    // A good flight first, so that stale bytes sit in the buffer.
    const std::string first = flightHeaderBytes(1, 0) + recordsOf(8);
    OpenDataFile f(first + flightHeaderBytes(2, 0).substr(0, present));
    FlightOutcome out = f.frame(static_cast<std::uint32_t>(first.size()));
    ASSERT_TRUE(out.headerGood);
    const unsigned char* storage = f.decoder.buffer.bytes.data();
    // The directory claims 100 bytes while only `present` remain. The end must follow from what
    // was read now, or the first flight's header would be found again in the buffer.
    out = f.frame(100);
    EXPECT_TRUE(out.abandoned) << present;
    EXPECT_FALSE(out.headerRead) << present;
    EXPECT_EQ(f.decoder.cursor.endOfData, EndOfData::InsideRecord) << present;
    EXPECT_EQ(f.decoder.cursor.consumed, present) << present;
    EXPECT_EQ(f.decoder.buffer.bytes.data(), storage);  // one buffer for every flight
  }
}

TEST(FlightFraming, TheRestOfAnOversizedFlightIsSkippedInTheFile) {
  const std::uint32_t oversized = kMaxFlightBytes + 2;
  const std::string next = flightHeaderBytes(2, 0) + recordsOf(4);
  OpenDataFile f(flightHeaderBytes(1, 0) + recordsOf(oversized - 15) + next);
  FlightOutcome out = f.frame(oversized);
  EXPECT_TRUE(f.decoder.buffer.oversized);
  EXPECT_TRUE(f.decoder.cursor.overrun);
  // Finds flight 2 only if the load before it moved the file past the 2 bytes that did not fit.
  // The oversized mark must also be cleared by each new load.
  out = f.frame(static_cast<std::uint32_t>(next.size()));
  EXPECT_FALSE(f.decoder.buffer.oversized);
  EXPECT_TRUE(out.headerGood);
  EXPECT_EQ(f.decoder.flight.flightNumber, 2);
  EXPECT_EQ(out.goodRecords, 1u);
  EXPECT_EQ(f.decoder.cursor.endOfData, EndOfData::AtRecordBoundary);
}

}  // namespace
}  // namespace torvix
