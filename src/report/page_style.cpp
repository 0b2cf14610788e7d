#include "report/page_style.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace torvix::report {

namespace {

// Okabe and Ito's colour-blind-safe palette without its yellow, too faint on
// white for a thin line: blue, vermillion, bluish green, orange, reddish
// purple, sky blue, black. A cylinder's number has the same colour in every
// chart; cylinders past the palette's colours are dashed, and the turbine
// probes drawn in black with a dash pattern of their own.
constexpr const char* kPalette[] = {"#0072b2", "#d55e00", "#009e73", "#e69f00", "#cc79a7", "#56b4e9", "#000000"};
constexpr std::size_t kPaletteSize = std::size(kPalette);
constexpr const char* kPastPaletteDash = "7 3";
constexpr const char* kProbeDashes[] = {"2 2", "6 2 2 2"};
constexpr const char* kProbeColour = "#000000";

// The page's style. Charts keep their text at 10 px or more: an SVG never
// shrinks below its viewBox's width (the charts' box scrolls instead), and
// the trends stand two abreast only where half the page holds their width.
// On a narrow screen the flights table drops its less needed columns rather
// than scroll its alarm, drop-out and data columns out of view.
// A flight's section is laid out only when it comes into view, so a page of
// 129 flights opens about as fast as one of a few.
constexpr const char* kStyle = R"(
body{font:14px/1.4 sans-serif;margin:1em 2em;color:#222;background:#fff}
h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.25em;margin:1.4em 0 .3em;border-top:1px solid #ccc;padding-top:.6em}
h2 small{font-weight:normal;color:#555;margin-left:.6em}
table{border-collapse:collapse;margin:.5em 0}td,th{border:1px solid #ccc;padding:2px 6px;text-align:right}
th{background:#f0f0f0}td:first-child,th:first-child{text-align:left}
.limits td{text-align:left}.meta span{margin-right:1.5em}
.scroll,.charts{overflow-x:auto;max-width:100%}
svg{display:block;margin:2px 0;font:10px sans-serif}
svg.chart{width:100%;min-width:580px;max-width:1160px;height:auto}
svg text{fill:#333}svg text.title{font:bold 11px sans-serif}svg text.tod{fill:#666}
.plot{fill:#fafafa;stroke:#ccc}.grid{stroke:#e8e8e8}.limit{stroke:#c00;stroke-dasharray:6 3;fill:none}
.line{fill:none;stroke-width:1.3;stroke-linecap:round;stroke-linejoin:round}.key{fill:none;stroke-width:2.5}
.alarm{fill:#fbb;opacity:.7}.dropout{fill:#ccc;opacity:.7}.cursor{stroke:#000;display:none}
.alarms a{color:#a00}section.flight{content-visibility:auto;contain-intrinsic-size:auto 2000px}
.trends{display:grid;grid-template-columns:1fr 1fr;column-gap:1em}.trends svg{width:100%;min-width:500px;height:auto}
@media (max-width:1100px){.trends{grid-template-columns:1fr}}
@media screen and (max-width:1100px){.flights td,.flights th{padding:2px 3px}.flights .less{display:none}}
@media screen and (max-width:800px){.flights{font-size:12px}.flights .least{display:none}}
#tip{position:fixed;display:none;background:#fff;border:1px solid #888;padding:4px 6px;font:12px monospace;
white-space:pre;pointer-events:none;box-shadow:2px 2px 4px #aaa;z-index:9}
@media print{
body{margin:0}.scroll,.charts{overflow:visible}.scroll table{font-size:10px}
.trends{display:block}svg.chart,.trends svg{width:100%;min-width:0;max-width:none;break-inside:avoid}
#tip,.cursor{display:none!important}
section.flight{break-before:page}
}
)";

}  // namespace

LineStyle styleOf(const ChannelInfo& channel) {
  const std::size_t index = static_cast<std::size_t>(std::max(channel.number, 1) - 1);
  if (channel.kind == ChannelKind::Egt || channel.kind == ChannelKind::Cht) {
    return {kPalette[index % kPaletteSize], index >= kPaletteSize ? kPastPaletteDash : nullptr};
  }
  if (channel.kind == ChannelKind::Tit) return {kProbeColour, kProbeDashes[index % std::size(kProbeDashes)]};
  return {kPalette[0]};
}

std::string strokeAttributes(const LineStyle& style) {
  std::string out = std::string(" stroke=\"") + style.colour + "\"";
  if (style.dash) out += std::string(" stroke-dasharray=\"") + style.dash + "\"";
  return out;
}

std::string pageHead(const std::string& escapedTitle, const char* moreStyle) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "script-src 'unsafe-inline'\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width\">\n";
  out += "<title>" + escapedTitle + "</title>\n";
  return out + std::string("<style>") + kStyle + moreStyle + "</style>\n</head><body>\n";
}

}  // namespace torvix::report
