// Collecting the due Announce lines of the query file into the area table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/area_table.h"
#include "platform/platform.h"

namespace kestrune {

// What the reader found in the query file.
struct QueryScan {
  // The due Announce lines by area, bad lines under "<BAD>", areas in order of their first
  // files.
  AreaTable areaTable;
  // A good line was filed under "<NEW>".
  bool newAreaSeen = false;
  // Numbers of the due Announce lines that found no room in the table, ascending. The
  // marking leaves them unmarked, so that a later run announces them.
  std::vector<std::uint32_t> leftOutLines;
};

// Reads the query file `queryName` and files every due Announce line; with `showNewArea`
// off, "<NEW>" lines are passed over. Each line that finds no room is reported on the
// console. Ends the run with status 2 when the file cannot be opened; read and close
// failures stop the run.
QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea);

}  // namespace kestrune
