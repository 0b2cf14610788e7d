/*
 * Holds one plain struct of strings, settings and flags through which the parts pass values to
 * each other. One part writes a field and a later one reads it, as with selectedFile, which the
 * menu sets before decoding. startProgram assigns a fresh SharedState, so the values here are also
 * what a restart brings back.
 */
#pragma once
// The program-wide values that several parts share, with their start values.
#include <array>
#include <cstdint>
#include <string>

namespace torvix {

struct SharedState {
  std::string programVersion = "V1.51P";
  std::string quoteMark = "\"";
  std::string fieldSeparator = ",";
  std::string lineEnd = "\r\n";
  // Built from quoteMark, which must be declared above it, since members are initialised in order
  // of declaration.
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
  std::uint8_t timerPeriodSeconds = 1;
  // The order must match the cases of runEntry, which go by index.
  std::array<std::string, 6> menuItems = {
      "De-Compress Palm Pilot Data", "De-Compress Archived Data", "Download New Data",
      "De-Compress New Data",        "Configure Com Port",        "End Program"};
  std::string engineTempUnit = "F";
  std::string oatTempUnit = "F";
  // The message row (22) and the picker's 22 names a page are both derived from this.
  std::uint8_t screenRows = 24;
  std::string csvExtension = ".CSV";
  float silenceTimeoutSeconds = 4.0f;
  std::uint16_t recordIntervalSeconds = 6;
  std::string selectedFile;
  bool archiveIsPalm = false;
  // Empty means that there is no new download to decode.
  std::string newDataFileName;
  bool fileFound = false;
  std::uint8_t menuSelection = 0;
  bool endRequested = false;
  std::uint8_t clockHour = 0;
  std::uint8_t clockMinute = 0;
  std::uint8_t clockSecond = 0;
};

struct Program;

// recordIntervalSeconds := 6.
void resetRecordInterval(Program& program);
// Moves the record clock on by recordIntervalSeconds; the date is not changed.
void advanceClock(Program& program);

}  // namespace torvix
