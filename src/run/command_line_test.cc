// The command line: options first, then the configuration file; what each line asks for.

#include "run/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_status.h"
#include "common/text.h"

namespace kestrune {
namespace {

using Arguments = std::vector<std::string>;

// One expected parse result. The rows are filled by position, so a row spells out its fields up to
// the last one that differs from the defaults below, and a field inserted in the middle would
// shift the values of every longer row. The defaults are what a bare "kestrune" must yield.
struct Row {
  Arguments arguments;
  CommandAction action;
  RunMode mode = RunMode::kNormal;
  // Compared for help and version rows too, which leave it at the default: "foo.cfg --help" has to
  // answer with "kestrune.cfg" still in place.
  std::string configurationName = "kestrune.cfg";
  // Empty means no preview. A preview row without -o has to say "-" here, because the parser fills
  // in the standard output's name itself.
  std::string previewOutput = "";
  bool quiet = false;
  // A row that names a log file repeats kDefaultBusyWait here merely to reach the field after it.
  BusyWait wait = kDefaultBusyWait;
  std::string logFileName = "";
};

// Puts each argument in brackets so that empty arguments and blanks show in a failure message:
// "kestrune", "", "-n" becomes [kestrune][][-n], and " 2" becomes [ 2]. No arguments at all give
// an empty text.
std::string Shown(const Arguments& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

// Runs every row through ParseCommandLine and compares the result field by field. The rows also
// fix precedence: help wins over version and over unknown options, a repeated -o, -c, --wait or
// --log takes its last value, and "--help" after "--" is a plain name.
TEST(CommandLineTest, WhatEachCommandLineAsksFor) {
  // 304 characters, expected back whole: a name of this length may be neither cut nor refused.
  const std::string longName = std::string(300, 'c') + ".cfg";
  // In a group of short options, -o takes the rest of the group as its value, or the next argument
  // when nothing is left: "-nqop.txt" is -n, -q and the file "p.txt", while "-nqo" followed by "-"
  // names the standard output. Hence the "h" in "-nohelp.txt" belongs to a file name and asks for
  // no help, whereas a separate "--help" after -o still does.
  const Row rows[] = {
      // Plain names, as they always were: the first one, empty for the default, the rest
      // ignored.
      {{}, CommandAction::kRun},
      {{"kestrune"}, CommandAction::kRun},
      {{"kestrune", ""}, CommandAction::kRun},
      {{"kestrune", "my.cfg"}, CommandAction::kRun, RunMode::kNormal, "my.cfg"},
      {{"kestrune", "my.cfg", "other.cfg"}, CommandAction::kRun, RunMode::kNormal, "my.cfg"},
      {{"kestrune", "", "other.cfg"}, CommandAction::kRun},
      {{"kestrune", longName}, CommandAction::kRun, RunMode::kNormal, longName},
      {{"kestrune", "-"}, CommandAction::kRun, RunMode::kNormal, "-"},
      // Each option.
      {{"kestrune", "-h"}, CommandAction::kHelp},
      {{"kestrune", "--help"}, CommandAction::kHelp},
      {{"kestrune", "-V"}, CommandAction::kVersion},
      {{"kestrune", "--version"}, CommandAction::kVersion},
      // A preview goes to standard output unless -o names a file.
      {{"kestrune", "-n"}, CommandAction::kRun, RunMode::kPreview, "kestrune.cfg", "-"},
      {{"kestrune", "--dry-run", "my.cfg"}, CommandAction::kRun, RunMode::kPreview, "my.cfg", "-"},
      {{"kestrune", "--check"}, CommandAction::kCheck},
      {{"kestrune", "--due", "my.cfg"}, CommandAction::kRun, RunMode::kDue, "my.cfg"},
      {{"kestrune", "-q", "--due"}, CommandAction::kRun, RunMode::kDue, "kestrune.cfg", "", true},
      {{"kestrune", "--check", "my.cfg"}, CommandAction::kCheck, RunMode::kNormal, "my.cfg"},
      {{"kestrune", "-q"}, CommandAction::kRun, RunMode::kNormal, "kestrune.cfg", "", true},
      {{"kestrune", "--quiet", "x.cfg"}, CommandAction::kRun, RunMode::kNormal, "x.cfg", "", true},
      // The preview's output in every spelling.
      {{"kestrune", "-n", "-o", "p.txt"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "p.txt"},
      {{"kestrune", "-n", "-op.txt"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "p.txt"},
      {{"kestrune", "-n", "--output", "p.txt"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "p.txt"},
      {{"kestrune", "--output=p.txt", "-n"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "p.txt"},
      {{"kestrune", "-n", "-o", "-"}, CommandAction::kRun, RunMode::kPreview, "kestrune.cfg", "-"},
      {{"kestrune", "-n", "-o", "./-"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "./-"},
      {{"kestrune", "-n", "-o", "a", "-o", "b"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "b"},
      // Combined options, also in one group.
      {{"kestrune", "-n", "-q", "-o", "-", "my.cfg"},
       CommandAction::kRun,
       RunMode::kPreview,
       "my.cfg",
       "-",
       true},
      {{"kestrune", "-nqo", "-", "my.cfg"},
       CommandAction::kRun,
       RunMode::kPreview,
       "my.cfg",
       "-",
       true},
      {{"kestrune", "-nqop.txt"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "p.txt",
       true},
      {{"kestrune", "--check", "-q"},
       CommandAction::kCheck,
       RunMode::kNormal,
       "kestrune.cfg",
       "",
       true},
      // Help and version answer whatever else is given.
      {{"kestrune", "-n", "--help"}, CommandAction::kHelp},
      {{"kestrune", "--check", "-n", "-h"}, CommandAction::kHelp},
      {{"kestrune", "-V", "-o", "x"}, CommandAction::kVersion},
      {{"kestrune", "foo.cfg", "--help"}, CommandAction::kHelp},
      {{"kestrune", "--bogus", "--help"}, CommandAction::kHelp},
      {{"kestrune", "-x", "-V"}, CommandAction::kVersion},
      {{"kestrune", "--version", "-h"}, CommandAction::kHelp},
      {{"kestrune", "-qh"}, CommandAction::kHelp},
      {{"kestrune", "-n", "-o", "--help"}, CommandAction::kHelp},
      {{"kestrune", "-nohelp.txt"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "help.txt"},
      // The configuration named by -c, as CONFIGFILE names it.
      {{"kestrune", "-c", "night.cfg"}, CommandAction::kRun, RunMode::kNormal, "night.cfg"},
      {{"kestrune", "-cnight.cfg"}, CommandAction::kRun, RunMode::kNormal, "night.cfg"},
      {{"kestrune", "--config", "night.cfg"}, CommandAction::kRun, RunMode::kNormal, "night.cfg"},
      {{"kestrune", "--config=night.cfg", "--check"},
       CommandAction::kCheck,
       RunMode::kNormal,
       "night.cfg"},
      {{"kestrune", "-qc", "night.cfg", "--due"},
       CommandAction::kRun,
       RunMode::kDue,
       "night.cfg",
       "",
       true},
      {{"kestrune", "-c", "-odd.cfg"}, CommandAction::kRun, RunMode::kNormal, "-odd.cfg"},
      {{"kestrune", "-c", "a.cfg", "-c", "b.cfg"}, CommandAction::kRun, RunMode::kNormal, "b.cfg"},
      // An empty CONFIGFILE counts as none.
      {{"kestrune", "-c", "night.cfg", ""}, CommandAction::kRun, RunMode::kNormal, "night.cfg"},
      // The wait, for a run, a preview and --due.
      {{"kestrune", "--wait", "0"},
       CommandAction::kRun,
       RunMode::kNormal,
       "kestrune.cfg",
       "",
       false,
       WaitOfMinutes(0)},
      {{"kestrune", "--wait=2", "-n"},
       CommandAction::kRun,
       RunMode::kPreview,
       "kestrune.cfg",
       "-",
       false,
       WaitOfMinutes(2)},
      {{"kestrune", "--due", "--wait", "1440"},
       CommandAction::kRun,
       RunMode::kDue,
       "kestrune.cfg",
       "",
       false,
       WaitOfMinutes(1440)},
      {{"kestrune", "--wait", "007", "--wait", "3"},
       CommandAction::kRun,
       RunMode::kNormal,
       "kestrune.cfg",
       "",
       false,
       WaitOfMinutes(3)},
      // The log, for a run, a preview and --due; the last one named wins.
      {{"kestrune", "--log", "run.log", "-q"},
       CommandAction::kRun,
       RunMode::kNormal,
       "kestrune.cfg",
       "",
       true,
       kDefaultBusyWait,
       "run.log"},
      {{"kestrune", "--log=a.log", "--due", "--log", "/var/log/b.log", "night.cfg"},
       CommandAction::kRun,
       RunMode::kDue,
       "night.cfg",
       "",
       false,
       kDefaultBusyWait,
       "/var/log/b.log"},
      // Names that begin with "-".
      {{"kestrune", "--", "-odd.cfg"}, CommandAction::kRun, RunMode::kNormal, "-odd.cfg"},
      {{"kestrune", "-n", "--", "--help"}, CommandAction::kRun, RunMode::kPreview, "--help", "-"},
      {{"kestrune", "./--help"}, CommandAction::kRun, RunMode::kNormal, "./--help"},
      {{"kestrune", "--", ""}, CommandAction::kRun},
      {{"kestrune", "--"}, CommandAction::kRun},
  };
  for (const Row& row : rows) {
    // Adds the arguments to each failure message of this pass. The checks are EXPECT, so one
    // failing row does not hide the rows after it.
    SCOPED_TRACE(Shown(row.arguments));
    const CommandLine command = ParseCommandLine(row.arguments);
    // A row that is wrongly refused shows the parser's own error text next to the mismatch.
    EXPECT_EQ(command.action, row.action) << command.error;
    // Stands before the skip below, so the name is checked for every action.
    EXPECT_EQ(command.run.configurationName, row.configurationName);
    // Help and version use none of the remaining fields, so the test leaves their values open: "-n
    // --help" may or may not come back as a preview, and its row need not say which.
    if (row.action != CommandAction::kRun && row.action != CommandAction::kCheck) continue;
    EXPECT_EQ(command.run.mode, row.mode);
    EXPECT_EQ(command.run.previewOutput, row.previewOutput);
    EXPECT_EQ(command.run.quiet, row.quiet);
    // "--wait 007 --wait 3" expects three minutes and no error, so leading zeros must be accepted
    // even in a value that a later one replaces.
    EXPECT_EQ(command.run.wait, row.wait);
    EXPECT_EQ(command.run.logFileName, row.logFileName);
  }
}

// Compares whole messages, so any change of wording in the parser has to be made here as well. A
// message about one option quotes the spelling that was typed, "-o" or "--output", without an
// attached value ("--colour=red" gives "--colour") and singled out of its group ("-nx" gives
// "-x"). Messages about two options that exclude each other use the long names, even for -n.
TEST(CommandLineTest, ErrorsNameWhatIsWrong) {
  // Holds no action, since every row expects kUsageError.
  const struct {
    Arguments arguments;
    // The wait rows mark the upper edge together with the test above: 1440 is accepted there, 1441
    // refused here. The value of twenty nines is larger than a 64-bit integer can hold and must be
    // refused too, not wrapped into the range.
    std::string error;
  } rows[] = {
      {{"kestrune", "-v"}, "unknown option \"-v\""},
      {{"kestrune", "-x", "my.cfg"}, "unknown option \"-x\""},
      {{"kestrune", "-nx"}, "unknown option \"-x\""},
      {{"kestrune", "--dryrun"}, "unknown option \"--dryrun\""},
      {{"kestrune", "--colour=red"}, "unknown option \"--colour\""},
      {{"kestrune", "---"}, "unknown option \"---\""},
      {{"kestrune", "--dry-run=yes"}, "option \"--dry-run\" takes no value"},
      {{"kestrune", "-n", "-o"}, "option \"-o\" needs a file name"},
      {{"kestrune", "-n", "-o", ""}, "option \"-o\" needs a file name"},
      {{"kestrune", "-n", "--output"}, "option \"--output\" needs a file name"},
      {{"kestrune", "-n", "--output="}, "option \"--output\" needs a file name"},
      {{"kestrune", "-o", "p.txt"}, "option \"-o\" works only with --dry-run"},
      {{"kestrune", "--check", "--output", "p.txt"},
       "option \"--output\" works only with --dry-run"},
      {{"kestrune", "--check", "-n"}, "--check and --dry-run do not go together"},
      {{"kestrune", "--due", "--check"}, "--due and --check do not go together"},
      {{"kestrune", "-n", "--due"}, "--due and --dry-run do not go together"},
      // The configuration named twice.
      {{"kestrune", "-c", "a.cfg", "b.cfg"},
       "option \"-c\" and \"b.cfg\" both name the configuration file"},
      {{"kestrune", "--config=a.cfg", "--", "b.cfg"},
       "option \"--config\" and \"b.cfg\" both name the configuration file"},
      {{"kestrune", "-c"}, "option \"-c\" needs a file name"},
      {{"kestrune", "--config="}, "option \"--config\" needs a file name"},
      // The wait: whole minutes from 0 to 1440, written as digits alone.
      {{"kestrune", "--wait"}, "option \"--wait\" needs a number of minutes"},
      {{"kestrune", "--wait="}, "option \"--wait\" needs a number of minutes"},
      {{"kestrune", "--wait", "-1"},
       "option \"--wait\" takes a number of minutes from 0 to 1440, not \"-1\""},
      {{"kestrune", "--wait", "+2"},
       "option \"--wait\" takes a number of minutes from 0 to 1440, not \"+2\""},
      {{"kestrune", "--wait", "2m"},
       "option \"--wait\" takes a number of minutes from 0 to 1440, not \"2m\""},
      {{"kestrune", "--wait", "1.5"},
       "option \"--wait\" takes a number of minutes from 0 to 1440, not \"1.5\""},
      {{"kestrune", "--wait", " 2"},
       "option \"--wait\" takes a number of minutes from 0 to 1440, not \" 2\""},
      {{"kestrune", "--wait", "1441"},
       "option \"--wait\" takes a number of minutes from 0 to 1440, not \"1441\""},
      {{"kestrune", "--wait", "99999999999999999999"},
       "option \"--wait\" takes a number of minutes from 0 to 1440, not "
       "\"99999999999999999999\""},
      {{"kestrune", "--check", "--wait", "2"}, "--check and --wait do not go together"},
      // The log of a run: a check keeps none.
      {{"kestrune", "--log"}, "option \"--log\" needs a file name"},
      {{"kestrune", "--log="}, "option \"--log\" needs a file name"},
      {{"kestrune", "--check", "--log", "run.log"}, "--check and --log do not go together"},
      // An option after the name would otherwise be ignored, and a preview would mark.
      {{"kestrune", "my.cfg", "--dry-run"},
       "option \"--dry-run\" stands after the configuration file name; options go first"},
      {{"kestrune", "", "-n"},
       "option \"-n\" stands after the configuration file name; options go first"},
      {{"kestrune", "--", "-a.cfg", "-q"},
       "option \"-q\" stands after the configuration file name; options go first"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Shown(row.arguments));
    const CommandLine command = ParseCommandLine(row.arguments);
    // What the run request holds after a usage error is left unchecked, so callers should not
    // build on it.
    EXPECT_EQ(command.action, CommandAction::kUsageError);
    EXPECT_EQ(command.error, row.error);
  }
}

// The usage text names every option, the configuration file and the exit statuses, in lines
// that fit a terminal.
TEST(CommandLineTest, UsageTextNamesEveryOptionAndStatus) {
  const std::vector<std::string> usage = UsageText();
  std::string text;
  for (const std::string& line : usage) {
    // Counts bytes, not characters; a line of exactly 80 still passes.
    EXPECT_LE(line.size(), 80u) << line;
    // The line breaks let the searches below tie a status to the start of a line.
    text += line + "\n";
  }
  for (const std::string& option : CommandLineOptions()) {
    // The blank in front keeps a short option from being found inside a long one: "-c" occurs in
    // "--check", but " -c" does not. The end is left open, so "--output=FILE" would count for
    // "--output".
    EXPECT_NE(text.find(" " + option), std::string::npos) << option;
  }
  EXPECT_NE(text.find("Usage: kestrune [OPTION]... [CONFIGFILE]"), std::string::npos);
  // The break and the two blanks fix the indent, and the blank behind keeps "1" from matching a
  // longer number. This list is written by hand, so a new status has to be added here too.
  for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  other "}) {
    EXPECT_NE(text.find(status), std::string::npos) << status;
  }
  EXPECT_NE(text.find("man kestrune"), std::string::npos);
}

// The usage text's status table, read back as a reader of --help reads it (a status, then its
// meaning over as many lines as it takes), gives every row of the statuses' table whole.
TEST(CommandLineTest, UsageTextGivesEveryStatusWithItsMeaning) {
  const std::vector<std::string> usage = UsageText();
  auto line = std::find(usage.begin(), usage.end(), "Exit status:");
  // Must end the test when the heading is missing, because the loop below starts by stepping past
  // it, which is undefined at the end of the vector.
  ASSERT_NE(line, usage.end());
  std::vector<std::pair<std::string, std::string>> shown;
  // The table runs from the line after the heading to the first empty line or the end of the text.
  for (++line; line != usage.end() && !line->empty(); ++line) {
    // The status stands within the first nine characters and its meaning starts at the tenth.
    // Looking for a word in this part alone keeps the first word of a continued meaning from being
    // taken for a status.
    const std::string head = line->substr(0, 9);
    const std::string status(NthWord(head, 1));
    // substr throws when its start lies beyond the end, so a line shorter than nine characters
    // starts at its own end and gives an empty meaning.
    const std::string meaning = line->substr(std::min<std::size_t>(9, line->size()));
    if (!status.empty()) {
      shown.emplace_back(status, meaning);
    } else if (!shown.empty()) {
      // A line without a status continues the row before it. One blank replaces the line break, so
      // a wrapped meaning equals the unbroken text of the table, provided that the wrapped lines
      // carry no extra blanks.
      shown.back().second += " " + meaning;
    }
  }
  std::vector<std::pair<std::string, std::string>> table;
  for (const ExitStatusRow& row : kExitStatusRows) {
    table.emplace_back(std::string(row.status), std::string(row.meaning));
  }
  // Compares order and number as well as text: a missing, additional or swapped row fails, and so
  // does a meaning that differs by one character.
  EXPECT_EQ(shown, table);
}

}  // namespace
}  // namespace kestrune
