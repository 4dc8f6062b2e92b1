// The run sequence: every step of a run in its fixed order, from the configuration to the
// closing line, in the modes of RunMode.
#pragma once

#include "platform/console.h"
#include "platform/platform.h"
#include "run/command_line.h"
#include "run/run_log.h"

namespace kestrune {

// Runs the steps that `request` asks for, writing the progress line of each step before its
// work begins, so that the last line tells which step was running when a run stopped. The
// sequence holds the run's records and hands each step what it reads. A fatal condition
// throws FatalEnd, a failed guarded file operation IoErrorStop; on the way out, the run's
// busy flag and every file it was writing remove themselves. `log` is the log of `console`,
// which the sequence opens once it knows the log's name and that the log is no other file of
// the run (or goes without one).
void RunSequence(Platform& platform, Console& console, RunLog& log, const RunRequest& request);

// Whether the run writes to standard output: a preview to "-", or the due list.
bool TakesStandardOutput(const RunRequest& request);

}  // namespace kestrune
