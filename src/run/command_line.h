// The command line: `kestrune [OPTION]... [CONFIGFILE]`, options first, then the optional name
// of the configuration file. Parsing looks at nothing but the arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"

namespace kestrune {

// What a command line asks for.
enum class CommandAction {
  kRun,         // a run, normal or preview
  kCheck,       // check the configuration and the files it names, change nothing
  kHelp,        // the usage text on standard output
  kVersion,     // the identification line with the platform on standard output
  kUsageError,  // the command line cannot be understood: nothing is read or touched
};

// Whether a run marks what it announces.
enum class RunMode {
  kNormal,   // announce, mark, create the completion flag, delete an unwanted empty announcement
  kPreview,  // write the announcement only: nothing is marked, created or deleted
  kDue,      // list the due lines with what a run would do with each: nothing is written
};

// The name that stands for the standard output as the announcement of a preview.
inline constexpr std::string_view kStandardOutputName = "-";

// What a run or a check takes from the command line.
struct RunRequest {
  RunMode mode = RunMode::kNormal;
  std::string configurationName = "kestrune.cfg";
  // Where a preview writes its announcement: kStandardOutputName for the standard output
  // (without -o), otherwise the file that -o names (which may be OUTFILENAME). Empty for a
  // run that is no preview.
  std::string previewOutput;
  // The progress log keeps only warnings and fatal ends.
  bool quiet = false;
  // How long a run waits for the processor's busy flag (--wait).
  BusyWait wait = kDefaultBusyWait;
  // The log file that --log names, in the place of LOGFILE; empty when none is named.
  std::string logFileName;
};

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  RunRequest run;
  // For kUsageError: what is wrong, naming the argument.
  std::string error;
};

// Reads the arguments (the program's name first). A first argument that is not an option
// ends the options and names the configuration file (an empty one counts as none), which -c
// names too, but never both; plain arguments after it are ignored, while an option after it
// is an error, so that an option given too late never turns into a normal run. After "--"
// every argument is a name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The lines of the usage text that --help shows.
std::vector<std::string> UsageText();

// Every spelling of every option ("-n", "--dry-run", ...), as the user guide documents them.
std::vector<std::string> CommandLineOptions();

}  // namespace kestrune
