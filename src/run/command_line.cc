// The command line's options, their parsing and the usage text. One table holds every option
// with its spellings and its line of help, so that parser, usage text and user guide agree.

#include "run/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/exit_status.h"
#include "common/numbers.h"
#include "common/text.h"
namespace kestrune {
namespace {

enum class OptionId {
  kConfig,
  kDryRun,
  kOutput,
  kCheck,
  kDue,
  kWait,
  kLog,
  kQuiet,
  kHelp,
  kVersion
};

struct OptionSpec {
  OptionId id;
  char shortName;             // '\0' for an option that has only its long name
  std::string_view longName;  // without the leading "--"
  std::string_view argument;  // the name of its value in the usage text; empty: it takes none
  std::string_view help;
};

constexpr std::array kOptions = {
    OptionSpec{OptionId::kConfig, 'c', "config", "FILE",
               "read the configuration from FILE, as CONFIGFILE does"},
    OptionSpec{OptionId::kDryRun, 'n', "dry-run", "",
               "preview: the announcement on standard output, no marks"},
    OptionSpec{OptionId::kOutput, 'o', "output", "FILE",
               "with --dry-run: write it to FILE; - is standard output"},
    OptionSpec{OptionId::kCheck, '\0', "check", "",
               "check the configuration and the files it names"},
    OptionSpec{OptionId::kDue, '\0', "due", "", "list the due lines and what a run does with each"},
    OptionSpec{OptionId::kWait, '\0', "wait", "MINUTES",
               "wait up to MINUTES for the processor's busy flag"},
    OptionSpec{OptionId::kLog, '\0', "log", "FILE",
               "append every line of the run to FILE, as LOGFILE does"},
    OptionSpec{OptionId::kQuiet, 'q', "quiet", "", "show only warnings and fatal ends"},
    OptionSpec{OptionId::kHelp, 'h', "help", "", "show this help"},
    OptionSpec{OptionId::kVersion, 'V', "version", "", "show the version and the platform"},
};

// The options that a command line gave, before they are judged together.
struct GivenOptions {
  std::string configuration;   // the value of the last -c
  std::string configSpelling;  // "-c" or "--config" as it was written; empty: no -c
  bool dryRun = false;
  bool due = false;
  bool check = false;
  bool quiet = false;
  std::string output;          // the value of the last -o
  std::string outputSpelling;  // "-o" or "--output" as it was written; empty: no -o
  std::string wait;            // the value of the last --wait, as written; empty: no --wait
  std::string log;             // the value of the last --log; empty: no --log
};

// An argument that the parser reads as options: "-" alone and "" are names.
bool LooksLikeOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

const OptionSpec* FindShort(char name) {
  const auto found = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec& o) {
    return o.shortName != '\0' && o.shortName == name;
  });
  return found == kOptions.end() ? nullptr : &*found;
}

const OptionSpec* FindLong(std::string_view name) {
  const auto found = std::find_if(kOptions.begin(), kOptions.end(),
                                  [&](const OptionSpec& o) { return o.longName == name; });
  return found == kOptions.end() ? nullptr : &*found;
}

void Take(const OptionSpec& option, std::string_view spelling, std::string value,
          GivenOptions& given) {
  switch (option.id) {
    case OptionId::kConfig:
      given.configuration = std::move(value);
      given.configSpelling = spelling;
      break;
    case OptionId::kDryRun:
      given.dryRun = true;
      break;
    case OptionId::kOutput:
      given.output = std::move(value);
      given.outputSpelling = spelling;
      break;
    case OptionId::kCheck:
      given.check = true;
      break;
    case OptionId::kDue:
      given.due = true;
      break;
    case OptionId::kWait:
      given.wait = std::move(value);
      break;
    case OptionId::kLog:
      given.log = std::move(value);
      break;
    case OptionId::kQuiet:
      given.quiet = true;
      break;
    case OptionId::kHelp:
    case OptionId::kVersion:
      break;  // answered before the other options are judged
  }
}

// "option "-o" needs a file name", "option "--wait" needs a number of minutes".
std::string NeedsValue(std::string_view spelling, const OptionSpec& option) {
  const std::string_view what = option.argument == "FILE"      ? "file name"
                                : option.argument == "MINUTES" ? "number of minutes"
                                                               : option.argument;
  return "option " + QuotedText(spelling) + " needs a " + std::string(what);
}

// "--name" or "--name=value". The value of an option that takes one may also be the next
// argument; `next` then moves past it. Returns an error text, empty when all is well.
std::string ReadLongOption(const std::vector<std::string>& arguments, std::size_t& next,
                           GivenOptions& given) {
  const std::string_view argument = arguments[next];
  const std::size_t equals = argument.find('=');
  const std::string_view spelling = argument.substr(0, equals);
  const OptionSpec* option = FindLong(spelling.substr(2));
  if (option == nullptr) return "unknown option " + QuotedText(spelling);
  if (option->argument.empty()) {
    if (equals != std::string_view::npos)
      return "option " + QuotedText(spelling) + " takes no value";
    Take(*option, spelling, "", given);
    return "";
  }
  std::string value;
  if (equals != std::string_view::npos) {
    value = argument.substr(equals + 1);
  } else if (next + 1 < arguments.size()) {
    value = arguments[++next];
  }
  if (value.empty()) return NeedsValue(spelling, *option);
  Take(*option, spelling, std::move(value), given);
  return "";
}

// "-x", or a group of short options "-xyz". An option that takes a value takes the rest of
// the group, or the next argument when it ends the group.
std::string ReadShortOptions(const std::vector<std::string>& arguments, std::size_t& next,
                             GivenOptions& given) {
  const std::string_view argument = arguments[next];
  for (std::size_t at = 1; at < argument.size(); ++at) {
    const std::string spelling = std::string("-") + argument[at];
    const OptionSpec* option = FindShort(argument[at]);
    if (option == nullptr) return "unknown option " + QuotedText(spelling);
    if (option->argument.empty()) {
      Take(*option, spelling, "", given);
      continue;
    }
    std::string value(argument.substr(at + 1));
    if (value.empty() && next + 1 < arguments.size()) value = arguments[++next];
    if (value.empty()) return NeedsValue(spelling, *option);
    Take(*option, spelling, std::move(value), given);
    break;
  }
  return "";
}

CommandLine UsageError(std::string error) {
  CommandLine command;
  command.action = CommandAction::kUsageError;
  command.error = std::move(error);
  return command;
}

// The wait of "--wait MINUTES": decimal digits alone, from 0 to kMaxWaitMinutes. Returns an
// error text, empty when all is well.
std::string ReadWait(const std::string& text, BusyWait& wait) {
  const char* const end = text.data() + text.size();
  unsigned minutes = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, minutes);
  if (text.empty() || error != std::errc() || stop != end || minutes > kMaxWaitMinutes) {
    return "option \"--wait\" takes a number of minutes from 0 to " + DecimalText(kMaxWaitMinutes) +
           ", not " + QuotedText(text);
  }
  wait = WaitOfMinutes(minutes);
  return "";
}

// Judges the options together: the modes must fit each other, and the configuration file is
// named once at most. `positional` is the name given as CONFIGFILE, empty for none.
CommandLine Decide(const GivenOptions& given, const std::string& positional) {
  CommandLine command;
  if (!given.configSpelling.empty() && !positional.empty()) {
    return UsageError("option " + QuotedText(given.configSpelling) + " and " +
                      QuotedText(positional) + " both name the configuration file");
  }
  if (!given.configSpelling.empty()) {
    command.run.configurationName = given.configuration;
  } else if (!positional.empty()) {
    command.run.configurationName = positional;
  }
  if (given.check && given.dryRun) return UsageError("--check and --dry-run do not go together");
  if (given.due && (given.check || given.dryRun)) {
    return UsageError(std::string("--due and ") + (given.check ? "--check" : "--dry-run") +
                      " do not go together");
  }
  if (given.check && (!given.wait.empty() || !given.log.empty())) {
    return UsageError(std::string("--check and ") + (given.wait.empty() ? "--log" : "--wait") +
                      " do not go together");
  }
  if (!given.outputSpelling.empty() && !given.dryRun) {
    return UsageError("option " + QuotedText(given.outputSpelling) + " works only with --dry-run");
  }
  if (!given.wait.empty()) {
    if (std::string error = ReadWait(given.wait, command.run.wait); !error.empty())
      return UsageError(std::move(error));
  }
  command.action = given.check ? CommandAction::kCheck : CommandAction::kRun;
  command.run.mode = given.dryRun ? RunMode::kPreview
                     : given.due  ? RunMode::kDue
                                  : RunMode::kNormal;
  // A preview goes to standard output unless -o names a file: the announcement that waits
  // for the poster in OUTFILENAME is replaced only when asked for by name.
  command.run.previewOutput =
      given.dryRun && given.output.empty() ? std::string(kStandardOutputName) : given.output;
  command.run.quiet = given.quiet;
  command.run.logFileName = given.log;
  return command;
}

// "-n, --dry-run" or "    --check", with the value's name behind the long name.
std::string Spellings(const OptionSpec& option) {
  std::string text = "    ";
  if (option.shortName != '\0') text = std::string("-").append(1, option.shortName).append(", ");
  text.append("--").append(option.longName);
  if (!option.argument.empty()) text.append(" ").append(option.argument);
  return text;
}

// The help or version option among the arguments before "--", wherever it stands: after the
// configuration file name, beside an unknown option, as the value of -o, or in a group of
// short options. Help wins over version. Null when neither is asked for.
const OptionSpec* HelpOrVersionAsked(const std::vector<std::string>& arguments) {
  bool version = false;
  for (std::size_t next = 1; next < arguments.size() && arguments[next] != "--"; ++next) {
    const std::string_view argument = arguments[next];
    if (!LooksLikeOption(argument)) continue;
    std::vector<const OptionSpec*> options;
    if (argument.starts_with("--")) {
      options.push_back(FindLong(argument.substr(2, argument.find('=') - 2)));
    } else {
      for (std::size_t at = 1; at < argument.size(); ++at) {
        const OptionSpec* option = FindShort(argument[at]);
        options.push_back(option);
        if (option != nullptr && !option->argument.empty()) break;  // the rest is its value
      }
    }
    for (const OptionSpec* option : options) {
      if (option == nullptr) continue;
      if (option->id == OptionId::kHelp) return option;
      version = version || option->id == OptionId::kVersion;
    }
  }
  return version ? FindLong("version") : nullptr;
}

// One row of the exit-status table, its meaning wrapped at word boundaries so that every
// line fits a terminal of 80 columns.
void AppendStatusRow(const ExitStatusRow& row, std::vector<std::string>& lines) {
  constexpr std::size_t kIndent = 9;
  constexpr std::size_t kWidth = 79;
  std::string line = "  " + std::string(row.status);
  line.resize(kIndent, ' ');
  std::size_t start = 0;
  const std::string_view meaning = row.meaning;
  while (start < meaning.size()) {
    std::size_t end = meaning.size();
    if (end - start > kWidth - kIndent) {
      end = meaning.rfind(' ', start + kWidth - kIndent);
      if (end == std::string_view::npos || end <= start) end = start + kWidth - kIndent;
    }
    line.append(meaning.substr(start, end - start));
    lines.push_back(line);
    line.assign(kIndent, ' ');
    start = meaning.find_first_not_of(' ', end);
    if (start == std::string_view::npos) break;
  }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  if (const OptionSpec* answer = HelpOrVersionAsked(arguments)) {
    CommandLine command;
    command.action = answer->id == OptionId::kHelp ? CommandAction::kHelp : CommandAction::kVersion;
    return command;
  }
  GivenOptions given;
  std::size_t next = 1;
  for (; next < arguments.size(); ++next) {
    const std::string& argument = arguments[next];
    if (argument == "--") {
      ++next;
      break;
    }
    if (!LooksLikeOption(argument)) break;
    const std::string error = argument.starts_with("--") ? ReadLongOption(arguments, next, given)
                                                         : ReadShortOptions(arguments, next, given);
    if (!error.empty()) return UsageError(error);
  }

  // The name is taken whole: a shortened name could open some other file.
  std::string positional;
  if (next < arguments.size()) {
    positional = arguments[next];
    for (std::size_t later = next + 1; later < arguments.size(); ++later) {
      if (LooksLikeOption(arguments[later])) {
        return UsageError("option " + QuotedText(arguments[later]) +
                          " stands after the configuration file name; options go first");
      }
    }
  }
  return Decide(given, positional);
}

std::vector<std::string> UsageText() {
  std::size_t column = 0;
  for (const OptionSpec& option : kOptions) column = std::max(column, Spellings(option).size());
  std::vector<std::string> lines = {
      "Usage: kestrune [OPTION]... [CONFIGFILE]",
      "Announce the newly arrived files of the query file, then mark them as announced.",
      "",
      "CONFIGFILE (or -c FILE, not both) is the configuration file, kestrune.cfg when",
      "it is left out. Give a name that begins with \"-\" as ./-name, or after the",
      "option --.",
      "",
      "Options:",
  };
  for (const OptionSpec& option : kOptions) {
    std::string line = "  " + Spellings(option);
    line.resize(2 + column + 2, ' ');
    lines.push_back(line + std::string(option.help));
  }
  const std::vector<std::string> wait = {
      "",
      "A run, a preview and --due look for the processor's busy flag at once and after",
      "each minute of --wait MINUTES (0 to " + DecimalText(kMaxWaitMinutes) +
          "): MINUTES + 1 looks. A flag",
      "still there at the last look ends the run with status 4; --wait 0 looks once",
      "and deletes nothing. Without --wait, " + DecimalText(kDefaultBusyWait.looks) +
          " looks, each followed by a minute's pause.",
  };
  lines.insert(lines.end(), wait.begin(), wait.end());
  lines.push_back("");
  lines.push_back("Exit status:");
  for (const ExitStatusRow& row : kExitStatusRows) AppendStatusRow(row, lines);
  const std::vector<std::string> rest = {
      "",
      "The manual pages: man kestrune, man kestrune.cfg. The user guide: guide.md in",
      "share/doc/kestrune/ (on Windows guide.md and the pages as text beside",
      "kestrune.exe).",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

std::vector<std::string> CommandLineOptions() {
  std::vector<std::string> spellings;
  for (const OptionSpec& option : kOptions) {
    if (option.shortName != '\0') spellings.push_back(std::string("-") + option.shortName);
    spellings.push_back("--" + std::string(option.longName));
  }
  spellings.push_back("--");
  return spellings;
}

}  // namespace kestrune
