// The announcement's three sections: header, body (the template once per area) and footer.
#pragma once

#include "common/text_file.h"

namespace kestrune {

struct RunState;

// Copies the HEADER file into `out` unchanged; a missing header is only a warning.
void WriteHeader(RunState& state, TextWriter& out);
// Renders the body template once for every area; a missing template ends the run (status 3)
// when there is an area to write.
void WriteAnnounce(RunState& state, TextWriter& out);
// Renders the FOOTER file with the run totals (which it leaves in state.totals).
void WriteFooter(RunState& state, TextWriter& out);

}  // namespace kestrune
