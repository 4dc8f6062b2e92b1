// Collecting the due Announce lines of the query file into the area table.
#pragma once

namespace kestrune {

struct RunState;

// Reads the query file (SRCFILENAME) and files every due Announce line in the area table,
// bad lines under "<BAD>". Sets totals.newAreaSeen for a good "<NEW>" line and records lines
// that find no room in leftOutLines. Ends the run with status 2 when the file cannot be
// opened; read and close failures stop the run.
void ReadQueryFile(RunState& state);

}  // namespace kestrune
