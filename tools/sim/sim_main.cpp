// torvix-sim: builds data files and Palm archives an instrument would send,
// the demo folder, and plays a data file into a serial line.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/flight_limits.h"
#include "decoder/data_file_records.h"
#include "output/flight_consumer.h"
#include "platform/serial_line.h"
#include "sim/data_file_builder.h"
#include "sim/excursion.h"
#include "sim/file_output.h"
#include "sim/palm_archive.h"
#include "sim/progress_note.h"
#include "sim/realistic.h"
#include "sim/serial_playback.h"
#include "sim/story_events.h"
#include "sim/sweeps.h"

namespace {

using namespace torvix::sim;

// The commands and their options; the option list of --help is made from
// the table.
constexpr torvix::Command kCommands[] = {{"dat", false}, {"pdb", false}, {"demo", true}, {"send", true}};
// The commands an option belongs to, separated by a space. dat and pdb share this list because
// parseBuild reads the options of both.
constexpr const char* kBuild = "dat pdb";
// An option of dat, pdb or send also needs its branch in parseBuild or runSend: those chains of
// comparisons have no final else, so a name without a branch would have no effect. The third
// string names the option's value and is empty for a plain switch such as --twin.
constexpr torvix::Option kOptions[] = {
    torvix::optionHeading("Options of every command:"),
    torvix::kHelpOption,
    torvix::kVersionOption,
    torvix::optionHeading("\nOptions of dat and pdb:"),
    {"", "-o", "FILE", "the file to write (its folder must exist)", kBuild},
    {"--seed", "", "N", "series seed (default 1); the same seed gives the same bytes", kBuild},
    {"--flights", "", "K", "number of flights, 0 to 129 (default 3)", kBuild},
    {"--model", "", "M", "model text (default 830, or 760 with --twin)", kBuild},
    {"--twin", "", "", "twin-engine flights (model 760)", kBuild},
    {"--firmware", "", "V", "firmware version text (default 300, twin 140)", kBuild},
    {"--rows", "", "N",
     "rows per flight (default: 300 to 900 from the seed); more than a\n"
     "flight holds is refused with the most it holds",
     kBuild},
    {"--interval", "", "S", "record interval in seconds (default 6)", kBuild},
    {"--engine-celsius", "", "", "engine temperatures and their alarm limits in degrees C", kBuild},
    {"--oat-celsius", "", "", "outside air in degrees C", kBuild},
    {"--cylinders", "", "N",
     "cylinders per engine (single 1 to 9, twin 1 to 6; default: as the\n"
     "aircraft's first flight draws, the same in all its flights)",
     kBuild},
    {"--turbo", "", "", "with a turbocharger (T1, CDT, IAT; default: as the cylinders)", kBuild},
    {"--no-turbo", "", "", "without a turbocharger (default: as the cylinders)", kBuild},
    {"--t2", "", "", "a second turbine inlet temperature (T2); implies --turbo", kBuild},
    {"--noise", "", "PERCENT",
     "the readings' noise as a share of the usual (default 100; less\n"
     "noise changes fewer values a row, so more rows fit a length)",
     kBuild},
    {"--whole-flights", "", "",
     "with --flight-bytes: a whole flight of as many rows as the length\n"
     "holds, rather than the start of a longer flight",
     kBuild},
    {"--prefix-size", "", "N", "pdb only: bytes before the data file (default 78)", "pdb"},
    {"--aircraft", "", "ID",
     "the aircraft number of the \"U\" line: letters, digits and \"-\",\n"
     "at most 16 (default: from the seed)",
     kBuild},
    {"--first-flight", "", "N",
     "numbered flights N, N+1, ... (N from 1; the last at most 65535),\n"
     "flight N dated 3 (N - 1) days after 01/01/10 up to 9999, later ones\n"
     "20 a day, each in its slot of the day; each flight's bytes\n"
     "come from the seed, the aircraft and its number alone, so files of\n"
     "overlapping numbers share the flights' bytes (default: numbers,\n"
     "dates and flights follow each other as the seed draws them)",
     kBuild},
    torvix::optionHeading("Mixture sweeps in each flight's cruise (GPH, F, seconds):"),
    {"--sweeps", "", "N", "lean legs per flight, from 100 F rich of the first peak to 60 F\n"
     "lean of the last (default 0); the flights get the rows they need", kBuild},
    {"--sweep-rate", "", "GPH", "the leaning's pace in GPH a minute (default 1.0)", kBuild},
    {"--sweep-steps", "", "GPH", "leaning in steps of this size with dwells between (default 0: smooth)", kBuild},
    {"--sweep-back", "", "", "each lean leg richened back at the same pace (default: at once)", kBuild},
    {"--sweep-spread", "", "GPH", "first to last peak fuel flow (default 0.6); the others between", kBuild},
    {"--sweep-peaks", "", "LIST", "each cylinder's peak, GPH leaner than the first to peak,\n"
     "comma-separated (e.g. 0,0.3,0.1,0.6,0.2,0.4)", kBuild},
    {"--sweep-noise", "", "F", "the exhaust probes' noise, standard deviation (default 2)", kBuild},
    {"--sweep-drift", "", "F", "a slow drift of each probe, standard deviation (default 0)", kBuild},
    {"--sweep-lag", "", "S", "the probes' mean lag in seconds (default 6)", kBuild},
    {"--sweep-lag-spread", "", "PERCENT", "each probe's lag up to this much off the mean (default 20)", kBuild},
    {"--slow-probe", "", "LABEL", "the exhaust probe LABEL (e.g. E3) three times as slow as the mean", kBuild},
    {"--distractor", "", "KIND", "a leg that is no sweep, after the sweeps (repeatable): power,\n"
     "rich (leaning that stops rich of peak), climb, descent, magneto, fast", kBuild},
    {"--truth", "", "FILE", "write what the legs hold (times, each cylinder's peak, the spread) as JSON;\n"
     "with --story also the phases' starts, the fuel used and the events", kBuild},
    torvix::optionHeading("The flight's story (for the analysis of phases, magneto checks and findings):"),
    {"--story", "", "", "the phases at known times: the outside air cooling steadily in the\n"
     "climb (after a minute at take-off power), level in the cruise, warming in the\n"
     "descent; the heads under 400 F", kBuild},
    {"--event", "", "KIND", "an event in each flight (repeatable; implies --story): magneto\n"
     "(a healthy check), dead-plug, hot-climb, fast-cooling, probe (a drop-out),\n"
     "low-oil (single engine), charging (a failing alternator)", kBuild},
    {"--near-miss", "", "", "each event as its near miss, just on the safe side of its threshold", kBuild},
    torvix::optionHeading(
        "Faults (N counts the file's flights from 0, whatever their numbers; KEY is a header key\n"
        "letter such as U or D):"),
    {"--bad-line-checksum", "", "KEY", "the first KEY line gets a wrong checksum", kBuild},
    {"--lower-case-hex", "", "KEY", "the first KEY line's checksum letters in lower case", kBuild},
    {"--stray-bytes", "", "KEY", "two stray bytes before the first KEY line's \"$\"", kBuild},
    {"--lf-only", "", "", "header lines end with LF alone", kBuild},
    {"--unknown-line", "", "BODY", "an extra line (e.g. \"Z,1,2\") before the \"L\" line", kBuild},
    {"--repeat-line", "", "KEY", "the first KEY line once more before the \"L\" line", kBuild},
    {"--extra-fields", "", "KEY", "three fields past the eighth on the first KEY line", kBuild},
    {"--bad-flight-header", "", "N:XOR", "flight N's header bytes XOR to XOR (1-255)", kBuild},
    {"--bad-record", "", "N:R", "record R of flight N gets a wrong checksum", kBuild},
    {"--cut-flight", "", "N", "flight N ends inside its middle record", kBuild},
    {"--zero-length-entry", "", "N", "a directory entry of length 0 before flight N", kBuild},
    {"--flight-bytes", "", "N:LEN", "flight N is exactly LEN bytes long (LEN even)", kBuild},
    {"--long-listing", "", "N:WORDS", "the directory lists WORDS words for flight N", kBuild},
    {"--row-limit", "", "N", "flight N repeats its last row past 65 000 rows", kBuild},
    {"--no-trailing-line", "", "", "the file ends without its \"$E\" line", kBuild},
    torvix::optionHeading("Excursions (the drifts first, then the pushes in the order given):"),
    {"--push", "", "N:LABEL:VALUE:FROM:ROWS",
     "rows FROM to FROM+ROWS-1 of flight N read VALUE\n"
     "(raw, BAT in tenths; NA for \"not available\") on LABEL",
     kBuild},
    {"--drift", "", "LABEL:RATE[:FROM]",
     "every flight numbered FROM (default 1) or higher reads\n"
     "RATE (raw, e.g. +2 or -3) more on LABEL for each number past\n"
     "FROM: with --first-flight 1 --flights 31 --drift C3:+2, flight\n"
     "31's C3 reads 60 more than without the drift; never below 0 where\n"
     "the channel cannot read less (a pressure, speed, voltage, fuel),\n"
     "nor above 100 for HP",
     kBuild},
    torvix::optionHeading("\nOptions of send:"),
#ifdef _WIN32
    {"--port", "", "COMn", "the serial port to play into (COM1, COM7, ...)", "send"},
#else
    {"--port", "", "DEVICE", "the serial device to play into", "send"},
    {"--pty", "", "", "play into a new pseudo-terminal, its path the first line of stdout", "send"},
#endif
    {"--baud", "", "9600|19200", "line rate (default 19200, as Torvix: about 1920 bytes a second)", "send"},
    {"--pause-after", "", "BYTES:SECONDS", "a silence after that many bytes (repeatable)", "send"},
    {"--final-silence", "", "SECONDS", "silence before the line is let go (default 8)", "send"},
#ifndef _WIN32
    {"--wait-start", "", "SECONDS", "with --pty: wait before playing (default 2)", "send"},
#endif
};
constexpr torvix::CommandLineRules kCommandLine{kOptions, kCommands};

constexpr const char* kUsageHead = R"(Usage:
  torvix-sim dat [options] -o FILE.DAT     build a data file
  torvix-sim pdb [options] -o FILE.PDB     build a Palm archive holding a data file
  torvix-sim demo DIR                      fill DIR with demo data files and an archive
)";
// Windows has no pseudo-terminal: there send plays into a COM port only.
#ifdef _WIN32
constexpr const char* kSendUsage = "  torvix-sim send --port COMn [send options] FILE.DAT\n";
#else
constexpr const char* kSendUsage = "  torvix-sim send (--port DEVICE | --pty) [send options] FILE.DAT\n";
#endif
constexpr const char* kUsageTail = R"(                                           play a data file into a serial line
  torvix-sim --help | --version

)";

// Put together before main runs, from the same table that parses the command line. kProgram takes
// kUsage and must stay below it: objects of one file are initialised in the order they are
// defined.
const std::string kUsage = std::string(kUsageHead) + kSendUsage + kUsageTail + torvix::optionList(kOptions);
const torvix::ProgramText kProgram{"torvix-sim", kUsage};

// Thrown for a command line that cannot be carried out as written. main hands its text to
// usageError, while other exceptions end with status 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the whole text as one decimal number of type T, whose range sets the limits: as a
// uint16_t, 65535 is read and 65536 is refused.
template <typename T>
T parseNumber(std::string_view option, std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" gives 12 without an error;
  // comparing `end` with the end of the text refuses it. An empty text, a leading "+" and a minus
  // sign for an unsigned type fail by the error code.
  if (error != std::errc{} || end != text.data() + text.size()) {
    throw UsageError(std::string(option) + " needs a whole number, got \"" + std::string(text) +
                     "\"");
  }
  return value;
}

// Takes fractions, such as 0.5. Text that stod cannot read throws inside the try; the empty
// handler lets that case reach the same message as a number out of range.
double parseSeconds(std::string_view option, std::string_view text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(std::string(text), &used);
    // `used` is how many characters stod read, so "8s" is refused after the 8. The comparisons
    // also turn away nan and inf, which stod accepts.
    if (used == text.size() && value >= 0 && value < 1e6) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(std::string(option) + " needs a number of seconds, got \"" +
                   std::string(text) + "\"");
}

template <typename A, typename B>
std::pair<A, B> parsePair(std::string_view option, std::string_view text) {
  // The split is at the first colon, so "2:40" gives 2 and 40, while "2:4:0" leaves "4:0" for the
  // second number and parseNumber refuses it.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    throw UsageError(std::string(option) + " needs two numbers as A:B, got \"" +
                     std::string(text) + "\"");
  }
  return {parseNumber<A>(option, text.substr(0, colon)),
          parseNumber<B>(option, text.substr(colon + 1))};
}

char parseKey(std::string_view option, std::string_view text) {
  if (text.size() != 1) {
    throw UsageError(std::string(option) + " needs one key letter, got \"" + std::string(text) +
                     "\"");
  }
  return text[0];
}

// The faults asked for, in the order given. The vectors of pairs begin with the flight's index in
// the file, which parseBuild checks before a flight is made. finishedFlight makes the faults
// inside a flight, buildFile those in the header lines, the directory and the end of the file.
struct Faults {
  std::vector<char> badLineChecksum, lowerCaseHex, strayBytes, repeatLine, extraFields;
  std::vector<std::string> unknownLines;
  bool lfOnly = false;
  std::vector<std::pair<std::size_t, unsigned>> badFlightHeader;
  std::vector<std::pair<std::size_t, std::size_t>> badRecord;
  std::vector<std::size_t> cutFlight, zeroLengthEntry, rowLimit;
  std::vector<std::pair<std::size_t, std::size_t>> flightBytes;
  std::vector<std::pair<std::size_t, std::uint32_t>> longListing;
  bool noTrailingLine = false;
};

// Unlike a drift, which adds to the readings, a push replaces them with one value over a run of
// rows.
struct Push {
  std::size_t flight = 0;
  std::string label;
  // Left as constructed for "NA", which is how a reading that is not available is handed to
  // pushChannel.
  Reading value;
  std::size_t firstRow = 0, rows = 0;
};
Push parsePush(std::string_view option, std::string_view text);

// Numbers a channel drifts by, flight number after flight number.
struct Drift {
  std::string label;
  std::int32_t rate = 0;
  // Compared with the number in the flight's header, not with its place in the file, so a drift
  // runs on across files of consecutive numbers.
  unsigned from = 1;
};
Drift parseDrift(std::string_view option, std::string_view text);
std::string parseAircraft(std::string_view option, std::string_view text);

// What a dat or pdb command line comes to. `file` goes to realisticDataFile; the faults, pushes
// and drifts are applied to the flights it hands back; sweeps and story act through the shapers
// that runBuild puts into `file`.
struct BuildCommand {
  RealisticFileOptions file;
  Faults faults;
  std::vector<Push> pushes;
  std::vector<Drift> drifts;
  std::size_t prefixSize = 78;
  std::string output;
  bool wholeFlights = false;
  SweepPlan sweeps;
  StoryPlan story;
  std::string truthFile;
};

double parseAmount(std::string_view option, std::string_view text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(std::string(text), &used);
    if (used == text.size() && value >= 0 && value < 1e4) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(std::string(option) + " needs a number, got \"" + std::string(text) + "\"");
}

std::vector<double> parseAmounts(std::string_view option, std::string_view text) {
  std::vector<double> values;
  // With "0,0.3,0.1" `start` moves from 0 to 2 to 6. After the last comma find gives npos, and
  // substr cuts the oversized length down to the end of the text. An empty part is refused by
  // parseAmount.
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    values.push_back(parseAmount(option, text.substr(start, comma - start)));
    if (comma == std::string_view::npos) return values;
    start = comma + 1;
  }
}

StoryEvent parseStoryEventKind(std::string_view option, std::string_view text) {
  StoryEvent e{};
  // The names in the message are a copy of those parseStoryEvent knows, so a new event has to be
  // added here and in the --event help too.
  if (!parseStoryEvent(std::string(text), e)) {
    throw UsageError(std::string(option) +
                     " takes magneto, dead-plug, hot-climb, fast-cooling, probe, low-oil or charging, not \"" +
                     std::string(text) + "\"");
  }
  return e;
}

Distractor parseDistractorKind(std::string_view option, std::string_view text) {
  Distractor d{};
  if (!parseDistractor(std::string(text), d)) {
    throw UsageError(std::string(option) + " takes power, rich, climb, descent, magneto or fast, not \"" +
                     std::string(text) + "\"");
  }
  return d;
}

// The sweeps' figures in their ranges, and flights long enough for them.
void checkSweeps(BuildCommand& c) {
  SweepPlan& p = c.sweeps;
  if (p.sweeps < 0 || p.sweeps > 20) throw UsageError("--sweeps takes 0 to 20");
  if (p.gphPerMinute < 0.05 || p.gphPerMinute > 60) throw UsageError("--sweep-rate takes 0.05 to 60 GPH a minute");
  if (p.lagSeconds < 0.5) throw UsageError("--sweep-lag takes at least 0.5 seconds");
  if (p.lagSpreadPercent < 0 || p.lagSpreadPercent > 90) throw UsageError("--sweep-lag-spread takes 0 to 90");
  if (!p.any() || c.file.rows != 0) return;
  // The cruise is 55 % of the rows between start and shut-down.
  const double cruiseRows = cruiseSecondsFor(p) / c.file.interval;
  // 3600 s of cruise at 6 s a row is 600 rows; 600 / 0.55 is 1090, and the 40 added give 1130.
  c.file.rows = static_cast<std::size_t>(cruiseRows / 0.55) + 40;
}

// The options in the order given: a fault or excursion given twice is
// made twice.
void checkSweeps(BuildCommand& c);

// The loop first stores what was given; the checks then run on the whole, since some depend on
// options that may come later on the command line, as a flight's index does on --flights. The
// first problem throws, before a flight is drawn or a file is written.
BuildCommand parseBuild(const torvix::CommandLine& line) {
  BuildCommand c;
  // An empty modelText stands for the default, so this flag tells a --model that contradicts
  // --twin from none given.
  bool modelGiven = false;
  for (const torvix::GivenOption& option : line.options) {
    const std::string_view a = option.name;
    const std::string_view value = option.value;
    if (a == "--seed") c.file.seed = parseNumber<std::uint64_t>(a, value);
    else if (a == "--flights") c.file.flights = parseNumber<std::size_t>(a, value);
    else if (a == "--model") { c.file.modelText = value; modelGiven = true; }
    else if (a == "--twin") c.file.twin = true;
    else if (a == "--firmware") c.file.versionText = value;
    else if (a == "--rows") c.file.rows = parseNumber<std::size_t>(a, value);
    else if (a == "--interval") c.file.interval = parseNumber<std::uint16_t>(a, value);
    else if (a == "--engine-celsius") c.file.engineFahrenheit = false;
    else if (a == "--oat-celsius") c.file.oatFahrenheit = false;
    else if (a == "--cylinders") c.file.cylinders = parseNumber<int>(a, value);
    else if (a == "--turbo") c.file.turbo = true;
    else if (a == "--no-turbo") c.file.turbo = false;
    else if (a == "--t2") c.file.secondTurbine = true;
    else if (a == "--noise") c.file.noisePercent = parseNumber<int>(a, value);
    else if (a == "--whole-flights") c.wholeFlights = true;
    else if (a == "--aircraft") c.file.aircraft = parseAircraft(a, value);
    else if (a == "--first-flight") c.file.firstFlight = parseNumber<std::uint16_t>(a, value);
    else if (a == "--prefix-size") c.prefixSize = parseNumber<std::size_t>(a, value);
    else if (a == "-o") c.output = value;
    else if (a == "--bad-line-checksum") c.faults.badLineChecksum.push_back(parseKey(a, value));
    else if (a == "--lower-case-hex") c.faults.lowerCaseHex.push_back(parseKey(a, value));
    else if (a == "--stray-bytes") c.faults.strayBytes.push_back(parseKey(a, value));
    else if (a == "--lf-only") c.faults.lfOnly = true;
    else if (a == "--unknown-line") c.faults.unknownLines.emplace_back(value);
    else if (a == "--repeat-line") c.faults.repeatLine.push_back(parseKey(a, value));
    else if (a == "--extra-fields") c.faults.extraFields.push_back(parseKey(a, value));
    else if (a == "--bad-flight-header") c.faults.badFlightHeader.push_back(parsePair<std::size_t, unsigned>(a, value));
    else if (a == "--bad-record") c.faults.badRecord.push_back(parsePair<std::size_t, std::size_t>(a, value));
    else if (a == "--cut-flight") c.faults.cutFlight.push_back(parseNumber<std::size_t>(a, value));
    else if (a == "--zero-length-entry") c.faults.zeroLengthEntry.push_back(parseNumber<std::size_t>(a, value));
    else if (a == "--flight-bytes") c.faults.flightBytes.push_back(parsePair<std::size_t, std::size_t>(a, value));
    else if (a == "--long-listing") c.faults.longListing.push_back(parsePair<std::size_t, std::uint32_t>(a, value));
    else if (a == "--row-limit") c.faults.rowLimit.push_back(parseNumber<std::size_t>(a, value));
    else if (a == "--no-trailing-line") c.faults.noTrailingLine = true;
    else if (a == "--push") c.pushes.push_back(parsePush(a, value));
    else if (a == "--sweeps") c.sweeps.sweeps = parseNumber<int>(a, value);
    else if (a == "--sweep-rate") c.sweeps.gphPerMinute = parseAmount(a, value);
    else if (a == "--sweep-steps") c.sweeps.stepGph = parseAmount(a, value);
    else if (a == "--sweep-back") c.sweeps.richenBack = true;
    else if (a == "--sweep-spread") c.sweeps.spreadGph = parseAmount(a, value);
    else if (a == "--sweep-peaks") c.sweeps.peaks = parseAmounts(a, value);
    else if (a == "--sweep-noise") c.sweeps.noiseF = parseAmount(a, value);
    else if (a == "--sweep-drift") c.sweeps.driftF = parseAmount(a, value);
    else if (a == "--sweep-lag") c.sweeps.lagSeconds = parseAmount(a, value);
    else if (a == "--sweep-lag-spread") c.sweeps.lagSpreadPercent = parseNumber<int>(a, value);
    else if (a == "--slow-probe") c.sweeps.slowProbe = value;
    else if (a == "--distractor") c.sweeps.distractors.push_back(parseDistractorKind(a, value));
    else if (a == "--truth") c.truthFile = value;
    else if (a == "--story") c.story.on = true;
    else if (a == "--event") c.story.events.push_back(parseStoryEventKind(a, value)), c.story.on = true;
    else if (a == "--near-miss") c.story.nearMiss = true;
    else if (a == "--drift") c.drifts.push_back(parseDrift(a, value));
  }
  if (c.output.empty()) throw UsageError("-o FILE is missing");
  // A bare file name has an empty parent path and means the current folder, so there is no folder
  // to check. Finding a missing folder here spares the making of the flights.
  if (const std::string folder = std::filesystem::path(c.output).parent_path().string(); !folder.empty()) {
    if (std::optional<std::string> problem = torvix::outputFolderProblem(folder)) throw UsageError(*problem);
  }
  if (c.file.flights > static_cast<std::size_t>(torvix::kMaxFlights)) {
    throw UsageError("--flights takes 0 to " + std::to_string(torvix::kMaxFlights));
  }
  // checkSweeps divides by the interval below, so 0 has to be refused before it.
  if (c.file.interval == 0) throw UsageError("--interval must be at least 1");
  // Refused before any flight is drawn: no flight keeps more rows.
  if (c.file.rows > torvix::kMaxFlightRows) {
    throw UsageError("--rows " + std::to_string(c.file.rows) + ": a flight keeps at most " +
                     std::to_string(torvix::kMaxFlightRows) + " rows (--row-limit N makes flight N longer)");
  }
  // The last number is firstFlight + flights - 1 and may be 65535: from 65535, 1 flight gives the
  // sum 65536 and passes, 2 give 65537 and are refused. The sum is made in size_t, so it does not
  // wrap at 16 bits.
  if (c.file.firstFlight &&
      (*c.file.firstFlight == 0 || *c.file.firstFlight + c.file.flights > kLastNumberedFlight + 1)) {
    throw UsageError("--first-flight: flights are numbered 1 to " + std::to_string(kLastNumberedFlight));
  }
  if (c.file.twin && modelGiven && numericValue(c.file.modelText) != 760) {
    throw UsageError("--twin needs model 760, not " + c.file.modelText);
  }
  // Model 760 alone is enough to ask for a twin. This has to come before the cylinder limit, which
  // is 6 on a twin and 9 otherwise.
  if (!c.file.twin && numericValue(c.file.modelText) == 760) c.file.twin = true;
  const int mostCylinders = c.file.twin ? 6 : 9;
  if (c.file.cylinders < 0 || c.file.cylinders > mostCylinders) {
    throw UsageError("--cylinders takes 1 to " + std::to_string(mostCylinders) + (c.file.twin ? " on a twin" : ""));
  }
  if (c.file.noisePercent < 0 || c.file.noisePercent > 1000) throw UsageError("--noise takes 0 to 1000");
  if (c.file.secondTurbine) {
    // `turbo` is optional: an empty one is not equal to false, so only an explicit --no-turbo is
    // refused here, and the next line then settles the choice for a turbocharger.
    if (c.file.turbo == false) throw UsageError("--t2 needs a turbocharger, not --no-turbo");
    c.file.turbo = true;
  }
  // With 3 flights the indices 0 to 2 pass; with --flights 0 none does.
  auto checkFlight = [&](std::size_t n, const char* option) {
    if (n >= c.file.flights) {
      throw UsageError(std::string(option) + ": there is no flight " + std::to_string(n) +
                       " (flights count from 0)");
    }
  };
  for (auto& [n, x] : c.faults.badFlightHeader) {
    checkFlight(n, "--bad-flight-header");
    // 0 is the XOR of an undamaged header, so it would be no fault, and finishedFlight keeps the
    // value in one byte, hence the 255.
    if (x == 0 || x > 255) throw UsageError("--bad-flight-header: XOR must be 1 to 255");
  }
  for (auto& p : c.faults.badRecord) checkFlight(p.first, "--bad-record");
  for (auto n : c.faults.cutFlight) checkFlight(n, "--cut-flight");
  for (auto n : c.faults.zeroLengthEntry) checkFlight(n, "--zero-length-entry");
  for (auto n : c.faults.rowLimit) checkFlight(n, "--row-limit");
  for (auto& [n, len] : c.faults.flightBytes) {
    checkFlight(n, "--flight-bytes");
    // The floor of 64 keeps `length - 12` in wholeFlightOfLength from wrapping below 0 and leaves
    // room beyond the 15 bytes that startOfFlightOfLength keeps when no record fits.
    if (len % 2 != 0 || len < 64) throw UsageError("--flight-bytes: LEN must be even and at least 64");
  }
  for (auto& p : c.faults.longListing) checkFlight(p.first, "--long-listing");
  // A flight of a given length is made anew from the seed and its place in the file.
  if (!c.faults.flightBytes.empty() && (c.file.firstFlight || !c.drifts.empty())) {
    // flightOfLength seeds from the series seed and the index, whereas numbered flights depend on
    // their number, and it draws fresh rows that no drift has gone through.
    throw UsageError("--flight-bytes makes its flights anew, without --first-flight or --drift");
  }
  for (auto& p : c.pushes) checkFlight(p.flight, "--push");
  checkSweeps(c);
  return c;
}

// Splits at each colon and keeps empty parts, so "E3::5" gives three and an empty text gives one.
// The parts are views into `text` and hold only as long as its characters do.
std::vector<std::string_view> colonFields(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) return parts;
    start = colon + 1;
  }
}

// N:LABEL:VALUE:FROM:ROWS
Push parsePush(std::string_view option, std::string_view text) {
  const std::vector<std::string_view> parts = colonFields(text);
  // The count has to be settled first, since the lines below index the parts without looking.
  if (parts.size() != 5 || parts[1].empty()) {
    throw UsageError(std::string(option) + " needs N:LABEL:VALUE:FROM:ROWS, got \"" + std::string(text) + "\"");
  }
  Push p;
  p.flight = parseNumber<std::size_t>(option, parts[0]);
  p.label = parts[1];
  if (parts[2] != "NA") p.value = parseNumber<std::int32_t>(option, parts[2]);
  p.firstRow = parseNumber<std::size_t>(option, parts[3]);
  p.rows = parseNumber<std::size_t>(option, parts[4]);
  return p;
}

// LABEL:RATE[:FROM], RATE with or without its "+".
Drift parseDrift(std::string_view option, std::string_view text) {
  const std::vector<std::string_view> parts = colonFields(text);
  if (parts.size() < 2 || parts.size() > 3 || parts[0].empty()) {
    throw UsageError(std::string(option) + " needs LABEL:RATE[:FROM], got \"" + std::string(text) + "\"");
  }
  Drift d;
  d.label = parts[0];
  std::string_view rate = parts[1];
  // from_chars takes a minus sign but no plus, so the plus is dropped first: "+2" and "2" both
  // give 2.
  if (rate.starts_with('+')) rate.remove_prefix(1);
  d.rate = parseNumber<std::int32_t>(option, rate);
  // The limit keeps applyDrift's product within 32 bits: 1000 times the highest flight number,
  // 65535, is 65,535,000.
  if (d.rate < -1000 || d.rate > 1000) throw UsageError(std::string(option) + ": RATE takes -1000 to +1000");
  if (parts.size() == 3) d.from = parseNumber<unsigned>(option, parts[2]);
  return d;
}

// An aircraft number as registrations are written, so that it fits the
// "U" line and every output that shows it.
std::string parseAircraft(std::string_view option, std::string_view text) {
  // isalnum is undefined for negative values other than EOF, which a plain char can hold for bytes
  // above 127, hence the cast.
  const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '-';
  });
  // all_of is true for an empty text, so emptiness needs its own test.
  if (text.empty() || text.size() > 16 || !plain) {
    throw UsageError(std::string(option) + " takes 1 to 16 letters, digits and \"-\", got \"" +
                     std::string(text) + "\"");
  }
  return std::string(text);
}

// Flight-number based, so that files of overlapping numbers agree. A flight
// before FROM is shifted by 0, which still finds a label it does not record.
void applyDrift(Flight& flight, const Drift& d) {
  const unsigned number = flight.header.flightNumber;
  // The comparison comes first because number - d.from is unsigned and would wrap for a flight
  // before FROM. With FROM 1 and +2, flight 31 gets 2 * 30 = 60 and flight 1 gets 0.
  const std::int32_t amount = number < d.from ? 0 : d.rate * static_cast<std::int32_t>(number - d.from);
  try {
    shiftChannel(flight, d.label, amount);
  } catch (const EncodeError& e) {
    throw EncodeError("--drift: flight " + std::to_string(number) + ": " + e.what());
  }
}

// A whole flight (start to shut-down) with as many rows as `length` bytes
// hold, filled up to exactly that length. The encoded size grows about
// linearly with the rows, so a few proportional guesses find the count.
EncodedFlight wholeFlightOfLength(RealisticOptions o, const Flight& described, std::size_t length) {
  constexpr std::size_t kMostRows = torvix::kMaxFlightRows;
  const std::size_t room = length - 12;     // the filling records need a few bytes
  auto encodeWith = [&](std::size_t rows) {
    o.rows = rows;
    // The header's XOR is passed on so that a --bad-flight-header for this flight survives the new
    // making.
    return encodedRealisticFlight(o, described.header.checksum);
  };
  // The first guess takes about 10 bytes a row: for 4000 bytes, 4000 / 10 + 16 = 416 rows.
  std::size_t rows = std::min(kMostRows, length / 10 + 16);
  EncodedFlight encoded = encodeWith(rows);
  for (int guess = 0; guess < 4 && encoded.bytes.size() != room; ++guess) {
    // If 416 rows took 5200 bytes for a room of 3988, the next guess is 416 * 3988 / 5200 = 319.
    // The lower bound of 1 matters, as 0 rows would mean a count chosen by the seed.
    const std::size_t next = std::clamp<std::size_t>(rows * room / encoded.bytes.size(), 1, kMostRows);
    if (next == rows) break;
    rows = next;
    encoded = encodeWith(rows);
  }
  // The guesses may stop above the room, and filling can only add bytes, so rows come off here, a
  // two-hundredth at a time and at least one: 400 becomes 398. The count does not fall below 1.
  while (encoded.bytes.size() > room && rows > 1) {
    rows -= std::max<std::size_t>(1, rows / 200);
    encoded = encodeWith(rows);
  }
  fillToLength(encoded, length, o.engines);
  return encoded;
}

// The start of a longer flight, trimmed at a record boundary and filled up
// to exactly `length` bytes.
EncodedFlight startOfFlightOfLength(RealisticOptions o, const Flight& described, std::size_t length) {
  // A guess at about 10 bytes a row. A flight that comes out shorter is drawn again with twice the
  // rows until it has at least `length` bytes to cut from.
  o.rows = length / 10 + 16;
  EncodedFlight encoded = encodedRealisticFlight(o, described.header.checksum);
  while (encoded.bytes.size() < length) {
    o.rows *= 2;
    encoded = encodedRealisticFlight(o, described.header.checksum);
  }
  // Counts the leading records that end at least 12 bytes before `length`, which leaves room for
  // filling. For 1000 bytes, a record of 18 bytes at 970 ends at 988 and stays; one of 20 bytes
  // would be dropped.
  std::size_t keep = 0;
  while (keep < encoded.records.size() &&
         encoded.records[keep].offset + encoded.records[keep].size + 12 <= length) {
    ++keep;
  }
  // The bytes, the record list and the row count are cut to the same records, so that fillToLength
  // starts from figures that agree. With no record kept, 15 bytes remain.
  encoded.bytes.resize(keep == 0 ? 15 : encoded.records[keep - 1].offset +
                                            encoded.records[keep - 1].size);
  encoded.records.resize(keep);
  // Rows are not one per record: a record that starts at row 120 and stands for 3 rows brings the
  // count to 123. The test for 0 keeps back() off an empty vector.
  encoded.rowCount =
      keep == 0 ? 0 : encoded.records.back().firstRow + encoded.records.back().rowCount;
  fillToLength(encoded, length, o.engines);
  return encoded;
}

// Flight n of the file again, of the aircraft's engine (`made`), long enough
// to be trimmed at a record boundary and filled up to exactly `length` bytes.
EncodedFlight flightOfLength(const BuildCommand& c, std::size_t n, const RealisticOptions& made,
                             const Flight& described, std::size_t length) {
  RealisticOptions o;
  // With --seed 1, flight 2 uses 1000003 + 2 = 1000005. The arithmetic is unsigned, so a large
  // seed wraps in a defined way and still gives the same flight again.
  o.seed = c.file.seed * 1000003u + n;
  o.engines = described.engines;
  o.flightNumber = described.header.flightNumber;
  o.interval = c.file.interval;
  o.engineFahrenheit = c.file.engineFahrenheit;
  o.oatFahrenheit = c.file.oatFahrenheit;
  // The engine is the one the file's flights share; leaving these unset would let this seed draw
  // another one.
  o.cylinders = made.cylinders;
  o.turbo = made.turbo;
  o.secondTurbine = c.file.secondTurbine;
  o.noisePercent = c.file.noisePercent;
  o.month = described.header.month;
  o.day = described.header.day;
  o.year = described.header.year;
  o.hour = described.header.hour;
  o.minute = described.header.minute;
  o.second = described.header.second;
  EncodedFlight encoded = c.wholeFlights ? wholeFlightOfLength(o, described, length)
                                         : startOfFlightOfLength(o, described, length);
  // The new flight was encoded without these faults, so the records named by --bad-record are
  // damaged here, in the lowest bit of their last byte. Their index is checked now because the
  // number of records is known only after encoding.
  for (std::size_t r : described.badRecordChecksums) {
    if (r >= encoded.records.size()) throw EncodeError("flight " + std::to_string(n) + " has no record " + std::to_string(r));
    const RecordSpan& span = encoded.records[r];
    encoded.bytes[span.offset + span.size - 1] ^= 0x01;
  }
  return encoded;
}

// The most bytes a flight holds whole: the decoder's buffer holds
// kMaxFlightBytes, and a record that reaches its end is lost.
constexpr std::size_t kMostFlightBytes = torvix::kMaxFlightBytes - 2;

bool listed(const std::vector<std::size_t>& flights, std::size_t n) {
  return std::find(flights.begin(), flights.end(), n) != flights.end();
}

// The most rows a flight of `made` holds whole, fewer than `rows`: the
// encoded length grows with the rows, so halving the range finds it.
std::size_t mostRowsHeld(RealisticOptions made, std::size_t rows) {
  // `held` rows fit and `over` rows do not; 1 row is taken to fit without a try. For rows = 1000
  // the first try is 1 + 999 / 2 = 500. `rows` must be at least 1, since with 0 the unsigned
  // difference would wrap.
  std::size_t held = 1, over = std::min<std::size_t>(rows, torvix::kMaxFlightRows + 1);
  while (over - held > 1) {
    made.rows = held + (over - held) / 2;
    (encodedRealisticFlight(made).bytes.size() <= kMostFlightBytes ? held : over) = made.rows;
  }
  return held;
}

// A --rows whose flight takes more bytes than a flight holds is refused
// with the most rows this flight holds (--flight-bytes and --row-limit make
// such a flight on purpose).
void checkFlightHoldsTheRows(const BuildCommand& c, std::size_t n, const RealisticOptions& made,
                             const EncodedFlight& encoded) {
  // A count that checkSweeps worked out lies in the same field as --rows and is therefore checked
  // here too.
  if (c.file.rows == 0) return;  // the seed's 300 to 900 rows always fit
  if (encoded.bytes.size() <= kMostFlightBytes) return;
  const std::string cut = " (--flight-bytes or --row-limit cut a flight on purpose)";
  throw UsageError("--rows " + std::to_string(c.file.rows) + ": flight " + std::to_string(n) + " would take " + std::to_string(encoded.bytes.size()) +
                   " bytes, more than the " + std::to_string(kMostFlightBytes) +
                   " a flight holds; with these options it holds at most " +
                   std::to_string(mostRowsHeld(made, c.file.rows)) + " rows" + cut);
}

// Names the flight both by its index, which the fault options use, and by its header number, which
// --drift uses.
EncodedFlight encodedFlight(const Flight& flight, std::size_t n) {
  try {
    return encodeFlight(flight);
  } catch (const EncodeError& e) {
    throw EncodeError("flight " + std::to_string(n) + " (number " + std::to_string(flight.header.flightNumber) +
                      "), " + e.what());
  }
}

// Flight n as the file holds it: its faults and excursions made, then
// encoded; only its bytes stay.
FlightSource finishedFlight(const BuildCommand& c, std::size_t n, const RealisticOptions& made, Flight flight) {
  const Faults& f = c.faults;
  for (auto& [m, x] : f.badFlightHeader) {
    if (m == n) flight.header.checksum = static_cast<std::uint8_t>(x);
  }
  for (auto& [m, r] : f.badRecord) {
    if (m == n) flight.badRecordChecksums.push_back(r);
  }
  // Drifts come before pushes because a push sets a value outright: pushed rows read VALUE, with
  // no drift added to it.
  for (const Drift& d : c.drifts) applyDrift(flight, d);
  for (const Push& p : c.pushes) {
    if (p.flight == n) pushChannel(flight, p.label, p.value, p.firstRow, p.rows);
  }
  const bool rowLimit = listed(f.rowLimit, n);
  // This goes 10 rows past 65,000. A flight already that long is left alone, as resize would
  // otherwise shorten it.
  if (rowLimit && flight.rows.size() < 65010) flight.rows.resize(65010);  // empty rows repeat the last
  std::optional<std::size_t> length;
  for (auto& [m, len] : f.flightBytes) {
    if (m == n) length = len;
  }
  EncodedFlight encoded = length ? flightOfLength(c, n, made, flight, *length) : encodedFlight(flight, n);
  // A flight with a length of its own or past the row limit is meant to be out of the ordinary, so
  // it is not held to kMostFlightBytes.
  if (!length && !rowLimit) checkFlightHoldsTheRows(c, n, made, encoded);
  // Of 101 records, the one at index 50 is cut. The record list is still needed here, so it is
  // released only afterwards.
  if (listed(f.cutFlight, n)) cutInsideRecord(encoded, encoded.records.size() / 2);
  // Only the bytes go into the file, in no more room than they take.
  std::vector<RecordSpan>().swap(encoded.records);
  // The swap above gives the list's memory back, where clear() would keep its capacity;
  // shrink_to_fit asks for the same with the bytes. The flights are held until the file is built,
  // so the slack would add up.
  encoded.bytes.shrink_to_fit();
  return encoded;
}

// Works in three stages: the flights, one at a time through the callback; the layout made from
// them; then edits to its header lines. The order of the edits matters, because insertions move
// the lines after them.
std::vector<std::uint8_t> buildFile(const BuildCommand& c) {
  ProgressNote progress(std::cerr, c.file.flights);
  DataFile file = realisticDataFile(c.file, [&](std::size_t n, const RealisticOptions& made, Flight flight) {
    FlightSource finished = finishedFlight(c, n, made, std::move(flight));
    progress.flightMade(n + 1);
    return finished;
  });
  progress.done();
  const Faults& f = c.faults;
  if (f.noTrailingLine) file.trailingFuelUnitCode.reset();

  std::vector<std::uint16_t> numbers;
  // layoutDataFile takes the file over below, so the numbers the directory lines need are copied
  // first.
  for (const FlightSource& flight : file.flights) numbers.push_back(flightNumberOf(flight));
  DataFileLayout layout = layoutDataFile(std::move(file));
  auto& lines = layout.headerLines;
  // The directory starts on the line after the "C" line, one line per flight in file order: with
  // "C" at index 7, flight 2 is at 7 + 1 + 2 = 10.
  const std::size_t firstDirectoryLine = lineIndex(layout, 'C') + 1;
  // Only the line's text is replaced; the flight's bytes stay as they are. This runs before the
  // zero-length entries go in, while firstDirectoryLine + n still points at flight n.
  for (auto& [n, words] : f.longListing) lines[firstDirectoryLine + n].body = directoryLine(numbers[n], words).body;
  // Zero-length entries go in last to first, so the indices still hold.
  std::vector<std::size_t> zero = f.zeroLengthEntry;
  // Sorting through reverse iterators puts the highest index first. For flights 1 and 3, the entry
  // before 3 goes in first and leaves flight 1 in place; the other way round, flight 3 would have
  // moved down by one.
  std::sort(zero.rbegin(), zero.rend());
  for (std::size_t n : zero) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(firstDirectoryLine + n),
                 directoryLine(0, 0));
  }
  for (char key : f.repeatLine) {
    // Copied because the insertion moves the vector's elements. The "L" line is looked up anew
    // each time, so several repeats stand before it in the order given.
    const TextLine copy = lines[lineIndex(layout, key)];
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lineIndex(layout, 'L')), copy);
  }
  for (const std::string& body : f.unknownLines) {
    TextLine line;
    line.body = body;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lineIndex(layout, 'L')), line);
  }
  // A repeated line was copied above, so a fault here touches one of the two and leaves the other
  // as it was.
  for (char key : f.extraFields) lines[lineIndex(layout, key)].body += ",1,2,3,4,5,6,7,8,9,10,11";
  for (char key : f.badLineChecksum) lines[lineIndex(layout, key)].checksumXor = 0x01;
  for (char key : f.lowerCaseHex) lines[lineIndex(layout, key)].lowerCaseHex = true;
  // The length is given because the first byte is NUL; without it the string would come out empty.
  for (char key : f.strayBytes) lines[lineIndex(layout, key)].before = std::string("\x00\x7F", 2);
  // Comes last so that the lines inserted above end the same way.
  if (f.lfOnly) {
    for (TextLine& line : lines) line.lineEnd = "\n";
  }
  return toBytes(std::move(layout));
}

// resize works both ways: a size below the default cuts the prefix's end, a larger one adds zero
// bytes, and 0 leaves it empty.
std::vector<std::uint8_t> prefixOfSize(std::size_t size) {
  std::vector<std::uint8_t> prefix = defaultPalmPrefix();
  prefix.resize(size, 0);
  return prefix;
}

// The shapers hold references to `truths` and to the plans inside `c`, so both must stay in place
// until buildFile returns. The bytes are complete in memory before the output is written, so an
// error while making flights leaves no half-made file.
int runBuild(const torvix::CommandLine& line, bool palm) {
  BuildCommand c = parseBuild(line);
  std::vector<FlightTruth> truths;
  // --truth without sweeps sets the shaper too, so that there is an entry for each flight to which
  // the story's part can be added.
  if (c.sweeps.any() || !c.truthFile.empty()) {
    c.file.shapeCruise = [&truths, &plan = c.sweeps](Flight& f, std::size_t first, std::size_t end, std::uint64_t seed) {
      truths.push_back(applySweeps(f, first, end, seed, plan));
    };
  }
  if (c.story.on) {
    c.file.shapeFlight = [&truths, &plan = c.story](Flight& f, const PhaseRows& phases, std::uint64_t seed) {
      const std::string json = storyTruthJson(applyStory(f, phases, seed, plan));
      // The cruise shaper runs first for each flight, so the last entry is this flight's. The list
      // is empty when neither sweeps nor --truth were asked for; the story is still applied to the
      // flight then.
      if (!truths.empty()) truths.back().storyJson = json;
    };
  }
  std::vector<std::uint8_t> bytes = buildFile(c);
  if (palm) bytes = buildPalmArchive(bytes, prefixOfSize(c.prefixSize));
  writeFileAtomically(c.output, bytes);
  if (!c.truthFile.empty()) {
    const std::string json = truthJson(truths);
    writeFileAtomically(c.truthFile, std::vector<std::uint8_t>(json.begin(), json.end()));
  }
  return 0;
}

// "R" and two digits each for year, month and day: 15 August 2018 gives R180815. The remainders
// bound it to 7 characters and the closing NUL, and the unsigned 100u makes the arguments fit %u.
std::string downloadFileName(const DataFile& file) {
  char name[16];
  std::snprintf(name, sizeof name, "R%02u%02u%02u", file.downloadYear % 100u,
                file.downloadMonth % 100u, file.downloadDay % 100u);
  return name;
}

int runDemo(const torvix::CommandLine& line) {
  if (line.operands.empty()) throw UsageError("demo needs a folder");
  if (line.operands.size() > 1) throw UsageError("demo takes only a folder");
  const std::string& folder = line.operands.front();
  std::filesystem::create_directories(folder);

  struct DemoFile {
    RealisticFileOptions options;
    bool palm;
  };
  // The seeds are fixed, so each run makes the same three files: single-engine flights with
  // default settings, a twin, and a model 900 in Celsius inside a Palm archive.
  std::vector<DemoFile> files(3);
  files[0].options.seed = 11;
  files[0].options.flights = 3;
  files[0].palm = false;
  files[1].options.seed = 22;
  files[1].options.flights = 2;
  files[1].options.twin = true;
  files[1].palm = false;
  files[2].options.seed = 33;
  files[2].options.flights = 3;
  files[2].options.modelText = "900";
  files[2].options.engineFahrenheit = false;
  files[2].options.oatFahrenheit = false;
  files[2].palm = true;

  // Names used so far, without their endings. Two files dated the same day would get the same name
  // and the later would replace the earlier, so an "A" is added until the name is free.
  std::set<std::string> names;
  for (const DemoFile& d : files) {
    const DataFile file = realisticDataFile(d.options);
    std::string name = d.palm ? "HANDHELD" : downloadFileName(file);
    while (names.count(name) != 0) name += 'A';
    names.insert(name);
    std::vector<std::uint8_t> bytes = buildDataFile(file);
    if (d.palm) bytes = buildPalmArchive(bytes, defaultPalmPrefix());
    const std::string path = (std::filesystem::path(folder) / (name + (d.palm ? ".PDB" : ".DAT"))).string();
    writeFileAtomically(path, bytes);
    std::cout << path << '\n';
  }
  return 0;
}

// The data file to play, or the reason in words it cannot be played: a
// device or FIFO would never end, or never start.
std::ifstream openDataFile(const std::string& path) {
  std::error_code error;
  // Both calls take an error_code, so a failed lookup does not throw. A path that does not exist
  // passes this test and fails at the opening below, where the system's own reason is reported.
  if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error)) {
    throw std::runtime_error("cannot open " + path + ": not a regular file");
  }
  // Cleared first so that a stale value from an earlier call is not reported. A stream need not
  // set errno when it fails, and EIO then stands in.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno != 0 ? errno : EIO));
  return in;
}

int runSend(const torvix::CommandLine& line) {
  PlaybackOptions options;
  for (const torvix::GivenOption& option : line.options) {
    const std::string_view a = option.name;
    const std::string_view v = option.value;
    if (a == "--port") options.port = v;
    else if (a == "--pty") options.usePty = true;
    else if (a == "--baud") {
      options.baud = parseNumber<int>(a, v);
      // playTransmission makes this check too; here it comes out as a usage error, before the file
      // is read.
      if (!torvix::platform::isSupportedBaud(options.baud)) throw UsageError("--baud takes 9600 or 19200");
    } else if (a == "--pause-after") {
      const std::size_t colon = v.find(':');
      if (colon == std::string_view::npos) throw UsageError("--pause-after needs BYTES:SECONDS");
      options.pauses.push_back({parseNumber<std::size_t>(a, v.substr(0, colon)),
                                parseSeconds(a, v.substr(colon + 1))});
    } else if (a == "--final-silence") options.finalSilenceSeconds = parseSeconds(a, v);
    else if (a == "--wait-start") options.waitStartSeconds = parseSeconds(a, v);
  }
  if (line.operands.size() > 1) throw UsageError("send plays one file");
  const std::string input = line.operands.empty() ? std::string() : line.operands.front();
#ifdef _WIN32
  if (options.port.empty()) throw UsageError("send needs --port COMn");
#else
  // True when both or neither are given: with --pty and a port, true equals true; with neither,
  // false equals false.
  if (options.usePty == !options.port.empty()) throw UsageError("send needs either --port DEVICE or --pty");
#endif
  if (input.empty()) throw UsageError("send needs a data file");
  std::ifstream in = openDataFile(input);
  // The whole file is read before the line is opened, so reading cannot disturb the timing.
  // istreambuf_iterator takes the bytes as they are, without skipping white space.
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read " + input);
  // stderr, because stdout carries the pseudo-terminal's path as its first line.
  options.progress = &std::cerr;
  playTransmission(data, options, std::cout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // "torvix-sim help" asks for the help too.
    if (argc == 2 && std::string_view(argv[1]) == "help") return *torvix::answerHelpOrVersion(kProgram, "--help");
    torvix::CommandLine line;
    if (std::optional<int> status = torvix::readCommandLine(kProgram, kCommandLine, argc, argv, line)) return *status;
    if (line.command == "dat") return runBuild(line, false);
    if (line.command == "pdb") return runBuild(line, true);
    if (line.command == "demo") return runDemo(line);
    return runSend(line);
  } catch (const UsageError& e) {
    // This handler must come before the one for std::exception, from which UsageError descends;
    // the other way round it would not be reached.
    return torvix::usageError(kProgram, e.what());
  } catch (const std::exception& e) {
    std::cerr << "torvix-sim: " << e.what() << '\n';
    return 1;
  }
}
