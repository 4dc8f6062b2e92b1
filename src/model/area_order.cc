// The area ordering.

#include "model/area_order.h"

#include "run/run_state.h"

namespace kestrune {

void OrderAreas(RunState& state) {
  state.totals.areaCount = static_cast<std::uint32_t>(state.areaTable.areas.size());
}

}  // namespace kestrune
