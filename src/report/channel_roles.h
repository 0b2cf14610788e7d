#pragma once
// What a channel's label says about it: which engine, which kind of
// reading, and the cylinder number of a cylinder's probe.
#include <string>
#include <string_view>

namespace torvix::report {

enum class ChannelKind { Egt, Tit, Cht, Dif, Cld, Oil, OilPressure, Battery, FuelUsed, FuelFlow, Mark, Other };

struct ChannelRole {
  ChannelKind kind = ChannelKind::Other;
  char engine = 0;   // 'L' or 'R' on a twin, else 0
  int number = 0;    // cylinder (E, C) or probe (T) number
  std::string base;  // the label without its engine letter
};

ChannelRole roleOf(std::string_view label, bool isTwinEngine);

}  // namespace torvix::report
