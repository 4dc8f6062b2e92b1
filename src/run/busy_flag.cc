// The busy flag and the completion flag.

#include "run/busy_flag.h"

#include "run/run_state.h"

namespace kestrune {

std::string BusyFlagName(std::string_view sourceFileName) {
  (void)sourceFileName;
  return {};
}

void TakeBusyFlag(RunState& state) { (void)state; }

void ReleaseBusyFlag(RunState& state) { (void)state; }

void CreateCompletionFlag(RunState& state) { (void)state; }

}  // namespace kestrune
