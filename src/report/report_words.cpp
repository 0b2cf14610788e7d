/*
 * Puts a report's findings into English: lengths, values with units, sentences for alarms,
 * drop-outs and data troubles, and the HTML list of notes for a flight. An alarm holds only a
 * channel label, a limit name and raw numbers, so the helpers look up the channel, divisor and
 * unit from the flight and the file before a sentence is put together. The sentences are plain
 * text; flightNotesHtml and listItem escape them when they go into the markup.
 */
#include "report/report_words.h"

#include <cstdio>

#include "output/channel_table.h"
#include "output/text_formats.h"
#include "report/alarm_limits.h"
#include "report/channel_units.h"
#include "report/report_text.h"

namespace torvix::report {

namespace {

// The singular is for exactly 1, so 0 takes the plural: "0 rows".
std::string countOf(std::uint32_t n, const char* one, const char* many) {
  return plainNumberText(n) + " " + (n == 1 ? one : many);
}

// "CHT 3", "Left EGT 1", "BAT".
std::string channelInWords(const ChannelInfo& channel) {
  // EGT, TIT and CHT channels are renamed with their number, other kinds keep the table's name.
  // The side is put in front only for engine 'L' or 'R'.
  std::string name(channel.nameWithoutEngine());
  if (channel.kind == ChannelKind::Egt) name = "EGT " + std::to_string(channel.number);
  else if (channel.kind == ChannelKind::Tit) name = "TIT " + std::to_string(channel.number);
  else if (channel.kind == ChannelKind::Cht) name = "CHT " + std::to_string(channel.number);
  if (channel.engine == 'L') return "Left " + name;
  if (channel.engine == 'R') return "Right " + name;
  return name;
}

// The channel of one of the file's labels, as its table has it.
ChannelInfo channelOfLabel(const std::string& label, const ReportData& data) {
  // A label the table does not know gives a default ChannelInfo instead of an error, so callers
  // need no check.
  return channelNamed(label, data.isTwinEngine).value_or(ChannelInfo{});
}

int divisorOfChannel(const std::string& label, const FlightReport& flight) {
  for (const ChannelExtremes& e : flight.extremes) {
    if (e.label == label) return e.divisor;
  }
  // Reached when the flight has no extremes for the label; values are then shown undivided.
  return 1;
}

std::int64_t secondsOf(const Alarm& stretch, const FlightReport& flight) {
  return static_cast<std::int64_t>(stretch.rows) * flight.flight.intervalSeconds;
}

// The text is escaped here, so callers pass it plain. The id is not, so it has to be free of
// markup characters, as those from stretchId are.
std::string listItem(const std::string& id, const std::string& text) {
  return "<li><a href=\"#" + id + "\">" + htmlEscape(text) + "</a></li>";
}

}  // namespace

// Smaller units are kept even when zero, larger ones appear only when reached: 45 gives "45 s", 60
// gives "1 min 0 s" and 3725 gives "1 h 2 min 5 s". A negative length counts as 0.
std::string lengthInWords(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::string s = std::to_string(seconds % 60) + " s";
  if (seconds < 60) return s;
  const std::string min = std::to_string(seconds / 60 % 60) + " min " + s;
  if (seconds < 3600) return min;
  return std::to_string(seconds / 3600) + " h " + min;
}

// Hours are neither padded nor wrapped at a day: 3725 gives "1:02:05" and 90000 gives "25:00:00".
// A negative length is possible because a flight's seconds are interval x (rows - 1), which is
// below zero for no rows; it shows as a dash.
std::string durationClock(std::int64_t seconds) {
  if (seconds < 0) return "\xE2\x80\x93";  // a flight without rows
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string withUnit(std::string text, std::string_view unit) {
  if (!unit.empty()) text += " " + std::string(unit);
  return text;
}

std::string valueWithUnit(std::int64_t raw, int divisor, std::string_view unit) {
  return withUnit(valueText(raw, divisor), unit);
}

std::string unitOfLabel(const std::string& label, const FlightReport& flight, const ReportData& data) {
  // Temperature units come from the flight, the fuel unit from the file.
  const UnitContext context{flight.engineTempUnit, flight.oatTempUnit, data.fuelUnitCode};
  return unitOfChannel(channelOfLabel(label, data).unit(), context);
}

// The limits hold for the whole file, so the first flight decides their temperature unit; with no
// flights it is F.
std::string limitsTempUnit(const ReportData& data) {
  return data.flights.empty() ? std::string("F") : data.flights.front().engineTempUnit;
}

std::string alarmSentence(const Alarm& alarm, const FlightReport& flight, const ReportData& data) {
  const ChannelInfo channel = channelOfLabel(alarm.channel, data);
  const std::string unit = unitOfLabel(alarm.channel, flight, data);
  const int divisor = divisorOfChannel(alarm.channel, flight);
  // An unknown limit name falls back to Chi, which keeps the index within data.limits.
  const int index = limitIndexOf(alarm.limit).value_or(Chi);
  const std::uint32_t limitValue = data.limits[static_cast<std::size_t>(index)].value;
  // The limit and the extreme share the channel's unit but are scaled apart: the limit by
  // limitDivisor, the extreme by the channel's divisor.
  const std::string limit = valueWithUnit(limitValue, limitDivisor(index), unit);
  const std::string length = " for " + lengthInWords(secondsOf(alarm, flight));
  const std::int32_t extreme = alarm.extreme.value_or(0);
  if (index == Cld) {
    // Cooling reads below zero; its rate is said as a positive figure.
    const std::string engine = channel.engine == 'L'   ? "Left engine cooling"
                               : channel.engine == 'R' ? "Right engine cooling"
                                                       : "Cooling";
    // Widened before the sign is turned, since negating the lowest 32-bit value would overflow. An
    // extreme of -75 is told as a peak of 75.
    const std::string peak = valueWithUnit(-std::int64_t{extreme}, divisor, unit);
    return engine + " faster than " + limit + length + ", peak " + peak + " at " + alarm.extremeTime;
  }
  // For the two low limits the extreme is the lowest reading, so both "below" and "lowest" hang on
  // this one test.
  const bool low = index == Vlo || index == Olo;
  return channelInWords(channel) + (low ? " below " : " above ") + limit + length + (low ? ", lowest " : ", peak ") +
         valueWithUnit(extreme, divisor, unit) + " at " + alarm.extremeTime;
}

// At most this many bad records are named by their time; the rest counted.
constexpr std::size_t kBadRecordTimesNamed = 10;

// " at 10:58:10", " at 10:58:10 and 11:02:34", " at 10:58:10, 11:00:02 and
// 11:02:34", with "and 3 more" after the first ten.
std::string badRecordTimesInWords(const std::vector<ClockTime>& times) {
  std::vector<std::string> named;
  for (std::size_t i = 0; i < times.size() && i < kBadRecordTimesNamed; ++i) {
    named.push_back(formatClockTime(times[i].hour, times[i].minute, times[i].second));
  }
  // The count of the rest joins the list as its last item, so the loop below puts "and" before it:
  // 12 times give ten times and then "and 2 more".
  if (times.size() > named.size()) named.push_back(plainNumberText(static_cast<std::uint32_t>(times.size() - named.size())) + " more");
  std::string text;
  for (std::size_t i = 0; i < named.size(); ++i) {
    // The first item is tested before the last, so a single time reads " at ..." and not " and
    // ...". With no times the text stays empty and the sentence around it still reads well.
    text += (i == 0 ? " at " : i + 1 == named.size() ? " and " : ", ") + named[i];
  }
  return text;
}

std::string dropoutSentence(const Alarm& dropout, const FlightReport& flight) {
  return dropout.channel + " gave no reading for " + lengthInWords(secondsOf(dropout, flight)) + " from " +
         dropout.startTime;
}

// An empty result means no troubles; flightNotesHtml relies on that to leave out the heading.
std::vector<std::string> troubleSentences(const FlightDataTroubles& troubles) {
  std::vector<std::string> sentences;
  if (troubles.badRecords != 0) {
    sentences.push_back(countOf(troubles.badRecords, "record", "records") + " lost to " +
                        (troubles.badRecords == 1 ? "a bad checksum" : "bad checksums") +
                        badRecordTimesInWords(troubles.badRecordTimes) + ".");
  }
  if (troubles.cutShort) sentences.push_back("The data end inside this flight: it is cut short.");
  if (troubles.overran) sentences.push_back("The data ran past the flight's length: the rest was not decoded.");
  if (troubles.rowsOverCap != 0) {
    sentences.push_back(countOf(troubles.rowsOverCap, "row", "rows") + " past the 65 000-row cap left out.");
  }
  return sentences;
}

// The same four troubles in the same order as troubleSentences, as a short phrase such as "2 bad
// records, cut short". Empty when there are none.
std::string troublesInBrief(const FlightDataTroubles& troubles) {
  std::vector<std::string> parts;
  if (troubles.badRecords != 0) parts.push_back(countOf(troubles.badRecords, "bad record", "bad records"));
  if (troubles.cutShort) parts.push_back("cut short");
  if (troubles.overran) parts.push_back("overran");
  if (troubles.rowsOverCap != 0) parts.push_back(countOf(troubles.rowsOverCap, "row", "rows") + " over the cap");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Flight 3 gives "f3-a0" for its first alarm and "f3-d0" for its first drop-out. Both lists count
// from 0, so the letter is what keeps their ids apart. The links in the notes work only if their
// targets carry ids made the same way.
std::string stretchId(int flightIndex, bool dropout, std::size_t k) {
  return "f" + std::to_string(flightIndex) + (dropout ? "-d" : "-a") + std::to_string(k);
}

std::string flightNotesHtml(const FlightReport& flight, const ReportData& data) {
  std::string out;
  // The absence of alarms is said outright, while drop-outs and data troubles get a heading only
  // when there are some.
  if (flight.alarms.empty()) {
    out += "<p class=\"noalarm\">No alarms.</p>\n";
  } else {
    out += "<h3>Alarms</h3>\n<ol class=\"alarms\">";
    for (std::size_t k = 0; k < flight.alarms.size(); ++k) {
      // `k` is the position in flight.alarms and becomes part of the link, so sorting or filtering
      // the list here would point links at the wrong stretches.
      out += listItem(stretchId(flight.flightIndex, false, k), alarmSentence(flight.alarms[k], flight, data));
    }
    out += "</ol>\n";
  }
  if (!flight.dropouts.empty()) {
    out += "<h3>Drop-outs</h3>\n<ul class=\"dropouts\">";
    for (std::size_t k = 0; k < flight.dropouts.size(); ++k) {
      out += listItem(stretchId(flight.flightIndex, true, k), dropoutSentence(flight.dropouts[k], flight));
    }
    out += "</ul>\n";
  }
  const std::vector<std::string> troubles = troubleSentences(flight.troubles);
  if (!troubles.empty()) {
    out += "<h3>Data troubles</h3>\n<ul class=\"troubles\">";
    for (const std::string& sentence : troubles) out += "<li>" + htmlEscape(sentence) + "</li>";
    out += "</ul>\n";
  }
  return out;
}

}  // namespace torvix::report
