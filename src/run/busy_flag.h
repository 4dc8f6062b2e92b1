// The busy flag that keeps Kestrune and the processor apart, and the completion flag.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

struct RunState;

// The busy flag's name for a query file: its last three characters replaced by "bsy".
std::string BusyFlagName(std::string_view sourceFileName);

// Forms state.busyFlagName, waits while the processor's flag exists (up to six looks a minute
// apart; ends the run with status 4 after the sixth) and creates the run's own flag.
void TakeBusyFlag(RunState& state);
// Deletes the busy flag; a failure stops the run.
void ReleaseBusyFlag(RunState& state);
// Creates the empty completion flag CREATEFLAGIFNEW; a failure is only a warning.
void CreateCompletionFlag(RunState& state);

}  // namespace kestrune
