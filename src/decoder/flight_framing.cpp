#include "decoder/flight_framing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/big_endian.h"
#include "core/file_ops.h"

namespace torvix {

namespace {

constexpr int kFlightHeaderBytes = 15;

std::uint32_t plannedPieceLength(std::uint32_t length, int piece) {
  const std::uint32_t start = kPieceSize * static_cast<std::uint32_t>(piece);
  if (length <= start) return 0;
  return std::min(length - start, kPieceSize);
}

// The cursor has just stepped past the last byte of its piece.
void leavePiece(DecoderState& d, RecordMayEnd recordMayEnd) {
  FlightCursor& c = d.cursor;
  // Only a full fourth piece can be overrun; a shorter one simply ends the data.
  const bool leftFullFourthPiece = c.piece == kPieceCount - 1 && d.buffer.pieceLength[c.piece] == kPieceSize;
  c.position = 0;
  ++c.piece;
  if (leftFullFourthPiece) {
    c.overrun = true;
    throw FlightAbandoned{};
  }
  if (c.piece < kPieceCount && d.buffer.pieceLength[c.piece] != 0) return;
  if (recordMayEnd == RecordMayEnd::Yes) {
    c.endOfData = EndOfData::AtRecordBoundary;
    return;
  }
  c.endOfData = EndOfData::InsideRecord;
  throw FlightAbandoned{};
}

inline std::uint8_t byteUnderCursor(const DecoderState& d) {
  return d.buffer.bytes[static_cast<std::size_t>(d.cursor.piece) * kPieceSize + d.cursor.position];
}

inline void step(DecoderState& d, RecordMayEnd recordMayEnd) {
  FlightCursor& c = d.cursor;
  c.checksum ^= byteUnderCursor(d);
  c.endOfData = EndOfData::None;
  c.overrun = false;
  ++c.consumed;
  ++c.position;
  if (c.position == d.buffer.pieceLength[c.piece]) leavePiece(d, recordMayEnd);
}

// Reads the current byte and steps over it (a record may not end here).
inline std::uint8_t take(DecoderState& d) {
  const std::uint8_t byte = byteUnderCursor(d);
  step(d, RecordMayEnd::No);
  return byte;
}

// Header and record framing start only where a byte was actually read from
// the file; a flight whose data are missing is abandoned instead.
void requireData(DecoderState& d) {
  const FlightCursor& c = d.cursor;
  if (c.piece < kPieceCount && c.position < d.buffer.pieceLength[c.piece]) return;
  d.cursor.endOfData = EndOfData::InsideRecord;
  throw FlightAbandoned{};
}

std::uint16_t word(const std::array<std::uint8_t, kFlightHeaderBytes>& b, std::size_t offset) {
  return readBigEndianWord(b, offset);
}

}  // namespace

void startFlightBuffer(FlightBuffer& buffer, std::uint32_t length) {
  if (buffer.bytes.size() != kMaxFlightBytes) buffer.bytes.assign(kMaxFlightBytes, 0);
  buffer.flightLength = length;
  buffer.oversized = length > kMaxFlightBytes;
  buffer.cutByEndOfFile = false;
}

int readFlightPiecesUnreported(FlightBuffer& buffer, platform::File& file, int firstPiece, ErrorCode& failure) {
  for (int k = firstPiece; k < kPieceCount; ++k) {
    const std::uint32_t planned = plannedPieceLength(buffer.flightLength, k);
    std::size_t got = 0;
    if (planned != 0) {
      failure = file.read(buffer.bytes.data() + k * kPieceSize, planned, got);
      if (failure != ErrorCode::None) return k;
    }
    buffer.pieceLength[k] = static_cast<std::uint32_t>(got);
    if (got < planned) buffer.cutByEndOfFile = true;
  }
  return kPieceCount;
}

namespace {

// When the handler lets a read failure pass, the piece holds nothing and
// the reading goes on with the next one.
void reportFailedPiece(ErrorHandlerState& errors, FlightBuffer& buffer, int piece, ErrorCode failure) {
  reportFailure(errors, failure, ErrorLocation::ReadFlightPiece);
  buffer.pieceLength[piece] = 0;
  buffer.cutByEndOfFile = true;
}

// The pieces from `firstPiece` on, each failure reported; then the rest of
// a flight longer than the buffer is skipped.
void readFlightPieces(ErrorHandlerState& errors, FlightBuffer& buffer, platform::File& file, int firstPiece) {
  for (int k = firstPiece; k < kPieceCount;) {
    ErrorCode failure = ErrorCode::None;
    const int failed = readFlightPiecesUnreported(buffer, file, k, failure);
    if (failed == kPieceCount) break;
    reportFailedPiece(errors, buffer, failed, failure);
    k = failed + 1;
  }
  if (buffer.oversized) {
    const std::uint64_t here = filePosition(errors, file, ErrorLocation::TellOversizedFlight);
    seekFile(errors, file, here + (buffer.flightLength - kMaxFlightBytes), ErrorLocation::SkipOversizedFlight);
  }
}

}  // namespace

void readFlightData(ErrorHandlerState& errors, DecoderState& decoder, platform::File& file, std::uint32_t length) {
  startFlightBuffer(decoder.buffer, length);
  readFlightPieces(errors, decoder.buffer, file, 0);
}

void finishFlightRead(ErrorHandlerState& errors, FlightBuffer& buffer, platform::File& file, int failedPiece,
                      ErrorCode failure) {
  if (failedPiece >= kPieceCount) return;
  reportFailedPiece(errors, buffer, failedPiece, failure);
  readFlightPieces(errors, buffer, file, failedPiece + 1);
}

void resetCursor(DecoderState& decoder) { decoder.cursor = FlightCursor{}; }

void advance(DecoderState& decoder, RecordMayEnd recordMayEnd) { step(decoder, recordMayEnd); }

void endFlightAtRecordBoundary(FlightCursor& cursor, std::uint32_t rowsNotHandedOn) {
  cursor.endOfData = EndOfData::AtRecordBoundary;
  cursor.endedByConsumer = true;
  cursor.rowsCut += rowsNotHandedOn;
}

bool readFlightHeader(DecoderState& d) {
  requireData(d);
  d.cursor.checksum = 0;
  std::array<std::uint8_t, kFlightHeaderBytes> b{};
  for (std::uint8_t& byte : b) byte = take(d);

  FlightHeader h;
  h.flightNumber = word(b, 0);
  h.channelFlags = static_cast<std::uint32_t>(word(b, 2)) | (static_cast<std::uint32_t>(word(b, 4)) << 16);
  h.spare = b[6];
  h.unitFlags = b[7];
  h.interval = word(b, 8);
  const std::uint16_t date = word(b, 10);
  h.day = static_cast<std::uint8_t>(date & 0x1F);
  h.month = static_cast<std::uint8_t>((date >> 5) & 0x0F);
  h.year = static_cast<std::uint8_t>(date >> 9);
  const std::uint16_t time = word(b, 12);
  h.second = static_cast<std::uint8_t>((time & 0x1F) * 2);
  h.minute = static_cast<std::uint8_t>((time >> 5) & 0x3F);
  h.hour = static_cast<std::uint8_t>(time >> 11);
  h.checksumByte = b[14];
  h.checksum = d.cursor.checksum;
  d.flight = h;
  return h.checksum == 0;
}

namespace {

// The longest record: flags, copy, repeats, 8 value masks, 6 sign masks,
// 64 value bytes and the checksum.
constexpr std::uint32_t kLongestRecord = 3 + 8 + 6 + 64 + 1;

// XOR of n bytes, eight at a time: the order of the bytes in a word does not
// matter to a XOR.
std::uint8_t xorOfBytes(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t wide = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    wide ^= word;
  }
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  auto x = static_cast<std::uint8_t>(wide);
  for (; i < n; ++i) x ^= bytes[i];
  return x;
}

// XOR of the n bytes (at most 16) of a record inside its piece, where the
// 16 bytes from its start can all be read: two words, the bytes past the
// record masked off.
std::uint8_t xorOfShortRecord(const std::uint8_t* bytes, std::size_t n) {
  if constexpr (std::endian::native != std::endian::little) return xorOfBytes(bytes, n);
  const auto firstBytes = [](std::size_t count) { return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1; };
  std::uint64_t first, second;
  std::memcpy(&first, bytes, sizeof first);
  std::memcpy(&second, bytes + 8, sizeof second);
  std::uint64_t wide = (first & firstBytes(n)) ^ (n > 8 ? second & firstBytes(n - 8) : 0);
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  return static_cast<std::uint8_t>(wide);
}

// Set bits of a word, by adding neighbouring bit counts (no popcount
// instruction is assumed on the target).
unsigned bitCount(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
}

// The mask bytes the flags announce, in order: one byte for each set flag
// (the first N flags), 0 for the others. Gathered in a word, so the zeros
// cost no separate stores.
template <std::size_t N>
const std::uint8_t* takeMasks(const std::uint8_t* p, std::uint8_t flags, std::array<std::uint8_t, N>& masks) {
  static_assert(N <= 8);
  std::uint64_t word = 0;
  for (unsigned set = flags & ((1u << N) - 1); set != 0; set &= set - 1) {
    word |= std::uint64_t{*p++} << (8 * std::countr_zero(set));
  }
  // Byte i of the masks is bits 8i to 8i + 7 of the word.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(masks.data(), &word, N);
  } else {
    for (std::size_t i = 0; i < N; ++i) masks[i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
  return p;
}

// A record that lies inside the cursor's piece with room to spare, read
// straight from the buffer: no byte of it can reach a piece's end, so the
// per-byte checks of `take` have nothing to find, and the value bytes are
// copied as a whole 64 (those past the record's own are never used).
bool frameRecordInPiece(DecoderState& d) {
  FlightCursor& c = d.cursor;
  DataRecord& r = d.record;
  const std::uint8_t* const start = d.buffer.bytes.data() + static_cast<std::size_t>(c.piece) * kPieceSize + c.position;
  const std::uint8_t* p = start;
  r.decodeFlags = *p++;
  r.decodeFlagsCopy = *p++;
  r.repeatCount = *p++;
  p = takeMasks(p, r.decodeFlags, r.valueMasks);
  p = takeMasks(p, r.decodeFlags, r.signMasks);
  std::uint64_t maskWord;
  std::memcpy(&maskWord, r.valueMasks.data(), sizeof maskWord);
  const unsigned count = bitCount(maskWord);
  r.valueByteCount = static_cast<std::uint8_t>(count);
  std::memcpy(r.valueBytes.data(), p, r.valueBytes.size());
  p += count + 1;  // and the checksum byte
  const auto size = static_cast<std::uint32_t>(p - start);
  const std::uint8_t checksum = size <= 16 ? xorOfShortRecord(start, size) : xorOfBytes(start, size);
  c.checksum = checksum;
  c.endOfData = EndOfData::None;
  c.overrun = false;
  c.consumed += size;
  c.position = static_cast<std::uint16_t>(c.position + size);
  r.checksum = checksum;
  return checksum == 0;
}

}  // namespace

bool frameRecord(DecoderState& d) {
  requireData(d);
  // The whole longest record, and the 64 value bytes read past the masks,
  // lie inside the piece.
  static_assert(3 + 8 + 6 + sizeof(DataRecord::valueBytes) <= kLongestRecord);
  if (d.cursor.position + kLongestRecord < d.buffer.pieceLength[d.cursor.piece]) return frameRecordInPiece(d);
  DataRecord& r = d.record;
  d.cursor.checksum = 0;
  r.decodeFlags = take(d);
  r.decodeFlagsCopy = take(d);
  r.repeatCount = take(d);
  unsigned count = 0;
  for (int i = 0; i < 8; ++i) {
    r.valueMasks[i] = (r.decodeFlags >> i) & 1u ? take(d) : 0;
    count += bitCount(r.valueMasks[i]);
  }
  for (int i = 0; i < 6; ++i) r.signMasks[i] = (r.decodeFlags >> i) & 1u ? take(d) : 0;
  r.valueByteCount = static_cast<std::uint8_t>(count);
  for (unsigned j = 0; j < count; ++j) r.valueBytes[j] = take(d);
  step(d, RecordMayEnd::Yes);  // the checksum byte, where the record may end
  r.checksum = d.cursor.checksum;
  return r.checksum == 0;
}

}  // namespace torvix
