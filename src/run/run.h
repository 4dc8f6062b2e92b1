// Run control: the fixed sequence of a run and the one place where a run's end is decided.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

// The configuration file a command line names: its first argument (after the program name),
// or "kestrune.cfg" when that is missing or empty.
std::string ConfigurationFileName(const std::vector<std::string>& arguments);

// Runs the whole program: the run sequence, then the lines and the exit status of its end
// (0, a fatal status 1 to 4, or the error number of an I/O error stop).
int RunKestrune(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace kestrune
