// The announcement sections.

#include "writer/announce_writer.h"

#include "run/run_state.h"

namespace kestrune {

void WriteHeader(RunState& state, TextWriter& out) {
  (void)out;
  state.platform.WriteConsoleLine(" - Writing header.");
}

void WriteAnnounce(RunState& state, TextWriter& out) {
  (void)out;
  state.platform.WriteConsoleLine(" - Writing announce.");
}

void WriteFooter(RunState& state, TextWriter& out) {
  (void)out;
  state.platform.WriteConsoleLine(" - Writing footer.");
}

}  // namespace kestrune
