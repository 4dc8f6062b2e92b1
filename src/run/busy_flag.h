// The busy flag that keeps Kestrune and the processor apart, and the completion flag.
#pragma once

#include <string>
#include <string_view>

#include "common/exit_status.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace kestrune {

// The busy flag's name for a query file: its last three characters replaced by "bsy".
std::string BusyFlagName(std::string_view sourceFileName);

// Waits while the processor's flag `busyFlagName` exists and creates the run's own flag,
// which an interrupt then removes. The flag is looked at `wait.looks` times; each look that
// finds it is followed by its waiting line and a pause of a minute, but the last when the
// wait has no pause after it. When the flag is still there at the end, deletes it only if it
// is still the very file that the first look found, unchanged since (FileStamp), and only
// after a wait of a minute at least: a flag that the processor made or renewed meanwhile is
// live and stays. Then ends the run with status 4 either way. On return the flag is the
// run's; when it throws, no flag of the run exists.
void TakeBusyFlag(Platform& platform, Console& console, const std::string& busyFlagName,
                  BusyWait wait = kDefaultBusyWait);
// Deletes the run's busy flag, which an interrupt no longer removes whatever becomes of the
// deletion; returns 0 or the deletion's error number.
int ReleaseBusyFlag(Platform& platform, const std::string& busyFlagName);
// Creates the empty completion flag `flagName` (an existing file is emptied); a failure is
// only a warning.
void CreateCompletionFlag(Platform& platform, Console& console, const std::string& flagName);

}  // namespace kestrune
