// The log file of whole runs over files in memory: every console line stamped with the test
// clock's moment and the process id, appended run after run, whole in a quiet run, never a
// reason to stop, and never another file of the run.

#include "run/run_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/identification.h"
#include "memory_platform.h"
#include "run/run.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::TestPlatform;

using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// What every line of a log starts with: the test clock's moment and the test process id.
constexpr char kStamp[] = "2024-03-03 14:05:09 [4711] ";

const Files& WorkingSet() {
  static const Files files = {{"kestrune.cfg", "LOGFILE run.log\r\n"},
                              {"kestrune.tpl", "@a\r\n@l( @f @s\r\n)\r\n"},
                              {"qiv.que",
                               "Announce ONE.ZIP UTILS + 100 node 00 00 \"    One.\"\r\n"
                               "Announce TWO.ZIP UTILS + 200 node 00 00 \"    Two.\"\r\n"}};
  return files;
}

// A run over `files` in memory, failing every write to the file `failWritesTo` from its
// `failFromWrite`-th on with ENOSPC, when it is named.
class LogRun {
 public:
  explicit LogRun(Files files) { memory.files = std::move(files); }

  int Run(const Lines& arguments) {
    class Platform : public TestPlatform {
     public:
      Platform(MemoryPlatform& memory, LogRun& run) : TestPlatform(memory), run_(run) {}
      int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
                 FileHandle& file) override {
        const int error = TestPlatform::OpenIn(directory, leaf, mode, file);
        if (error == 0 && leaf == run_.failWritesTo) logHandle_ = file;
        return error;
      }
      int Write(FileHandle file, const char* data, std::size_t size) override {
        if (file == logHandle_ && ++logWrites_ >= run_.failFromWrite) return ENOSPC;
        return TestPlatform::Write(file, data, size);
      }

     private:
      LogRun& run_;
      FileHandle logHandle_ = -1;
      int logWrites_ = 0;
    };
    Platform platform(memory, *this);
    const int status = RunKestrune(platform, platform, arguments);
    consoleLines = platform.consoleLines;
    errorLines = platform.errorLines;
    return status;
  }

  MemoryPlatform memory;
  std::string failWritesTo;
  int failFromWrite = 0;
  Lines consoleLines;
  Lines errorLines;
};

// `lines` as the log holds them: each stamped, the first with the configuration's name, each
// ended as the system's text files end their lines.
std::string Logged(const Lines& lines, const std::string& configuration = "kestrune.cfg") {
  std::string log;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    log += kStamp + (i == 0 ? "(" + configuration + ") " : "") + lines[i];
    log += SystemLineEnd();
  }
  return log;
}

// The lines of a run that has no log and is not quiet, on the same files.
Lines ConsoleWithoutLog(Files files, const Lines& arguments) {
  files["kestrune.cfg"] = "; no log\r\n";
  LogRun run(std::move(files));
  run.Run(arguments);
  return run.consoleLines;
}

// Two runs append their lines, stamped, behind what the log held; a quiet run's log is as
// whole as a run's that is not quiet, its progress included.
TEST(RunLogTest, RunsAppendEveryLineStamped) {
  Files files = WorkingSet();
  files["run.log"] = "a line of an older run\n";
  LogRun first(files);
  ASSERT_EQ(first.Run({"kestrune"}), 0);
  ASSERT_EQ(first.consoleLines.front(), StartUpLine());
  std::string expected = "a line of an older run\n" + Logged(first.consoleLines);
  EXPECT_EQ(first.memory.files.at("run.log"), expected);

  LogRun second(first.memory.files);
  ASSERT_EQ(second.Run({"kestrune", "-q"}), 0);
  EXPECT_TRUE(second.consoleLines.empty());
  const Lines lines = ConsoleWithoutLog(first.memory.files, {"kestrune"});
  ASSERT_EQ(lines.back(), "Kestrune end its not easy work.");
  EXPECT_EQ(second.memory.files.at("run.log"), expected + Logged(lines));
}

// --log wins over LOGFILE; with --log the log also takes the end of a run whose configuration
// is not found, and the console's masking holds in the log too. A log that the configuration
// alone names cannot be known then.
TEST(RunLogTest, CommandLineLogWinsAndTakesARunWithoutConfiguration) {
  LogRun named(WorkingSet());
  ASSERT_EQ(named.Run({"kestrune", "--log", "other.log"}), 0);
  EXPECT_EQ(named.memory.files.count("run.log"), 0u);
  EXPECT_EQ(named.memory.files.at("other.log"), Logged(named.consoleLines));

  LogRun missing(WorkingSet());
  ASSERT_EQ(missing.Run({"kestrune", "--log", "run.log", "no\x1bsuch.cfg"}), 1);
  EXPECT_EQ(
      missing.memory.files.at("run.log"),
      Logged({StartUpLine(), " ! Config not found.", "Exiting with errorlevel 1"}, "no?such.cfg"));

  LogRun unknown(WorkingSet());
  ASSERT_EQ(unknown.Run({"kestrune", "no-such.cfg"}), 1);
  EXPECT_EQ(unknown.memory.files, WorkingSet());

  // Without a configuration the log is still no other file of the run: here the query file
  // under its usual name.
  LogRun query(WorkingSet());
  ASSERT_EQ(query.Run({"kestrune", "--log", "qiv.que", "no-such.cfg"}), 1);
  EXPECT_EQ(query.memory.files, WorkingSet());
}

// A log that cannot be opened or written costs one warning on standard error, and the run
// goes on to its usual end, status and files.
TEST(RunLogTest, ALogThatFailsIsOneWarningAndTheRunGoesOn) {
  LogRun clean(WorkingSet());
  ASSERT_EQ(clean.Run({"kestrune"}), 0);
  Files expected = clean.memory.files;
  expected.erase("run.log");
  const Lines console = ConsoleWithoutLog(WorkingSet(), {"kestrune"});

  const std::string configurationWhere = " - Working with configuration file kestrune.cfg";
  const std::string queryWhere = " - Working with query file qiv.que";
  const struct {
    std::string log;
    int failFromWrite;  // 0: every write goes through
    std::string warning;
    Lines where;  // what a quiet run says before the warning
  } rows[] = {
      {"missing/run.log",
       0,
       " ? Opening the log file missing/run.log failed: error 2 (error 2); the run goes on "
       "without a log.",
       {configurationWhere}},
      {"run.log",
       1,
       " ? Writing the log file run.log failed: error 28 (error 28); the run goes on without a "
       "log.",
       {configurationWhere}},
      {"run.log",
       5,
       " ? Writing the log file run.log failed: error 28 (error 28); the run goes on without a "
       "log.",
       {configurationWhere, queryWhere}},
  };
  for (const auto& row : rows) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(row.log + " from write " + std::to_string(row.failFromWrite) +
                   (quiet ? ", quiet" : ""));
      LogRun run(WorkingSet());
      run.failWritesTo = "run.log";
      run.failFromWrite = row.failFromWrite == 0 ? 1000 : row.failFromWrite;
      Lines arguments = {"kestrune", "--log", row.log};
      if (quiet) arguments.push_back("-q");
      ASSERT_EQ(run.Run(arguments), 0);
      Files files = run.memory.files;
      const std::string log = files["run.log"];
      files.erase("run.log");
      EXPECT_EQ(files, expected);
      EXPECT_EQ(run.consoleLines, quiet ? Lines{} : console);
      // A quiet run says where first, as before every line it keeps.
      Lines warning = quiet ? row.where : Lines{};
      warning.push_back(row.warning);
      EXPECT_EQ(run.errorLines, warning);
      // What was written before the failure stays.
      const std::size_t written = row.failFromWrite == 0 ? 0 : row.failFromWrite - 1;
      EXPECT_EQ(log, Logged(Lines(console.begin(), console.begin() + written)));
    }
  }
}

// The log is a file the run writes: it is no other file of the run, and a run that would
// append its lines to one is refused before anything is written, the log included. A
// refusal about other files is in the log.
TEST(RunLogTest, ALogThatIsAnotherFileOfTheRunIsRefused) {
  const struct {
    std::string configuration;
    Lines arguments;
    std::string message;
  } rows[] = {
      {"LOGFILE qiv.que\r\n", {"kestrune"}, "LOGFILE and SRCFILENAME name the same file (qiv.que)"},
      {"",
       {"kestrune", "--log", "qiv.que"},
       "LOGFILE and SRCFILENAME name the same file (qiv.que)"},
      {"",
       {"kestrune", "--log", "kestrune.cfg"},
       "LOGFILE and the configuration file name the same file (kestrune.cfg)"},
      {"LOGFILE kestrune.tpl\r\n",
       {"kestrune"},
       "LOGFILE and TPLFILENAME name the same file (kestrune.tpl)"},
      {"LOGFILE kestrune.out\r\n",
       {"kestrune"},
       "OUTFILENAME and LOGFILE name the same file (kestrune.out)"},
      {"LOGFILE qiv.bsy\r\n",
       {"kestrune", "--due"},
       "The busy flag and LOGFILE name the same file (qiv.bsy)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    Files files = WorkingSet();
    files["kestrune.cfg"] = row.configuration;
    LogRun run(files);
    EXPECT_EQ(run.Run(row.arguments), 1);
    EXPECT_EQ(run.memory.files, files);
    const Lines& console =
        row.arguments.size() > 1 && row.arguments[1] == "--due" ? run.errorLines : run.consoleLines;
    EXPECT_EQ(console,
              (Lines{StartUpLine(), " ! " + row.message + ".", "Exiting with errorlevel 1"}));
  }

  Files files = WorkingSet();
  files["kestrune.cfg"] = "LOGFILE run.log\r\nOUTFILENAME qiv.que\r\n";
  LogRun run(files);
  EXPECT_EQ(run.Run({"kestrune"}), 1);
  EXPECT_EQ(run.memory.files.at("run.log"), Logged(run.consoleLines));
  EXPECT_EQ(run.consoleLines.size(), 3u);
}

// A link of another user at the log's name, as one planted after the run's first look at its
// files would stand, is refused by the walk that opens the log: the run goes on without it and
// nothing is written through the link. Only root can give a link away.
TEST(RunLogTest, ALogThroughAnotherUsersLinkIsNotWritten) {
  testing::ScratchDir scratch;
  testing::WriteFile("secret", "root only");
  std::error_code error;
  std::filesystem::create_symlink("secret", "run.log", error);
  if (error || std::system("chown -h nobody run.log 2>/dev/null") != 0) {
    GTEST_SKIP() << "links cannot be given to another user here (not root)";
  }
  RunLog log(SystemPlatform());
  const std::string warning = log.Open("run.log");
  EXPECT_EQ(warning.rfind(" ? LOGFILE goes through the link run.log of user ", 0), 0u) << warning;
  EXPECT_TRUE(warning.ends_with("; the run goes on without a log.")) << warning;
  EXPECT_EQ(log.Record(" - Reading .que file.", ""), "");
  EXPECT_EQ(testing::ReadFile("secret"), "root only");
}

}  // namespace
}  // namespace kestrune
