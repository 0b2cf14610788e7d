#pragma once
// A flight's story as the report keeps it once the series are gone: the
// paragraph, the JSON keys already written, and its findings and magneto
// checks with their times as the CSV's clock shows them (the `--text`
// lines and the logbook take them).
#include <string>
#include <vector>

namespace torvix::report {

struct StoryFinding {
  std::string kind;     // "high_cht"
  std::string channel;  // "C2"; empty: none in particular
  std::string start, end;  // "HH:MM:SS"
  std::string words;
  bool operator==(const StoryFinding&) const = default;
};

struct StoryMagnetoCheck {
  std::string start, end;  // "HH:MM:SS"
  std::string verdict;     // "healthy", "misfire", "weak plug", "inconclusive"
  std::string cylinder;    // the one named by the verdict; empty otherwise
  bool timing = false;
  bool operator==(const StoryMagnetoCheck&) const = default;
};

struct FlightStoryReport {
  std::string words;  // the paragraph
  std::string json;   // ",\n   \"phases\": ..." up to "story"
  std::vector<StoryFinding> findings;
  std::vector<StoryMagnetoCheck> magnetoChecks;
};

}  // namespace torvix::report
