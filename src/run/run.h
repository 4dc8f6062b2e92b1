// Run control: the fixed sequence of a run and the one place where a run's end is decided.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/run_state.h"

namespace kestrune {

// The configuration file a command line names: its first argument (after the program name),
// or "kestrune.cfg" when that is missing or empty.
std::string ConfigurationFileName(const std::vector<std::string>& arguments);

// Runs steps 1 to 24 on `state`. Fatal ends and I/O error stops leave it as exceptions.
void RunSequence(RunState& state, const std::vector<std::string>& arguments);

// Runs the whole program: the run sequence, then the lines and the exit status of its end
// (0, a fatal status 1 to 4, or the error number of an I/O error stop).
int RunKestrune(Platform& platform, const std::vector<std::string>& arguments);

// The same on a state that the caller keeps, for tests that look at it afterwards.
int RunKestrune(RunState& state, const std::vector<std::string>& arguments);

}  // namespace kestrune
