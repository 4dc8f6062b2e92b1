// Collecting the due Announce lines of the query file into the area table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/area_table.h"
#include "platform/platform.h"
#include "query/area_selection.h"

namespace kestrune {

// What the reader found in the query file.
struct QueryScan {
  // The due Announce lines by area, bad lines under "<BAD>", areas in order of their first
  // files.
  AreaTable areaTable;
  // A good line was filed under "<NEW>".
  bool newAreaSeen = false;
  // Numbers of the due Announce lines that found no room in the table or whose area is not
  // selected, ascending. The marking leaves them unmarked, so that a later run announces
  // them.
  std::vector<std::uint32_t> leftOutLines;
};

// Reads the query file `queryName` and files every due Announce line whose area `selection`
// takes; with `showNewArea` off, "<NEW>" lines are passed over. A line not selected is only
// left out; each line that finds no room is left out and reported on the console. Ends the
// run with status 2 when the file cannot be opened; read and close failures stop the run.
QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea,
                        const AreaSelection& selection = {});

}  // namespace kestrune
