#pragma once
// A flight's story as the report keeps it once the series are gone: the
// paragraph, the JSON keys already written, and the findings' lines for
// `--text`.
#include <string>
#include <vector>

namespace torvix::report {

struct FlightStoryReport {
  std::string words;                      // the paragraph
  std::string json;                       // ",\n   \"phases\": ..." up to "story"
  std::vector<std::string> findingLines;  // "high_cht C2 10:20:04 10:31:10"
};

}  // namespace torvix::report
