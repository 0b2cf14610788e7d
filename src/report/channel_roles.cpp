#include "report/channel_roles.h"

namespace torvix::report {

namespace {

// "E3" -> 3 for a letter followed by one digit, else 0.
int numberAfter(std::string_view base, char letter) {
  if (base.size() == 2 && base[0] == letter && base[1] >= '1' && base[1] <= '9') return base[1] - '0';
  return 0;
}

}  // namespace

ChannelRole roleOf(std::string_view label, bool isTwinEngine) {
  ChannelRole role;
  std::string_view base = label;
  // On a twin every engine's channel starts with its engine's letter; BAT,
  // OAT and MARK belong to the aircraft.
  if (isTwinEngine && base.size() > 1 && (base[0] == 'L' || base[0] == 'R')) {
    role.engine = base[0];
    base.remove_prefix(1);
  }
  role.base = base;
  if ((role.number = numberAfter(base, 'E'))) role.kind = ChannelKind::Egt;
  else if ((role.number = numberAfter(base, 'T'))) role.kind = ChannelKind::Tit;
  else if ((role.number = numberAfter(base, 'C'))) role.kind = ChannelKind::Cht;
  else if (base == "DIF") role.kind = ChannelKind::Dif;
  else if (base == "CLD") role.kind = ChannelKind::Cld;
  else if (base == "OIL") role.kind = ChannelKind::Oil;
  else if (base == "OILP") role.kind = ChannelKind::OilPressure;
  else if (base == "BAT") role.kind = ChannelKind::Battery;
  else if (base == "USD") role.kind = ChannelKind::FuelUsed;
  else if (base == "FF") role.kind = ChannelKind::FuelFlow;
  else if (base == "MARK") role.kind = ChannelKind::Mark;
  return role;
}

}  // namespace torvix::report
