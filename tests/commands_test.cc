// Whole runs of the command-line options over the example set, kept in memory: the preview
// against a real run on a copy, quiet runs, the check, help, version and wrong command lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/identification.h"
#include "memory_platform.h"
#include "run/command_line.h"
#include "run/run.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::ReadFile;
using testing::TestPlatform;

using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

const std::filesystem::path kSourceDir = KESTRUNE_SOURCE_DIR;

// The example set's files (its schedule examples left out), with an announcement of an
// earlier run still waiting for the poster.
Files ExampleSet() {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / "examples")) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  files["kestrune.out"] = "The announcement of the last run, not yet posted.\r\n";
  return files;
}

// The console of a run of the example set up to the end of its reading.
Lines ReadingLines() {
  return {StartUpLine(), " - Working with query file qiv.que", " - Reading .que file.",
          " - Sorting areas.", " - Compiling .que file into memory."};
}

Lines PreviewLines() {
  Lines lines = ReadingLines();
  for (const char* line :
       {" - Writing header.", " - Writing announce.", " - Writing footer.",
        " - Preview: nothing marked.", " - Announced 10 files in 6 areas (4702288869 bytes).",
        "Kestrune end its not easy work."}) {
    lines.push_back(line);
  }
  return lines;
}

// The lines of `text`, each without its line feed.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// A run over files in memory: the files, the console and what the status was.
struct MemoryRun {
  explicit MemoryRun(Files files) { memory.files = std::move(files); }
  int Run(const Lines& arguments) { return RunKestrune(platform, platform, arguments); }

  MemoryPlatform memory;
  TestPlatform platform{memory};
};

// The files of `after` that differ from `before` (also those added or removed).
std::vector<std::string> ChangedFiles(const Files& before, const Files& after) {
  std::vector<std::string> changed;
  for (const auto& [name, content] : after) {
    const auto old = before.find(name);
    if (old == before.end() || old->second != content) changed.push_back(name);
  }
  for (const auto& [name, content] : before) {
    if (after.count(name) == 0) changed.push_back(name);
  }
  return changed;
}

// A preview writes exactly the bytes that a real run on a copy writes, and leaves every
// other file byte for byte as it was: no marks, no completion flag, no busy flag, and the
// waiting announcement untouched unless the preview itself goes to OUTFILENAME.
TEST(PreviewTest, WritesWhatARunWritesAndChangesNothingElse) {
  const Files original = ExampleSet();
  MemoryRun real(original);
  ASSERT_EQ(real.Run({"kestrune"}), 0);
  const std::string announcement = real.memory.files.at("kestrune.out");
  ASSERT_EQ(ChangedFiles(original, real.memory.files),
            (std::vector<std::string>{"kestrune.out", "newarea.flg", "qiv.que"}));

  const struct {
    Lines arguments;
    std::string output;  // the file the preview writes; empty for the standard output
  } rows[] = {
      // Without -o to standard output: the announcement waiting for the poster stays.
      {{"kestrune", "-n"}, ""},
      {{"kestrune", "--dry-run", "kestrune.cfg"}, ""},
      {{"kestrune", "-n", "-o", "kestrune.out"}, "kestrune.out"},
      {{"kestrune", "-n", "-o", "preview.txt"}, "preview.txt"},
      {{"kestrune", "-q", "--dry-run", "--output=preview.txt"}, "preview.txt"},
      {{"kestrune", "-n", "-o", "-"}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.output);
    MemoryRun preview(original);
    ASSERT_EQ(preview.Run(row.arguments), 0);
    if (row.output.empty()) {
      EXPECT_EQ(preview.platform.standardOutput, announcement);
      EXPECT_EQ(ChangedFiles(original, preview.memory.files), std::vector<std::string>{});
    } else {
      EXPECT_EQ(preview.memory.files[row.output], announcement);
      EXPECT_EQ(ChangedFiles(original, preview.memory.files), std::vector<std::string>{row.output});
      EXPECT_TRUE(preview.memory.standardOutput.empty());
    }
  }
}

// With nothing due and WRITEEMPTYANNOUNCES off a run deletes its announcement; a preview
// deletes nothing and leaves what the run wrote before deleting it.
TEST(PreviewTest, DeletesNoEmptyAnnouncement) {
  MemoryRun first(ExampleSet());
  ASSERT_EQ(first.Run({"kestrune"}), 0);
  const Files marked = first.memory.files;
  MemoryRun real(marked);
  ASSERT_EQ(real.Run({"kestrune"}), 0);
  EXPECT_EQ(real.memory.files.count("kestrune.out"), 0u);

  Files keepEmpty = marked;
  keepEmpty["kestrune.cfg"] += "WRITEEMPTYANNOUNCES YES\r\n";
  MemoryRun kept(keepEmpty);
  ASSERT_EQ(kept.Run({"kestrune"}), 0);

  MemoryRun preview(marked);
  ASSERT_EQ(preview.Run({"kestrune", "-n", "-o", "kestrune.out"}), 0);
  EXPECT_EQ(preview.memory.files.at("kestrune.out"), kept.memory.files.at("kestrune.out"));
  EXPECT_EQ(ChangedFiles(marked, preview.memory.files), std::vector<std::string>{"kestrune.out"});
}

// The preview takes the busy flag for its reading and gives it back before it writes, so
// that a slow reader of its output never holds up the processor.
TEST(PreviewTest, HoldsTheBusyFlagWhileItReads) {
  class Watching : public TestPlatform {
   public:
    Watching(MemoryPlatform& memory) : TestPlatform(memory), memory_(memory) {}
    void WriteConsoleLine(std::string_view line) override {
      TestPlatform::WriteConsoleLine(line);
      flagHeld.push_back(memory_.files.count("qiv.bsy") != 0);
    }
    std::vector<bool> flagHeld;

   private:
    MemoryPlatform& memory_;
  };
  MemoryPlatform memory;
  memory.files = ExampleSet();
  Watching platform(memory);
  ASSERT_EQ(RunKestrune(platform, platform, {"kestrune", "-n", "-o", "p.txt"}), 0);
  EXPECT_EQ(platform.consoleLines, PreviewLines());
  const std::vector<bool> held = {false, false, true,  true,  true, false,
                                  false, false, false, false, false};
  EXPECT_EQ(platform.flagHeld, held);
  EXPECT_EQ(memory.files.count("qiv.bsy"), 0u);
}

// With "-o -" standard output holds the announcement alone; the log goes to standard error.
TEST(PreviewTest, ToStandardOutputLogsOnStandardError) {
  MemoryRun preview(ExampleSet());
  ASSERT_EQ(preview.Run({"kestrune", "-n", "-o", "-"}), 0);
  EXPECT_TRUE(preview.platform.consoleLines.empty());
  EXPECT_EQ(preview.platform.errorLines, PreviewLines());
  EXPECT_FALSE(preview.platform.standardOutputOpen);
  EXPECT_EQ(preview.platform.standardOutput.rfind(
                ReadFile((kSourceDir / "examples/header.txt").string()), 0),
            0u);
}

// Whatever file operation of a preview fails, the query file and every other file stay as
// they were, no busy flag is left (but by its own failed deletion), and the preview's own
// output is whole or not there (whole without a section that a warning left out).
TEST(PreviewTest, FailingAnywhereChangesNothingButItsOutput) {
  const Files original = ExampleSet();
  MemoryRun clean(original);
  ASSERT_EQ(clean.Run({"kestrune", "-n", "-o", "p.txt"}), 0);
  const std::string preview = clean.memory.files.at("p.txt");
  for (long failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    MemoryRun run(original);
    run.platform.failAt = failAt;
    run.platform.failError = 5;
    run.Run({"kestrune", "-n", "-o", "p.txt"});
    if (run.platform.failedOperation.empty()) break;  // no operation was left to fail
    SCOPED_TRACE(run.platform.failedOperation);
    std::vector<std::string> changed = ChangedFiles(original, run.memory.files);
    const Lines& console = run.platform.consoleLines;
    const bool warned = std::any_of(console.begin(), console.end(), [](const std::string& line) {
      return line.starts_with(" ? ");
    });
    if (run.memory.files.count("p.txt") != 0) {
      if (!warned) {
        EXPECT_EQ(run.memory.files.at("p.txt"), preview);
      }
      std::erase(changed, "p.txt");
    }
    if (run.platform.failedOperation == "delete") std::erase(changed, "qiv.bsy");
    EXPECT_EQ(changed, std::vector<std::string>{});
    ASSERT_LT(failAt, 1000);
  }
}

// --due: every due line with its state, in the order of the file; nothing changes, and the
// busy flag is held only while the query file is read.
TEST(DueTest, ListsEveryDueLineWithItsState) {
  std::string query = "Poll 2:240/1\r\n";
  for (int n = 1; n <= 151; ++n) {  // the 151st finds no room in its area
    query += "Announce f" + std::to_string(n) + ".zip BIG + " + std::to_string(n) +
             " node 00 00 \"    File.\"\r\n";
  }
  query +=
      "Announce old.zip BIG + 1 node 01 00 \"    Announced before.\"\r\n"
      "Announce bad.zip BIG - 7 node 00 00 \"    Unchecked.\"\r\n"
      "Announce new.zip <NEW> + 8 node 00 00 \"    A new area.\"\r\n"
      "Announce skip.zip OLD + 9 node 00 00 \"    Left to another group.\"\r\n"
      "Announce \"tab\there.zip\" BIG + 10 node 00 00 \"    A tab in the name.\"\r\n"
      "     Announce odd.zip BIG + 11 node 00 00 \"    No flags behind nine characters.\"\r\n";
  const Files original = {{"kestrune.cfg", "SHOWNEWAREA NO\r\nSKIPAREAS OLD\r\n"},
                          {"kestrune.tpl", "@a\r\n"},
                          {"qiv.que", query}};
  MemoryRun due(original);
  ASSERT_EQ(due.Run({"kestrune", "--due"}), 0);
  EXPECT_EQ(due.memory.files, original);
  const std::vector<std::string> lines = SplitLines(due.platform.standardOutput);
  // The header, the due lines, a total for each of the six states and one for all.
  ASSERT_EQ(lines.size(), 1u + 156 + 6 + 1);
  EXPECT_EQ(lines.front(), "#line\tarea\tfile\tsize\tstate");
  EXPECT_EQ(lines[1], "2\tBIG\tf1.zip\t1\tannounce");
  EXPECT_EQ(lines[150], "151\tBIG\tf150.zip\t150\tannounce");
  EXPECT_EQ(lines[151], "152\tBIG\tf151.zip\t151\tno room");
  EXPECT_EQ(lines[152], "154\t<BAD>\tbad.zip\t7\tbad");
  EXPECT_EQ(lines[153], "155\t<NEW>\tnew.zip\t8\tnew area, dropped");
  EXPECT_EQ(lines[154], "156\tOLD\tskip.zip\t9\tnot selected");
  // No room, since BIG is full: a tab of a name is shown as "?", so that fields stay apart.
  EXPECT_EQ(lines[155], "157\tBIG\t\"tab?here.zip\"\t10\tno room");
  // Read by words behind the first nine characters: no flags there that a mark could set.
  EXPECT_EQ(lines[156], "158\t<BAD>\tunce\t0\tcannot be marked");
  // The totals keep the columns: the lines in the area column, their bytes in the size column.
  EXPECT_EQ(Lines(lines.end() - 7, lines.end()),
            (Lines{"#total\t150 lines\t\t11325\tannounce", "#total\t1 line\t\t7\tbad",
                   "#total\t1 line\t\t8\tnew area, dropped", "#total\t2 lines\t\t161\tno room",
                   "#total\t1 line\t\t9\tnot selected", "#total\t1 line\t\t0\tcannot be marked",
                   "#total\t156 due lines\t\t11510\tall"}));
  // The log goes to standard error; the warning of the lines without room stands in it.
  EXPECT_TRUE(due.platform.consoleLines.empty());
  const Lines& log = due.platform.errorLines;
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " ? No room for 2 lines in area BIG (150 files already), left for a later "
                      "run."),
            log.end());
  EXPECT_EQ(log.back(), "Kestrune end its not easy work.");
  EXPECT_EQ(due.memory.files.count("qiv.bsy"), 0u);
}

// The list is written to a file without a name beside the query file while the flag is held
// and copied out after it is given back. Whatever file operation of --due fails, its files
// stay as they were and no busy flag is left (but by its own failed deletion); a failure
// ends the run with its status, the output then a beginning of the list at most, and a run
// that ends with status 0 gave the whole list.
TEST(DueTest, FailingAnywhereChangesNothingAndGivesTheFlagBack) {
  // Whether the busy flag is held when the list's file is made and when the output opens.
  class Watching : public TestPlatform {
   public:
    explicit Watching(MemoryPlatform& memory) : TestPlatform(memory), memory_(memory) {}
    int CreateUnnamedIn(FileHandle directory, const std::string& beside,
                        FileHandle& file) override {
      heldAtCreate = memory_.files.count("qiv.bsy") != 0;
      return TestPlatform::CreateUnnamedIn(directory, beside, file);
    }
    int OpenStandardOutput(FileHandle& file) override {
      heldAtOutput = memory_.files.count("qiv.bsy") != 0;
      return TestPlatform::OpenStandardOutput(file);
    }
    bool heldAtCreate = false;
    bool heldAtOutput = true;

   private:
    MemoryPlatform& memory_;
  };
  const Files original = ExampleSet();
  MemoryPlatform memory;
  memory.files = original;
  Watching clean(memory);
  ASSERT_EQ(RunKestrune(clean, clean, {"kestrune", "--due"}), 0);
  EXPECT_TRUE(clean.heldAtCreate);
  EXPECT_FALSE(clean.heldAtOutput);
  const std::string list = clean.standardOutput;
  ASSERT_TRUE(list.ends_with("\tall\n")) << list;
  std::set<std::string> failed;
  for (long failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    MemoryRun run(original);
    run.platform.failAt = failAt;
    run.platform.failError = EIO;
    const int status = run.Run({"kestrune", "--due"});
    const std::string& operation = run.platform.failedOperation;
    if (operation.empty()) break;  // no operation was left to fail
    SCOPED_TRACE(operation);
    failed.insert(operation);
    Files after = run.memory.files;
    if (operation == "delete") after.erase("qiv.bsy");
    EXPECT_EQ(after, original);
    const std::string& output = run.platform.standardOutput;
    if (status == 0) {
      EXPECT_EQ(output, list);
    } else {
      EXPECT_TRUE(list.starts_with(output));
    }
    if (operation == "create unnamed") {
      EXPECT_EQ(status, EIO);
      EXPECT_EQ(run.platform.errorLines.back(),
                "Run-time error 5: error 5 (creating the due list's temporary file beside "
                "qiv.que)");
    }
  }
  // The list's own file took part: made, written and read back.
  for (const char* operation : {"create unnamed", "write", "read"}) {
    EXPECT_EQ(failed.count(operation), 1u) << operation;
  }
}

// A reader of the standard output that goes away (`kestrune --due | head -1`) ends the output
// quietly: no error line, status 0, the busy flag given back and nothing changed; the log on
// standard error says that the output was cut short. Any other failure of the standard
// output still stops the run with its error number.
TEST(StandardOutputTest, AReaderThatGoesAwayEndsTheOutputQuietly) {
  class ClosedOutput : public TestPlatform {
   public:
    using TestPlatform::TestPlatform;
    int OpenStandardOutput(FileHandle& file) override {
      const int error = TestPlatform::OpenStandardOutput(file);
      output = file;
      return error;
    }
    int Write(FileHandle file, const char* data, std::size_t size) override {
      return file == output ? writeError : TestPlatform::Write(file, data, size);
    }
    FileHandle output = 0;
    int writeError = 0;
  };
  const std::string cut = " - Standard output closed by its reader: the rest is not written.";
  const struct {
    Lines arguments;
    int writeError;
    int status;
    std::string lastLines[2];
  } rows[] = {
      {{"kestrune", "--due"}, EPIPE, 0, {cut, "Kestrune end its not easy work."}},
      {{"kestrune", "-n"},
       EPIPE,
       0,
       {" - Announced 10 files in 6 areas (4702288869 bytes).", "Kestrune end its not easy work."}},
      {{"kestrune", "--due"},
       EIO,
       EIO,
       {" - Listing due lines: nothing marked.",
        "Run-time error 5: error 5 (writing standard output)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.back() + " " + std::to_string(row.writeError));
    const Files original = ExampleSet();
    MemoryPlatform memory;
    memory.files = original;
    ClosedOutput platform(memory);
    platform.writeError = row.writeError;
    EXPECT_EQ(RunKestrune(platform, platform, row.arguments), row.status);
    const Lines& log = platform.errorLines;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(Lines(log.end() - 2, log.end()),
              Lines(std::begin(row.lastLines), std::end(row.lastLines)));
    EXPECT_EQ(std::count(log.begin(), log.end(), cut), row.writeError == EPIPE ? 1 : 0);
    EXPECT_TRUE(platform.consoleLines.empty());
    EXPECT_EQ(memory.files, original);
  }
}

// The number of lines of the example's configuration file.
std::size_t ExampleConfigurationLines() {
  const std::string configuration = ExampleSet().at("kestrune.cfg");
  return static_cast<std::size_t>(std::count(configuration.begin(), configuration.end(), '\n'));
}

TEST(QuietTest, ExampleSetPrintsNothing) {
  MemoryRun run(ExampleSet());
  ASSERT_EQ(run.Run({"kestrune", "-q"}), 0);
  EXPECT_TRUE(run.platform.consoleLines.empty());
  EXPECT_TRUE(run.platform.errorLines.empty());
  EXPECT_EQ(run.memory.files.at("kestrune.out"),
            ReadFile((kSourceDir / "tests/golden/example.out").string()));
  EXPECT_EQ(run.memory.files.count("newarea.flg"), 1u);
}

// A quiet run that keeps a line first says where it is: the configuration, and the query file
// once it is known.
TEST(QuietTest, ShowsWarningsFatalEndsAndStandardError) {
  const std::string kConfigurationWhere = " - Working with configuration file kestrune.cfg";
  const std::string kQueryFileWhere = " - Working with query file qiv.que";
  constexpr std::size_t kNameLimit = 100;
  const struct {
    std::string configurationLines;
    bool busyFlagFirst;
    int status;
    Lines console;
    std::size_t errorLines;
  } rows[] = {
      // The unknown keyword stands on the first line behind the example's configuration.
      {"NOSUCH\r\nHEADER missing.txt\r\nSORTAREASBY date\r\n",
       true,
       0,
       {kConfigurationWhere,
        "? Unknown keyword on string " + std::to_string(ExampleConfigurationLines() + 1),
        " ? Unknown method date on keyword \"SortAreasBy\"", kQueryFileWhere,
        " ? Header not found."},
       0},
      // The completion flag's name is longer than the file system takes (kNameLimit).
      {"FOOTER missing.txt\r\nCREATEFLAGIFNEW " + std::string(kNameLimit + 1, 'f') + "\r\n",
       false,
       0,
       {kConfigurationWhere, kQueryFileWhere, " ? Footer not found.", " ? Unable to create flag."},
       0},
      {"SRCFILENAME missing.que\r\n",
       false,
       2,
       {kConfigurationWhere, " - Working with query file missing.que",
        "QIV/tz sourcefile not found", "Exiting with errorlevel 2"},
       0},
      {"TPLFILENAME missing.tpl\r\n",
       false,
       3,
       {kConfigurationWhere, kQueryFileWhere, " ! Template file not found. Exiting",
        "Exiting with errorlevel 3"},
       0},
      // No name: an I/O error stop, on standard error after the lines that say where.
      {"OUTFILENAME \r\n", false, 2, {}, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.configurationLines);
    Files files = ExampleSet();
    files["kestrune.cfg"] += row.configurationLines;
    if (row.busyFlagFirst) files["qiv.bsy"] = "";
    MemoryRun run(files);
    run.memory.nameLengthLimit = kNameLimit;
    // The processor's flag goes at the first pause: the waiting line is progress only.
    run.platform.onSleep = [&] { run.memory.files.erase("qiv.bsy"); };
    EXPECT_EQ(run.Run({"kestrune", "--quiet"}), row.status);
    EXPECT_EQ(run.platform.consoleLines, row.console);
    ASSERT_EQ(run.platform.errorLines.size(), row.errorLines);
    if (row.errorLines > 1) {
      EXPECT_EQ(Lines(run.platform.errorLines.begin(), run.platform.errorLines.begin() + 2),
                (Lines{kConfigurationWhere, kQueryFileWhere}));
    }
  }
  MemoryRun missing(Files{});
  EXPECT_EQ(missing.Run({"kestrune", "-q", "-c", "night.cfg"}), 1);
  EXPECT_EQ(missing.platform.consoleLines,
            (Lines{" - Working with configuration file night.cfg", " ! Config not found.",
                   "Exiting with errorlevel 1"}));
}

// A command line that cannot be understood reads and touches nothing: two lines on standard
// error, status 1.
TEST(CommandLineRunTest, WrongCommandLineTouchesNothing) {
  const struct {
    Lines arguments;
    std::string error;
  } rows[] = {
      {{"kestrune", "-v"}, "kestrune: unknown option \"-v\""},
      {{"kestrune", "--dryrun"}, "kestrune: unknown option \"--dryrun\""},
      {{"kestrune", "kestrune.cfg", "-n"},
       "kestrune: option \"-n\" stands after the configuration file name; options go first"},
      {{"kestrune", "-o", "x.txt"}, "kestrune: option \"-o\" works only with --dry-run"},
      {{"kestrune", "-c", "kestrune.cfg", "kestrune.cfg"},
       "kestrune: option \"-c\" and \"kestrune.cfg\" both name the configuration file"},
      {{"kestrune", "--wait", "soon"},
       "kestrune: option \"--wait\" takes a number of minutes from 0 to 1440, not \"soon\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    const Files original = ExampleSet();
    MemoryRun run(original);
    EXPECT_EQ(run.Run(row.arguments), 1);
    EXPECT_EQ(run.platform.errorLines,
              (Lines{row.error, "Try \"kestrune --help\" for the options."}));
    EXPECT_TRUE(run.platform.consoleLines.empty());
    EXPECT_EQ(run.platform.fileOperations, 0);
    EXPECT_EQ(run.memory.files, original);
  }
}

TEST(CommandLineRunTest, HelpAndVersionTouchNothing) {
  MemoryRun help(ExampleSet());
  EXPECT_EQ(help.Run({"kestrune", "--help"}), 0);
  EXPECT_EQ(help.platform.consoleLines, UsageText());
  MemoryRun version(ExampleSet());
  EXPECT_EQ(version.Run({"kestrune", "-q", "-V"}), 0);
  EXPECT_EQ(version.platform.consoleLines, Lines{StartUpLine()});
  for (const MemoryRun* run : {&help, &version}) {
    EXPECT_TRUE(run->platform.errorLines.empty());
    EXPECT_EQ(run->platform.fileOperations, 0);
  }
}

// A configuration file named like an option is reached as "./--help" or after "--".
// The configuration named by CONFIGFILE, -c or --config; one named like an option is
// reached as "./--help", after "--", or joined to -c ("--help" apart from it asks for help,
// as everywhere before "--").
TEST(CommandLineRunTest, ConfigurationNamedLikeAnOption) {
  for (const Lines& arguments :
       {Lines{"kestrune", "./--help"}, Lines{"kestrune", "--", "--help"},
        Lines{"kestrune", "--config=--help"}, Lines{"kestrune", "-c--help"},
        Lines{"kestrune", "-c", "./--help"}}) {
    SCOPED_TRACE(arguments.back());
    Files files = ExampleSet();
    files["--help"] = files["kestrune.cfg"] + "SRCFILENAME other.que\r\n";
    files["other.que"] = files["qiv.que"];
    MemoryRun run(files);
    run.memory.files["./--help"] = run.memory.files["--help"];  // the memory has no directories
    EXPECT_EQ(run.Run(arguments), 0);
    ASSERT_GE(run.platform.consoleLines.size(), 2u);
    EXPECT_EQ(run.platform.consoleLines[1], " - Working with query file other.que");
    EXPECT_NE(run.memory.files["other.que"], files["other.que"]);
    EXPECT_EQ(run.memory.files["qiv.que"], files["qiv.que"]);
  }
}

// A platform that fails the test on any operation that would change a file.
class ReadOnlyPlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
             FileHandle& file) override {
    if (mode != OpenMode::kReadRegular) ADD_FAILURE() << "opens to write " << leaf;
    return TestPlatform::OpenIn(directory, leaf, mode, file);
  }
  int CreateTemporaryIn(FileHandle directory, const std::string& beside, FileHandle& file,
                        std::string& leaf) override {
    ADD_FAILURE() << "creates a temporary file beside " << beside;
    return TestPlatform::CreateTemporaryIn(directory, beside, file, leaf);
  }
  int DeleteIn(FileHandle directory, const std::string& leaf) override {
    ADD_FAILURE() << "deletes " << leaf;
    return TestPlatform::DeleteIn(directory, leaf);
  }
  int RenameIn(FileHandle directory, const std::string& from, const std::string& to) override {
    ADD_FAILURE() << "renames " << from;
    return TestPlatform::RenameIn(directory, from, to);
  }
};

struct CheckRun {
  explicit CheckRun(Files files) { memory.files = std::move(files); }
  int Run(const Lines& arguments = {"kestrune", "--check"}) {
    return RunKestrune(platform, platform, arguments);
  }
  MemoryPlatform memory;
  ReadOnlyPlatform platform{memory};
};

TEST(CheckTest, ExampleSetIsSilent) {
  const Files original = ExampleSet();
  CheckRun check(original);
  EXPECT_EQ(check.Run({"kestrune", "--check", "kestrune.cfg"}), 0);
  EXPECT_TRUE(check.platform.consoleLines.empty());
  EXPECT_TRUE(check.platform.errorLines.empty());
  EXPECT_EQ(check.memory.files, original);
  // Files with LF line ends throughout read as they are meant: nothing to report.
  Files lineFeeds = original;
  for (auto& [name, content] : lineFeeds) std::erase(content, '\r');
  CheckRun withLineFeeds(lineFeeds);
  EXPECT_EQ(withLineFeeds.Run(), 0);
  EXPECT_EQ(withLineFeeds.platform.consoleLines, Lines{});
  // The busy flag is not looked at: a processor at work does not hold up a check.
  Files busy = original;
  busy["qiv.bsy"] = "";
  CheckRun whileBusy(busy);
  EXPECT_EQ(whileBusy.Run(), 0);
  EXPECT_TRUE(whileBusy.platform.sleeps.empty());
}

// Broken configurations and templates: each problem with its file and line, status 1, and
// the normal run's own messages unchanged.
TEST(CheckTest, NamesEachProblemWithFileAndLine) {
  const struct {
    std::string name;
    Files changes;  // files replaced in the example set; an empty content removes one
    Lines findings;
  } rows[] = {
      {"typo in a keyword",
       {{"kestrune.cfg", "; x\r\nOUTFILNAME typo.out\r\n"}},
       {"kestrune.cfg:2: Unknown keyword \"OUTFILNAME\": did you mean OUTFILENAME?"}},
      {"missing configuration",
       {{"kestrune.cfg", ""}},
       {"kestrune.cfg: Cannot read the configuration file: error 2"}},
      {"missing files",
       {{"kestrune.cfg", "HEADER none.txt\r\nFOOTER footer.txt\r\nTPLFILENAME gone.tpl\r\n"},
        {"qiv.que", ""}},
       // What concerns the whole file comes after the lines of that file.
       {"kestrune.cfg:1: Cannot read the HEADER file none.txt: error 2",
        "kestrune.cfg:3: Cannot read the TPLFILENAME file gone.tpl: error 2",
        "kestrune.cfg: Cannot read the SRCFILENAME file qiv.que (the default): error 2"}},
      {"file name keywords without a file name",
       {{"kestrune.cfg", "TPLFILENAME kestrune.tpl\r\nHEADER\r\nFOOTER\r\nCREATEFLAGIFNEW\r\n"}},
       {"kestrune.cfg:2: HEADER names no file, so none is used",
        "kestrune.cfg:3: FOOTER names no file, so none is used",
        "kestrune.cfg:4: CREATEFLAGIFNEW names no file, so none is used"}},
      {"a setting given twice",
       {{"kestrune.cfg",
         "TPLFILENAME kestrune.tpl\r\nSEPARATOR .\r\nTPLFILENAME kestrune.tpl\r\n"}},
       {"kestrune.cfg:3: TPLFILENAME is set again (also on line 1): the last line wins"}},
      {"codes of the wrong section",
       {{"kestrune.tpl", "@a @t\r\n@l(@f,14 @d30 @F,14)\r\n"}, {"footer.txt", "@V,10 @A\r\n"}},
       {"kestrune.tpl:2: \"@d30\": options need a comma (\"@d,30\"); \"30\" is written as text",
        "kestrune.tpl:2: \"@F\" is a footer code: inside a list it writes nothing",
        "footer.txt:1: \"@V\" takes no options: \",10\" is written as text"}},
      {"files to create in a directory that is not there",
       {{"kestrune.cfg",
         "TPLFILENAME kestrune.tpl\r\nOUTFILENAME out/announce.txt\r\n"
         "CREATEFLAGIFNEW flags/new.flg\r\n"}},
       {"kestrune.cfg:2: Cannot create the OUTFILENAME out/announce.txt in its directory: error 2",
        "kestrune.cfg:3: Cannot create the CREATEFLAGIFNEW flags/new.flg in its directory: error "
        "2"}},
      {"a log that cannot be made, without a name, over the query file",
       {{"kestrune.cfg",
         "TPLFILENAME kestrune.tpl\r\nLOGFILE logs/run.log\r\nLOGFILE\r\nLOGFILE qiv.que\r\n"}},
       {"kestrune.cfg:3: LOGFILE names no file, so none is used",
        "kestrune.cfg:3: LOGFILE is set again (also on line 2): the last line wins",
        "kestrune.cfg:4: LOGFILE is set again (also on line 3): the last line wins",
        "kestrune.cfg:4: LOGFILE and SRCFILENAME name the same file (qiv.que)"}},
      {"a log in a directory that is not there",
       {{"kestrune.cfg", "TPLFILENAME kestrune.tpl\r\nLOGFILE logs/run.log\r\n"}},
       {"kestrune.cfg:2: Cannot create the LOGFILE logs/run.log in its directory: error 2; a run "
        "goes on without a log"}},
      {"an announcement written over the query file",
       {{"kestrune.cfg", "TPLFILENAME kestrune.tpl\r\nOUTFILENAME ./qiv.que\r\n"}},
       {"kestrune.cfg:2: OUTFILENAME and SRCFILENAME name the same file (./qiv.que)"}},
      {"header codes checked as footer lines when asked for",
       {{"kestrune.cfg", "TPLFILENAME kestrune.tpl\r\nHEADER header.txt\r\nHEADERCODES YES\r\n"},
        {"header.txt", "@A areas @f\r\n"}},
       {"header.txt:1: \"@f\" is a list code: in the footer it writes nothing"}},
      {"mixed line ends and a long line",
       {{"header.txt", "New files\r\n" + std::string(300, '=') + "\r\nsee\rbelow\r\n"},
        {"footer.txt", "one\ntwo\r\nthree\rfour\r"}},
       {"header.txt:2: Line longer than 255 characters: only the first 255 are read",
        "header.txt:3: Carriage return without a line feed in a file with LF line ends: it "
        "does not end the line (1 in this file)",
        "footer.txt:3: Carriage return without a line feed in a file with LF line ends: it "
        "does not end the line (2 in this file)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Files files = ExampleSet();
    for (const auto& [name, content] : row.changes) {
      if (content.empty()) {
        files.erase(name);
      } else {
        files[name] = content;
      }
    }
    CheckRun check(files);
    EXPECT_EQ(check.Run(), 1);
    EXPECT_EQ(check.platform.consoleLines, row.findings);
    EXPECT_EQ(check.memory.files, files);
  }
}

// What may be meant is a note: shown, and the check still ends with status 0.
TEST(CheckTest, NotesLeaveTheStatusAtZero) {
  const std::string maskLine = std::to_string(ExampleConfigurationLines() + 1);
  const struct {
    std::string name;
    std::string configurationLine;  // added to the example's configuration
    Files changes;
    Lines findings;
  } rows[] = {
      {"a mask that matches no area",
       "ANNOUNCEAREAS LINUX GAM*\r\n",
       {},
       {"kestrune.cfg:" + maskLine +
        ": note: ANNOUNCEAREAS mask \"LINUX\" matches no area of qiv.que as it is now"}},
      {"a list of masks with a comma",
       "SKIPAREAS GAMES,UTILS\r\n",
       {},
       {"kestrune.cfg:" + maskLine +
            ": note: SKIPAREAS mask \"GAMES,UTILS\" holds a comma or a double quote, which are "
            "matched as they stand: masks are separated by blanks and take no quotes",
        "kestrune.cfg:" + maskLine +
            ": note: SKIPAREAS mask \"GAMES,UTILS\" matches no area of qiv.que as it is now"}},
      {"a footer code in a header that is copied",
       "",
       {{"header.txt", "Files of @D\r\nplain\r\n"}},
       {"header.txt:1: note: \"@D\" is written as it stands: without HEADERCODES YES the "
        "header is copied unchanged"}},
      {"Announce lines read by words or that cannot be marked, and a carriage return inside a "
       "line",
       "",
       {{"qiv.que",
         "Announce  a.zip GAMES + 1 n 00 00 \"    two blanks\"\n"
         "Announce b.zip GAMES + 2 n 00 00 \"    a \r inside\"\n"
         "Announce c.zip GAMES + 3 n 00 00 \"    no closing quote\n"
         "Announce d.zip GAMES + 4 n 07 00 \"    odd flags\"\n"
         "Announce e.zip GAMES + 4 n 01 x\n"}},
       {"qiv.que:1: note: Announce line read by words, not by its fields: the record codec "
        "cannot read it back exactly",
        "qiv.que:2: note: Carriage return without a line feed in a file with LF line ends: it "
        "does not end the line (1 in this file)",
        "qiv.que:3: note: Announce line read by words, not by its fields: the record codec "
        "cannot read it back exactly",
        "qiv.que:4: note: Due Announce line that cannot be marked (its flags are not two digits "
        "with bit 0 clear): a run leaves it out",
        "qiv.que:5: note: Announce line read by words, not by its fields: the record codec "
        "cannot read it back exactly"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Files files = ExampleSet();
    files["kestrune.cfg"] += row.configurationLine;
    for (const auto& [name, content] : row.changes) files[name] = content;
    CheckRun check(files);
    EXPECT_EQ(check.Run(), 0);
    EXPECT_EQ(check.platform.consoleLines, row.findings);
  }
  // With HEADERCODES the header is rendered, and its codes are checked as footer lines.
  Files files = ExampleSet();
  files["kestrune.cfg"] += "HEADERCODES YES\r\n";
  files["header.txt"] = "Files of @D\r\n";
  CheckRun rendered(files);
  EXPECT_EQ(rendered.Run(), 0);
  EXPECT_EQ(rendered.platform.consoleLines, Lines{});
}

// A byte-order mark at the start of an operator's file (as some editors save UTF-8) is
// skipped: a run reads and writes as without it, and the check notes it.
TEST(ByteOrderMarkTest, SkippedInEachOperatorFileAndNoted) {
  const Files original = ExampleSet();
  MemoryRun plain(original);
  ASSERT_EQ(plain.Run({"kestrune"}), 0);
  for (const char* name : {"kestrune.cfg", "kestrune.tpl", "header.txt", "footer.txt"}) {
    SCOPED_TRACE(name);
    Files files = original;
    files[name] = "\xEF\xBB\xBF" + files[name];
    MemoryRun run(files);
    ASSERT_EQ(run.Run({"kestrune"}), 0);
    EXPECT_EQ(run.platform.consoleLines, plain.platform.consoleLines);
    EXPECT_EQ(run.memory.files.at("kestrune.out"), plain.memory.files.at("kestrune.out"));
    EXPECT_EQ(run.memory.files.at("qiv.que"), plain.memory.files.at("qiv.que"));
    CheckRun check(files);
    EXPECT_EQ(check.Run(), 0);
    EXPECT_EQ(check.platform.consoleLines,
              Lines{std::string(name) +
                    ":1: note: The file begins with a UTF-8 byte-order mark (EF BB BF): it is "
                    "skipped"});
  }
}

// A file that fails while it is read is one problem; the check goes on with the others.
TEST(CheckTest, GoesOnAfterAFileThatCannotBeRead) {
  class FailingTemplateRead : public ReadOnlyPlatform {
   public:
    using ReadOnlyPlatform::ReadOnlyPlatform;
    int OpenRegularForReading(const std::string& name, FileHandle& file) override {
      const int error = ReadOnlyPlatform::OpenRegularForReading(name, file);
      if (error == 0 && name == "kestrune.tpl") templateHandle = file;
      return error;
    }
    int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
               std::size_t& got) override {
      if (file == templateHandle) return 5;
      return ReadOnlyPlatform::ReadAt(file, offset, buffer, size, got);
    }
    FileHandle templateHandle = -1;
  };
  MemoryPlatform memory;
  memory.files = ExampleSet();
  memory.files["footer.txt"] = "@x\r\n";
  FailingTemplateRead platform(memory);
  EXPECT_EQ(RunKestrune(platform, platform, {"kestrune", "--check"}), 1);
  EXPECT_EQ(platform.consoleLines,
            (Lines{"kestrune.cfg:14: Cannot read the TPLFILENAME file kestrune.tpl: error 5",
                   "footer.txt:1: \"@x\" is no code: in the footer it writes nothing"}));
}

}  // namespace
}  // namespace kestrune
