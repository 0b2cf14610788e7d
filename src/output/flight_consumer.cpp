#include "output/flight_consumer.h"

#include <stdexcept>

namespace torvix {

std::unique_ptr<FlightOutputAhead> FlightConsumer::openFlightAhead(const FlightHeading&, const OutputState&) {
  return nullptr;
}

std::optional<std::string> FlightConsumer::beginFlightAhead(FlightOutputAhead&, const FlightHeading&,
                                                            const OutputState&) {
  // Only an output this consumer opened ahead comes back to it.
  throw std::logic_error("a flight output opened ahead handed to a consumer that opens none");
}

}  // namespace torvix
