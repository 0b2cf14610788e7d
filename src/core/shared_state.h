#pragma once
// The values the whole program shares: its version, the texts its files
// are made of and the screen's working rows.
#include <cstdint>
#include <string>

namespace torvix {

struct SharedState {
  std::string programVersion = "V1.51P";
  std::string quoteMark = "\"";
  std::string fieldSeparator = ",";
  std::string lineEnd = "\r\n";
  std::string csvHeadProgram = quoteMark + "Torvix     ";
  std::string csvHeadAircraft = quoteMark + "Aircraft Number ";
  std::string csvHeadFlight = quoteMark + "Flight #";
  std::string csvHeadEngDeg = quoteMark + "Eng Deg ";
  std::string csvHeadOatDeg = "     OAT Deg ";
  std::string csvHeadDuration = quoteMark + "Duration ";
  std::string csvHeadInterval = std::string(17, ' ') + "Interval ";
  std::string csvHeadSeconds = " Seconds" + quoteMark;
  std::string csvQuotedS = quoteMark + "S" + quoteMark;
  std::string csvEmptyQuoted = quoteMark + quoteMark;
  std::string csvQuotedNA = quoteMark + "NA" + quoteMark;
  std::uint8_t screenRows = 24;
  std::string csvExtension = ".CSV";
};

}  // namespace torvix
