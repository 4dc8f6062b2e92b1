// The records of one run. Every step receives this state explicitly and leaves its results in
// it for the later steps, so that a step, or a whole run, can be driven inside a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "model/area_table.h"
#include "platform/platform.h"
#include "query/line_store.h"

namespace kestrune {

struct RunState {
  explicit RunState(Platform& p) : platform(p) {}

  Platform& platform;
  Settings settings;
  AreaTable areaTable;
  RunTotals totals;
  LineStore lineStore;
  // The busy flag's name; empty until TakeBusyFlag forms it.
  std::string busyFlagName;
  // Numbers of the due Announce lines that found no room in the area table, ascending. The
  // query rewrite leaves them unmarked, so that a later run announces them.
  std::vector<std::uint32_t> leftOutLines;
};

}  // namespace kestrune
