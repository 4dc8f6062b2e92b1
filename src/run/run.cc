// The ends of a run: what the command line asks for, and the one place where the end of a
// run, a check or a command is decided: its status, and the lines of a fatal end or an I/O
// error stop.

#include "run/run.h"

#include <new>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/exit_status.h"
#include "common/identification.h"
#include "common/numbers.h"
#include "platform/console.h"
#include "run/check.h"
#include "run/command_line.h"
#include "run/run_log.h"
#include "run/run_sequence.h"

namespace kestrune {
namespace {

// A command line that cannot be understood ends like a missing configuration file, and so
// does a check that found problems.
constexpr int kUsageErrorStatus = StatusNumber(ExitStatus::kRefused);
constexpr int kProblemsFoundStatus = StatusNumber(ExitStatus::kRefused);

// What a check found, one line each; the status tells whether there was a problem (notes
// alone leave it at 0).
int ReportFindings(Console& console, const std::vector<Finding>& findings) {
  bool problem = false;
  for (const Finding& finding : findings) {
    console.Answer(FindingLine(finding));
    problem = problem || finding.kind == FindingKind::kProblem;
  }
  return problem ? kProblemsFoundStatus : 0;
}

int ReportUsageError(Console& console, const std::string& error) {
  console.ErrorReport("kestrune: " + error);
  console.ErrorReport("Try \"kestrune --help\" for the options.");
  return kUsageErrorStatus;
}

// Does what the command line asks for and gives the exit status of an end without a fatal
// condition or an I/O error stop.
int Perform(Platform& platform, Console& console, RunLog& log, const CommandLine& command) {
  switch (command.action) {
    case CommandAction::kUsageError:
      return ReportUsageError(console, command.error);
    case CommandAction::kHelp:
      for (const std::string& line : UsageText()) console.Answer(line);
      return 0;
    case CommandAction::kVersion:
      console.Answer(StartUpLine());
      return 0;
    case CommandAction::kCheck:
      return ReportFindings(console,
                            CheckConfigurationFiles(platform, command.run.configurationName));
    case CommandAction::kRun:
      RunSequence(platform, console, log, command.run);
      return 0;
  }
  return kUsageErrorStatus;
}

// Quiet and the log on standard error concern runs; the usage text, the version and the
// problems of a check are the answer itself and go to standard output in full.
ConsoleMode ConsoleModeFor(const CommandLine& command) {
  if (command.action != CommandAction::kRun) return {};
  return {command.run.quiet, TakesStandardOutput(command.run)};
}

// The fatal exit: writes the message and the errorlevel line, and gives the status. Both
// lines are shown in a quiet run too. The run's busy flag and the files it was writing are
// gone already: each removes itself when the end passes it by (BusyFlagHold,
// ReplacementFile).
int FatalExit(Console& console, const FatalEnd& end) {
  console.Fatal(end.message);
  const int status = StatusNumber(end.status);
  console.Fatal("Exiting with errorlevel " + DecimalText(status));
  return status;
}

// The run-time I/O error stop: one line on standard error. The run's own busy flag is gone
// already, as at a fatal end, although a stop might leave everything as it stands: the query
// file is at every moment as read or marked and the announcement whole or as before, so the
// flag protects nothing any more, and left behind it would only lock the processor out
// until a later run had waited six minutes for it. An error number beyond what an exit
// status carries ends with 255.
int IoErrorExit(const Platform& platform, Console& console, const IoErrorStop& stop) {
  std::string line =
      "Run-time error " + DecimalText(stop.error) + ": " + ErrorDescription(platform, stop.error);
  std::string what = stop.operation;
  if (!stop.fileName.empty()) what += (what.empty() ? "" : " ") + stop.fileName;
  if (!what.empty()) line += " (" + what + ")";
  console.ErrorReport(line);
  return stop.error >= 1 && stop.error <= 255 ? stop.error : 255;
}

}  // namespace

int RunKestrune(Platform& platform, ConsoleStreams& streams,
                const std::vector<std::string>& arguments) {
  const CommandLine command = ParseCommandLine(arguments);
  // A run's log takes its every line, its end's included; a check or a command keeps none.
  RunLog log(platform);
  Console console(streams, ConsoleModeFor(command),
                  command.action == CommandAction::kRun ? &log : nullptr);
  try {
    return Perform(platform, console, log, command);
  } catch (const FatalEnd& end) {
    return FatalExit(console, end);
  } catch (const IoErrorStop& stop) {
    return IoErrorExit(platform, console, stop);
  } catch (const std::bad_alloc&) {
    return IoErrorExit(platform, console, IoErrorStop{kOutOfMemoryError, "allocating memory", ""});
  }
}

}  // namespace kestrune
