// Run control: the fixed sequence of a run and the one place where a run's end is decided.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"

namespace kestrune {

// Runs the whole program for a command line (the program's name first): a run (normal or
// preview), a check, the usage text or the version, then the lines and the exit status of its
// end (0, a fatal status 1 to 4, 1 for a command line that cannot be understood or a check
// that found problems, or the error number of an I/O error stop). Files are reached through
// `platform`; every line goes to `streams` through the run's Console.
int RunKestrune(Platform& platform, ConsoleStreams& streams,
                const std::vector<std::string>& arguments);

}  // namespace kestrune
