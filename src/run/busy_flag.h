// The busy flag that keeps Kestrune and the processor apart, and the completion flag.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrune {

// The busy flag's name for a query file: its last three characters replaced by "bsy".
std::string BusyFlagName(std::string_view sourceFileName);

// Waits while the processor's flag `busyFlagName` exists (up to six looks a minute apart,
// each with its waiting line; ends the run with status 4 after the sixth) and creates the
// run's own flag, which an interrupt then removes.
void TakeBusyFlag(Platform& platform, const std::string& busyFlagName);
// Deletes the busy flag, which an interrupt no longer removes; a failure stops the run.
void ReleaseBusyFlag(Platform& platform, const std::string& busyFlagName);
// Creates the empty completion flag `flagName` (an existing file is emptied); a failure is
// only a warning.
void CreateCompletionFlag(Platform& platform, const std::string& flagName);

}  // namespace kestrune
