#pragma once
// What every page of the programs shares: the style sheet, the head (with
// its Content-Security-Policy that lets a page load nothing) and the colour
// and dash of each cylinder's line, the same in every chart.
#include <string>

#include "output/channel_info.h"

namespace torvix::report {

struct LineStyle {
  const char* colour;
  const char* dash = nullptr;  // none: solid
};

// A cylinder's number has one colour (and past the palette a dash) in every
// chart; the turbine probes are black with dashes of their own.
LineStyle styleOf(const ChannelInfo& channel);

// The stroke attributes of a line and of its legend's swatch.
std::string strokeAttributes(const LineStyle& style);

// From the doctype to the body's start: the page's head with `escapedTitle`
// (already escaped for HTML) and the style sheet, `moreStyle` (a page's own
// rules) at its end.
std::string pageHead(const std::string& escapedTitle, const char* moreStyle = "");

}  // namespace torvix::report
