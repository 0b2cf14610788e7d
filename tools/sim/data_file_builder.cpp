/*
 * Turns a description of a data file into bytes in two steps: first a layout of text lines and one
 * byte block per flight, then the joining of these pieces. layoutOf makes the lines in a fixed
 * order and gets each flight's bytes through a callable, so the copying and the moving
 * layoutDataFile share it. Line checksums are computed only when lineText writes a line, so a body
 * edited in the layout still gets a matching one. Input that the layout cannot take is reported as
 * EncodeError while the layout is made, before any bytes are joined.
 */
#include "sim/data_file_builder.h"

#include <cctype>

#include "core/big_endian.h"

namespace torvix::sim {
namespace {

std::string hexDigits(std::uint8_t value, bool lowerCase) {
  const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 0x0F]};
}

std::vector<std::uint8_t> flightBytes(const FlightSource& source, bool twin, std::size_t index) {
  if (const Flight* flight = std::get_if<Flight>(&source)) {
    // On a mismatch the flight's table is the opposite of `twin`, which is why the message names
    // the single-engine table when `twin` is true. Flights given as finished bytes are not
    // compared with the model.
    if ((flight->engines == Engines::Twin) != twin) {
      throw EncodeError("flight " + std::to_string(index) + " is described for the " +
                        (twin ? "single-engine" : "twin-engine") +
                        " table, but the model uses the other one");
    }
    try {
      return encodeFlight(*flight).bytes;
    } catch (const EncodeError& e) {
      // The encoder's message knows only the row or record, so the flight's place and number go in
      // front of it.
      throw EncodeError("flight " + std::to_string(index) + " (number " +
                        std::to_string(flight->header.flightNumber) + "), " + e.what());
    }
  }
  return std::get<EncodedFlight>(source).bytes;
}

}  // namespace

std::uint16_t flightNumberOf(const FlightSource& source) {
  if (const Flight* flight = std::get_if<Flight>(&source)) return flight->header.flightNumber;
  const auto& bytes = std::get<EncodedFlight>(source).bytes;
  if (bytes.size() < 2) return 0;
  return readBigEndianWord(bytes, 0);
}

std::uint8_t lineChecksum(std::string_view body) {
  // For the body "L,0" this is 0x4C ^ 0x2C ^ 0x30 = 0x50, so the line reads "$L,0*50".
  std::uint8_t x = 0;
  for (char c : body) x ^= static_cast<std::uint8_t>(c);
  return x;
}

std::string lineText(const TextLine& line) {
  std::string out = line.before;
  out += '$';
  out += line.body;
  out += '*';
  // A given checksumText wins over both checksumXor and lowerCaseHex; it may have any length, so a
  // test can also drop the digits.
  out += line.checksumText ? *line.checksumText
                           : hexDigits(lineChecksum(line.body) ^ line.checksumXor,
                                       line.lowerCaseHex);
  out += line.lineEnd;
  return out;
}

TextLine makeLine(char key, const std::vector<std::string>& fields) {
  TextLine line;
  line.body = std::string(1, key);
  for (const std::string& field : fields) {
    // A comma would split the field in two, a star would end the body early and a line break would
    // end the line.
    if (field.find_first_of(",*\r\n") != std::string::npos) {
      throw EncodeError(std::string("\"") + key + "\" line: field \"" + field +
                        "\" holds a character the line form cannot carry");
    }
    line.body += ',';
    line.body += field;
  }
  return line;
}

TextLine directoryLine(std::uint16_t flightNumber, std::uint32_t words) {
  return makeLine('D', {std::to_string(flightNumber), std::to_string(words)});
}

long numericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 1'000'000'000) break;
  }
  return negative ? -value : value;
}

// Digits end at the first other character, so "760A" counts as twin-engine as well.
bool DataFile::isTwinEngine() const { return numericValue(modelText) == 760; }

namespace {

// The layout of the file, each flight's bytes from `bytesOf`.
template <typename File, typename BytesOf>
DataFileLayout layoutOf(File& file, BytesOf&& bytesOf) {
  auto n = [](unsigned value) { return std::to_string(value); };
  DataFileLayout layout;
  auto& lines = layout.headerLines;
  lines.push_back(makeLine('U', {file.unitId}));
  std::vector<std::string> alarms;
  for (std::uint16_t limit : file.alarmLimits) alarms.push_back(n(limit));
  lines.push_back(makeLine('A', alarms));
  lines.push_back(makeLine('F', {n(file.fuelFlowTenths), n(file.fuelMain), n(file.fuelAux),
                                 n(file.fuelKFactor), n(file.fuelSpare)}));
  lines.push_back(makeLine('T', {n(file.downloadMonth), n(file.downloadDay),
                                 n(file.downloadYear), n(file.downloadHour),
                                 n(file.downloadMinute), n(file.downloadSpare)}));
  lines.push_back(makeLine('C', {file.modelText, file.modelFields[0], file.modelFields[1],
                                 file.modelFields[2], file.versionText}));

  const bool twin = file.isTwinEngine();
  for (std::size_t i = 0; i < file.flights.size(); ++i) {
    // Read before bytesOf runs: the moving caller empties the source, and its number would then
    // read as 0.
    const std::uint16_t number = flightNumberOf(file.flights[i]);
    std::vector<std::uint8_t> bytes = bytesOf(file.flights[i], twin, i);
    // A flight with a header and no records has 15 bytes; it becomes 16 and is listed as 8 words.
    if (bytes.size() % 2 == 1) bytes.push_back(0);  // whole words only
    lines.push_back(directoryLine(number, static_cast<std::uint32_t>(bytes.size() / 2)));
    layout.flightData.push_back(std::move(bytes));
  }
  lines.push_back(makeLine('L', {file.endField}));

  if (file.trailingFuelUnitCode) {
    const int code = *file.trailingFuelUnitCode;
    // "$E,2*", two checksum digits, CR and LF make the 9 bytes; a second digit or a minus sign
    // would lengthen the line.
    if (code < 0 || code > 9) {
      throw EncodeError("trailing line: unit code " + std::to_string(code) +
                        " is not one digit, so the line would not be 9 bytes long");
    }
    layout.trailingLine = makeLine('E', {std::to_string(code)});
  }
  return layout;
}

void appendText(std::vector<std::uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The header lines, in room reserved for the whole file at once: a file of
// the longest flights is large.
std::vector<std::uint8_t> headerBytes(const DataFileLayout& layout) {
  std::size_t size = 0;
  for (const auto& flight : layout.flightData) size += flight.size();
  std::vector<std::uint8_t> out;
  // 64 bytes a line is an estimate, with one line more for the trailing one; longer lines only
  // make the vector grow.
  out.reserve(size + 64 * (layout.headerLines.size() + 1));
  for (const TextLine& line : layout.headerLines) appendText(out, lineText(line));
  return out;
}

}  // namespace

DataFileLayout layoutDataFile(const DataFile& file) {
  return layoutOf(file, [](const FlightSource& source, bool twin, std::size_t index) {
    return flightBytes(source, twin, index);
  });
}

DataFileLayout layoutDataFile(DataFile&& file) {
  // The flights given as bytes move into the layout rather than be copied.
  DataFileLayout layout = layoutOf(file, [](FlightSource& source, bool twin, std::size_t index) {
    // The lambda returns by value, so the vector's storage passes to the layout; a described
    // flight has no bytes yet and is encoded as in the copying form.
    if (auto* encoded = std::get_if<EncodedFlight>(&source)) return std::move(encoded->bytes);
    return flightBytes(source, twin, index);
  });
  // The emptied entries would otherwise still count as flights, of zero bytes each.
  file.flights.clear();
  return layout;
}

std::vector<std::uint8_t> toBytes(const DataFileLayout& layout) {
  std::vector<std::uint8_t> out = headerBytes(layout);
  for (const auto& flight : layout.flightData) out.insert(out.end(), flight.begin(), flight.end());
  if (layout.trailingLine) appendText(out, lineText(*layout.trailingLine));
  return out;
}

std::vector<std::uint8_t> toBytes(DataFileLayout&& layout) {
  std::vector<std::uint8_t> out = headerBytes(layout);
  for (auto& flight : layout.flightData) {
    out.insert(out.end(), flight.begin(), flight.end());
    // clear() would keep the capacity; swapping with an empty vector gives the memory back at
    // once.
    std::vector<std::uint8_t>().swap(flight);  // each flight's room goes once it is written out
  }
  if (layout.trailingLine) appendText(out, lineText(*layout.trailingLine));
  return out;
}

std::vector<std::uint8_t> buildDataFile(const DataFile& file) {
  // The layout is a temporary, so the toBytes that frees flights as it goes is chosen, while the
  // caller's file stays whole.
  return toBytes(layoutDataFile(file));
}

std::size_t lineIndex(const DataFileLayout& layout, char key, std::size_t n) {
  for (std::size_t i = 0; i < layout.headerLines.size(); ++i) {
    const std::string& body = layout.headerLines[i].body;
    // n counts down only on lines with the right key: for 'D' and n = 1 the first D line lowers it
    // to 0 and the second is returned.
    if (!body.empty() && body[0] == key && n-- == 0) return i;
  }
  throw EncodeError(std::string("no such \"") + key + "\" line in the layout");
}

}  // namespace torvix::sim
