// Whole runs: the console lines in order, the exit status, and the files a run leaves.

#include "run/run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/identification.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

using Lines = std::vector<std::string>;

// The error number this system gives for a file created in a directory that does not exist
// (ENOENT on POSIX systems, "path not found" on Windows).
int MissingDirectoryError() {
  FilePlace place;
  return WalkTo(SystemPlatform(), "no-such-dir/probe", LastLink::kFollow, place);
}

// A query file with no Announce line: the run goes through every step without filing a file.
constexpr char kQueryWithoutAnnounces[] = "Received qiv.que\r\nSomething else\r\n";

// The summary of a run that announced nothing.
constexpr char kNothingAnnounced[] = " - Announced 0 files in 0 areas (0 bytes).";

const Lines& StepLines() {
  static const Lines lines = {
      " - Reading .que file.", " - Sorting areas.",    " - Compiling .que file into memory.",
      " - Writing header.",    " - Writing announce.", " - Writing footer.",
      " - Updating .que file."};
  return lines;
}

std::string WaitingLine(int remain) {
  return " - .bsy flag found, waiting ... (remain " + std::to_string(remain) + " min).";
}

std::set<std::string> FilesHere() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.insert(entry.path().filename().string() + "=" + ReadFile(entry.path().string()));
  }
  return names;
}

// Records, for each console line, whether the busy flag existed when it was written, and
// can run an action when a given line is written.
class WatchingPlatform : public TestPlatform {
 public:
  void WriteConsoleLine(std::string_view line) override {
    TestPlatform::WriteConsoleLine(line);
    flagHeld.push_back(FileExists("qiv.bsy"));
    if (line == actionLine && action) action();
  }
  std::vector<bool> flagHeld;
  std::string actionLine;
  std::function<void()> action;
};

class RunTest : public ::testing::Test {
 protected:
  int Run(const Lines& arguments = {"kestrune"}) {
    return RunKestrune(platform, platform, arguments);
  }

  // The console of a run that got through every step, announcing what `summary` says.
  Lines NormalLines(const std::string& queryFile = "qiv.que",
                    const std::string& summary = kNothingAnnounced) const {
    Lines lines = {StartUpLine(), " - Working with query file " + queryFile};
    lines.insert(lines.end(), StepLines().begin(), StepLines().end());
    lines.push_back(summary);
    lines.push_back("Kestrune end its not easy work.");
    return lines;
  }

  ScratchDir dir;
  WatchingPlatform platform;
};

TEST_F(RunTest, NormalRunWritesEveryStepLineInOrder) {
  WriteFile("kestrune.cfg", "; nothing but defaults\r\n");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(platform.consoleLines, NormalLines());
  EXPECT_TRUE(platform.errorLines.empty());
  EXPECT_TRUE(platform.sleeps.empty());
  EXPECT_NE(IdentificationLine().find("Kestrune"), std::string::npos);
  EXPECT_TRUE(FileExists("kestrune.out"));
  EXPECT_FALSE(FileExists("qiv.bsy"));
  // The flag is removed on an interrupt from its creation to its release, around the
  // files that the later steps register.
  ASSERT_FALSE(platform.interruptLog.empty());
  EXPECT_EQ(platform.interruptLog.front(), "+qiv.bsy held");
  EXPECT_EQ(platform.interruptLog.back(), "-qiv.bsy held");
  EXPECT_TRUE(platform.removedOnInterrupt.empty());
  EXPECT_EQ(platform.interruptsHeld, 0);
}

TEST_F(RunTest, ConfigurationMessagesStandBeforeTheQueryFileLine) {
  WriteFile("my.cfg", "SRCFILENAME my.que\r\nNOSUCH\r\n");
  WriteFile("my.que", kQueryWithoutAnnounces);
  EXPECT_EQ(Run({"kestrune", "my.cfg"}), 0);
  Lines expected = NormalLines("my.que");
  expected.insert(expected.begin() + 1, "? Unknown keyword on string 2");
  EXPECT_EQ(platform.consoleLines, expected);
  EXPECT_FALSE(FileExists("my.bsy"));
}

// A configuration whose reading fails after its first block: the warnings of the lines read
// before the failure are still shown, and then the run stops with the error.
TEST(ConfigurationStopTest, WarningsOfTheLinesReadStandBeforeTheStop) {
  class FailingSecondRead : public TestPlatform {
   public:
    int OpenRegularForReading(const std::string& name, FileHandle& file) override {
      const int error = TestPlatform::OpenRegularForReading(name, file);
      if (error == 0 && name == "kestrune.cfg") configuration_ = file;
      return error;
    }
    int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
               std::size_t& got) override {
      if (file == configuration_ && ++reads_ == 2) return 5;
      return TestPlatform::ReadAt(file, offset, buffer, size, got);
    }

   private:
    std::optional<FileHandle> configuration_;
    int reads_ = 0;
  };
  ScratchDir dir;
  std::string configuration = "NOSUCH\r\n";
  while (configuration.size() <= (std::size_t{1} << 20)) configuration += "; a long comment\r\n";
  WriteFile("kestrune.cfg", configuration);
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  FailingSecondRead platform;
  EXPECT_EQ(RunKestrune(platform, platform, {"kestrune"}), 5);
  EXPECT_EQ(platform.consoleLines, (Lines{StartUpLine(), "? Unknown keyword on string 1"}));
  ASSERT_EQ(platform.errorLines.size(), 1u);
  EXPECT_EQ(platform.errorLines[0].rfind("Run-time error 5: ", 0), 0u);
  EXPECT_EQ(ReadFile("qiv.que"), kQueryWithoutAnnounces);
}

TEST_F(RunTest, MissingOrEmptyArgumentReadsTheDefaultFile) {
  WriteFile("kestrune.cfg", "SRCFILENAME default.que\r\n");
  WriteFile("other.cfg", "SRCFILENAME other.que\r\n");
  WriteFile("default.que", kQueryWithoutAnnounces);
  WriteFile("other.que", kQueryWithoutAnnounces);
  const struct {
    Lines arguments;
    std::string queryFile;
  } cases[] = {
      {{"kestrune"}, "default.que"},
      {{"kestrune", ""}, "default.que"},
      {{"kestrune", "", "other.cfg"}, "default.que"},
      {{"kestrune", "other.cfg", "kestrune.cfg"}, "other.que"},
  };
  for (const auto& c : cases) {
    WatchingPlatform runPlatform;
    EXPECT_EQ(RunKestrune(runPlatform, runPlatform, c.arguments), 0);
    ASSERT_GE(runPlatform.consoleLines.size(), 2u);
    EXPECT_EQ(runPlatform.consoleLines[1], " - Working with query file " + c.queryFile);
  }
}

TEST_F(RunTest, MissingConfigurationEndsWithStatusOneAndTouchesNoFile) {
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  WriteFile("qiv.bsy", "");  // not this run's: the run never formed a flag name
  const std::set<std::string> before = FilesHere();
  EXPECT_EQ(Run({"kestrune", "missing.cfg"}), 1);
  EXPECT_EQ(platform.consoleLines,
            (Lines{StartUpLine(), " ! Config not found.", "Exiting with errorlevel 1"}));
  EXPECT_EQ(FilesHere(), before);
  EXPECT_TRUE(platform.errorLines.empty());
}

TEST_F(RunTest, ConfigurationThatIsADirectoryEndsWithStatusOne) {
  std::filesystem::create_directory("kestrune.cfg");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(platform.consoleLines.back(), "Exiting with errorlevel 1");
  EXPECT_TRUE(platform.errorLines.empty());
}

TEST_F(RunTest, BusyFlagIsHeldFromTheLockToTheRelease) {
  WriteFile("kestrune.cfg", "");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(platform.consoleLines, NormalLines());
  // Start-up and query file lines before the lock, every step line under it, the summary and
  // the closing line after the release.
  std::vector<bool> expected(platform.consoleLines.size(), true);
  expected[0] = expected[1] = expected.back() = expected[expected.size() - 2] = false;
  EXPECT_EQ(platform.flagHeld, expected);
  EXPECT_FALSE(FileExists("qiv.bsy"));
}

TEST_F(RunTest, FlagThatStaysEndsWithStatusFourAndIsRemoved) {
  WriteFile("kestrune.cfg", "");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  WriteFile("qiv.bsy", "");
  EXPECT_EQ(Run(), 4);
  EXPECT_EQ(platform.consoleLines,
            (Lines{StartUpLine(), " - Working with query file qiv.que", WaitingLine(5),
                   WaitingLine(4), WaitingLine(3), WaitingLine(2), WaitingLine(1), WaitingLine(0),
                   " ! .que file was busy in 5 min. Exiting.", "Exiting with errorlevel 4"}));
  EXPECT_EQ(platform.sleeps, std::vector<unsigned>(6, 60000));
  EXPECT_FALSE(FileExists("qiv.bsy"));
  // The flag was the processor's: an interrupt would never have removed it.
  EXPECT_TRUE(platform.interruptLog.empty());
  EXPECT_FALSE(FileExists("kestrune.out"));
  EXPECT_EQ(ReadFile("qiv.que"), kQueryWithoutAnnounces);
}

// --wait sets the wait of a run, a preview and --due alike: MINUTES pauses between MINUTES + 1
// looks; 0 looks once and ends at once, deleting nothing.
TEST_F(RunTest, WaitOptionSetsTheLooksOfEveryMode) {
  WriteFile("kestrune.cfg", "");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  const struct {
    Lines arguments;
    Lines waiting;
    bool flagStays;
  } rows[] = {
      {{"kestrune", "--wait", "0"}, {}, true},
      {{"kestrune", "--wait=0", "-n"}, {}, true},
      {{"kestrune", "--wait", "0", "--due"}, {}, true},
      {{"kestrune", "--wait", "2"}, {WaitingLine(2), WaitingLine(1)}, false},
      {{"kestrune", "-n", "--wait=2"}, {WaitingLine(2), WaitingLine(1)}, false},
      {{"kestrune", "--due", "--wait", "2"}, {WaitingLine(2), WaitingLine(1)}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.back());
    WriteFile("qiv.bsy", "");
    TestPlatform run;
    EXPECT_EQ(RunKestrune(run, run, row.arguments), 4);
    Lines log = run.consoleLines;
    log.insert(log.end(), run.errorLines.begin(), run.errorLines.end());
    Lines expected = {StartUpLine(), " - Working with query file qiv.que"};
    expected.insert(expected.end(), row.waiting.begin(), row.waiting.end());
    const std::string minutes = std::to_string(row.waiting.size());
    expected.push_back(" ! .que file was busy in " + minutes + " min. Exiting.");
    expected.push_back("Exiting with errorlevel 4");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(run.sleeps, std::vector<unsigned>(row.waiting.size(), 60000));
    EXPECT_EQ(FileExists("qiv.bsy"), row.flagStays);
    EXPECT_EQ(ReadFile("qiv.que"), kQueryWithoutAnnounces);
    EXPECT_FALSE(FileExists("kestrune.out"));
  }
}

// The summary's bytes are the footer's, also a negative total of negative sizes.
TEST_F(RunTest, SummaryGivesTheFootersBytes) {
  WriteFile("kestrune.tpl", "@a\r\n");
  WriteFile("footer.txt", "@s bytes\r\n");
  const struct {
    const char* sizes[2];
    std::string footer;
    std::string summary;
  } rows[] = {
      {{"-10", "5"}, "-5 bytes\r\n", " - Announced 2 files in 1 area (-5 bytes)."},
      {{"-1", "2"}, "1 bytes\r\n", " - Announced 2 files in 1 area (1 byte)."},
      {{"1200", "34"}, "1234 bytes\r\n", " - Announced 2 files in 1 area (1234 bytes)."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.summary);
    WriteFile("kestrune.cfg", "FOOTER footer.txt\r\n");
    WriteFile("qiv.que", std::string("Announce a.zip UTIL + ") + row.sizes[0] +
                             " node 00 00 \"    A.\"\r\nAnnounce b.zip UTIL + " + row.sizes[1] +
                             " node 00 00 \"    B.\"\r\n");
    TestPlatform run;
    ASSERT_EQ(RunKestrune(run, run, {"kestrune"}), 0);
    EXPECT_TRUE(ReadFile("kestrune.out").ends_with(row.footer)) << ReadFile("kestrune.out");
    ASSERT_GE(run.consoleLines.size(), 2u);
    EXPECT_EQ(run.consoleLines[run.consoleLines.size() - 2], row.summary);
  }
}

TEST_F(RunTest, FlagGoneAtTheSecondLookLetsTheRunGoOn) {
  WriteFile("kestrune.cfg", "");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  WriteFile("qiv.bsy", "");
  platform.onSleep = [] { std::filesystem::remove("qiv.bsy"); };
  EXPECT_EQ(Run(), 0);
  Lines expected = NormalLines();
  expected.insert(expected.begin() + 2, WaitingLine(5));
  EXPECT_EQ(platform.consoleLines, expected);
  EXPECT_EQ(platform.sleeps, std::vector<unsigned>{60000});
  EXPECT_FALSE(FileExists("qiv.bsy"));
}

TEST_F(RunTest, MissingQueryFileEndsWithStatusTwoAndRemovesTheFlag) {
  WriteFile("kestrune.cfg", "");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(platform.consoleLines,
            (Lines{StartUpLine(), " - Working with query file qiv.que", " - Reading .que file.",
                   "QIV/tz sourcefile not found", "Exiting with errorlevel 2"}));
  EXPECT_FALSE(FileExists("qiv.bsy"));
  EXPECT_EQ(platform.interruptLog, (Lines{"+qiv.bsy held", "-qiv.bsy held"}));
  EXPECT_EQ(platform.interruptsHeld, 0);
}

TEST_F(RunTest, CompletionFlagNeedsAFileUnderNew) {
  WriteFile("kestrune.cfg", "CREATEFLAGIFNEW done.flg\r\n");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(platform.consoleLines, NormalLines());
  EXPECT_FALSE(FileExists("done.flg"));
}

TEST_F(RunTest, EmptyAnnouncementIsDeletedOnlyWhenAskedTo) {
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  for (const bool writeEmpty : {true, false}) {
    SCOPED_TRACE(writeEmpty);
    std::filesystem::remove("kestrune.out");
    WriteFile("kestrune.cfg", writeEmpty ? "" : "WRITEEMPTYANNOUNCES no\r\n");
    WatchingPlatform runPlatform;
    EXPECT_EQ(RunKestrune(runPlatform, runPlatform, {"kestrune"}), 0);
    EXPECT_EQ(FileExists("kestrune.out"), writeEmpty);
    EXPECT_EQ(runPlatform.consoleLines.back(), "Kestrune end its not easy work.");
  }
}

TEST_F(RunTest, IoFailureStopsWithTheErrorNumberAndRemovesTheFlag) {
  WriteFile("kestrune.cfg", "OUTFILENAME no-such-dir/kestrune.out\r\n");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  EXPECT_EQ(Run(), MissingDirectoryError());
  ASSERT_EQ(platform.errorLines.size(), 1u);
  EXPECT_EQ(platform.errorLines[0].rfind(
                "Run-time error " + std::to_string(MissingDirectoryError()) + ": ", 0),
            0u)
      << platform.errorLines[0];
  EXPECT_NE(platform.errorLines[0].find("(creating no-such-dir/kestrune.out)"), std::string::npos)
      << platform.errorLines[0];
  EXPECT_EQ(platform.consoleLines.back(), " - Compiling .que file into memory.");
  EXPECT_FALSE(FileExists("qiv.bsy"));
  EXPECT_EQ(platform.interruptLog.back(), "-qiv.bsy held");
  EXPECT_EQ(ReadFile("qiv.que"), kQueryWithoutAnnounces);
}

// Once the marks are written, a flag that another program removed meanwhile is only a
// warning: the work is done.
TEST_F(RunTest, FlagRemovedByAnotherProgramIsAWarningAfterTheMarks) {
  WriteFile("kestrune.cfg", "");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  platform.actionLine = " - Updating .que file.";
  platform.action = [] { std::filesystem::remove("qiv.bsy"); };
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(platform.errorLines.size(), 1u);
  EXPECT_EQ(
      platform.errorLines[0].rfind(" ? Deleting qiv.bsy failed after the marks were written: ", 0),
      0u)
      << platform.errorLines[0];
  EXPECT_EQ(platform.consoleLines, NormalLines());
}

// A link of another user planted while the run waits for the processor's flag is refused
// before the announcement takes the place of the previous one, as at the start: the
// announcement's and the completion flag's alike. Either way the previous announcement
// stands, no line is marked and nothing is written through the link. Only root can give a
// link away.
TEST_F(RunTest, ForeignLinkPlantedDuringTheWaitIsRefused) {
  constexpr char kQueryWithANewArea[] = "Announce FILE.ZIP <NEW> + 100 1:1/1 00 00 \"d\"\r\n";
  const struct {
    std::string keyword;
    std::string link;
  } cases[] = {{"OUTFILENAME", "ann.txt"}, {"CREATEFLAGIFNEW", "new.flg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    ScratchDir scratch;
    WriteFile("kestrune.cfg", c.keyword + " " + c.link + "\r\n");
    WriteFile("kestrune.tpl", "@a\r\n@l( @f)\r\n");
    WriteFile("qiv.que", kQueryWithANewArea);
    WriteFile("secret", "root only");
    WriteFile("kestrune.out", "the announcement before");
    WriteFile("qiv.bsy", "");
    WatchingPlatform run;
    bool planted = false;
    run.onSleep = [&] {
      std::filesystem::remove("qiv.bsy");
      std::error_code error;
      std::filesystem::create_symlink("secret", c.link, error);
      planted = !error && std::system(("chown -h nobody " + c.link + " 2>/dev/null").c_str()) == 0;
    };
    const int status = RunKestrune(run, run, {"kestrune"});
    if (!planted) GTEST_SKIP() << "links cannot be given to another user here (not root)";
    EXPECT_EQ(status, 1);
    ASSERT_GE(run.consoleLines.size(), 2u);
    EXPECT_EQ(run.consoleLines[run.consoleLines.size() - 2].rfind(
                  " ! " + c.keyword + " goes through the link " + c.link + " of user ", 0),
              0u)
        << run.consoleLines[run.consoleLines.size() - 2];
    EXPECT_EQ(ReadFile("secret"), "root only");
    EXPECT_EQ(ReadFile("kestrune.out"), "the announcement before");
    EXPECT_FALSE(FileExists("qiv.bsy"));
    EXPECT_EQ(ReadFile("qiv.que"), kQueryWithANewArea);
  }
}

// A query file with one due line, the announcement a run writes from it with the template
// below, and an announcement of an earlier run still waiting for the poster.
constexpr char kQueryWithADueLine[] =
    "Announce FILE.ZIP UTIL + 100 1:1/1 00 00 \"    A file.\"\r\n";
constexpr char kQueryMarked[] = "Announce FILE.ZIP UTIL + 100 1:1/1 01 00 \"    A file.\"\r\n";
constexpr char kTemplate[] = "@a\r\n@l( @f)\r\n";
constexpr char kNewAnnouncement[] = "UTIL\r\n FILE.ZIP\r\n";
constexpr char kPreviousAnnouncement[] = "The announcement of the run before.\r\n";
constexpr int kInjectedError = 5;

// Fails, with kInjectedError, the operations of one kind on a file whose name ends in
// `nameEnd`: a rename to it, its deletion, the sync of its directory after the rename, the
// close of the file opened for marking in place.
class FailingPlatform : public WatchingPlatform {
 public:
  int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
             FileHandle& file) override {
    const int error = WatchingPlatform::OpenIn(directory, leaf, mode, file);
    if (error == 0 && mode == OpenMode::kUpdateRegular && Hit("close", leaf)) closing_ = file;
    return error;
  }
  int Close(FileHandle file) override {
    const int error = WatchingPlatform::Close(file);
    return closing_ == file ? kInjectedError : error;
  }
  int RenameIn(FileHandle directory, const std::string& from, const std::string& to) override {
    renamed_ = to;
    return Hit("rename", to) ? kInjectedError : WatchingPlatform::RenameIn(directory, from, to);
  }
  int DeleteIn(FileHandle directory, const std::string& leaf) override {
    return Hit("delete", leaf) ? kInjectedError : WatchingPlatform::DeleteIn(directory, leaf);
  }
  int SyncDirectory(FileHandle directory) override {
    return Hit("sync directory", renamed_) ? kInjectedError
                                           : WatchingPlatform::SyncDirectory(directory);
  }
  std::string kind;
  std::string nameEnd;

 private:
  bool Hit(const char* operation, const std::string& name) const {
    return kind == operation && name.ends_with(nameEnd);
  }
  std::optional<FileHandle> closing_;
  std::string renamed_;  // the name the last rename gave
};

// Every way a run ends, and what it leaves: the busy flag only where it is not the run's or
// could not be deleted, the announcement whole (the previous one, or the new one once it is
// in place), the query file as read or marked, and no file of the run's own beside them.
TEST(RunEndTest, EveryEndLeavesTheFilesWhole) {
  const auto processorsFlag = [](FailingPlatform& run, std::size_t renewAtPause) {
    WriteFile("qiv.bsy", "");
    std::filesystem::last_write_time(
        "qiv.bsy", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    run.onSleep = [&run, renewAtPause] {
      if (run.sleeps.size() == renewAtPause) WriteFile("qiv.bsy", "renewed");
    };
  };
  const struct {
    const char* label = "";
    std::string configuration = "";  // behind TPLFILENAME
    std::string failKind = "";
    std::string failNameEnd = "";
    std::function<void(FailingPlatform&)> setUp = nullptr;
    int status = 0;
    bool flagLeft = false;
    std::string announcement = kPreviousAnnouncement;
    bool marked = false;
    std::string errorLine = "";  // how the one line on standard error begins; "" for none
  } cases[] = {
      {.label = "normal end", .announcement = kNewAnnouncement, .marked = true},
      {.label = "stop before the marks: the announcement cannot take its place",
       .failKind = "rename",
       .failNameEnd = "kestrune.out",
       .status = kInjectedError,
       .errorLine = "Run-time error 5: "},
      {.label = "stop before the marks: the announcement's directory cannot be synced",
       .failKind = "sync directory",
       .failNameEnd = "kestrune.out",
       .status = kInjectedError,
       .announcement = kNewAnnouncement,
       .errorLine = "Run-time error 5: "},
      {.label = "status 3: the template is missing",
       .configuration = "TPLFILENAME none.tpl\r\n",
       .status = 3},
      {.label = "after the marks: the busy flag cannot be deleted",
       .failKind = "delete",
       .failNameEnd = "qiv.bsy",
       .flagLeft = true,
       .announcement = kNewAnnouncement,
       .marked = true,
       .errorLine = " ? Deleting qiv.bsy failed after the marks were written: "},
      {.label = "after the marks: the query file cannot be closed",
       .failKind = "close",
       .failNameEnd = "qiv.que",
       .announcement = kNewAnnouncement,
       .marked = true,
       .errorLine = " ? Closing qiv.que failed after the marks were written: "},
      {.label = "status 4: a stale flag",
       .setUp = [&](FailingPlatform& run) { processorsFlag(run, 0); },
       .status = 4},
      {.label = "status 4: a flag renewed meanwhile",
       .setUp = [&](FailingPlatform& run) { processorsFlag(run, 3); },
       .status = 4,
       .flagLeft = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteFile("kestrune.cfg", "TPLFILENAME kestrune.tpl\r\n" + c.configuration);
    WriteFile("kestrune.tpl", kTemplate);
    WriteFile("kestrune.out", kPreviousAnnouncement);
    WriteFile("qiv.que", kQueryWithADueLine);
    FailingPlatform run;
    run.kind = c.failKind;
    run.nameEnd = c.failNameEnd;
    if (c.setUp) c.setUp(run);
    EXPECT_EQ(RunKestrune(run, run, {"kestrune"}), c.status);
    EXPECT_EQ(FileExists("qiv.bsy"), c.flagLeft);
    EXPECT_EQ(ReadFile("kestrune.out"), c.announcement);
    const std::string query = ReadFile("qiv.que");
    if (c.marked) {
      EXPECT_EQ(query.rfind(kQueryMarked, 0), 0u) << query;
    } else {
      EXPECT_EQ(query, kQueryWithADueLine);
    }
    if (c.errorLine.empty()) {
      EXPECT_TRUE(run.errorLines.empty());
    } else {
      ASSERT_EQ(run.errorLines.size(), 1u);
      EXPECT_EQ(run.errorLines[0].rfind(c.errorLine, 0), 0u) << run.errorLines[0];
    }
    EXPECT_EQ(run.consoleLines.back() == "Kestrune end its not easy work.", c.status == 0);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string().find(".kestrune-"), std::string::npos)
          << entry.path();
    }
    EXPECT_TRUE(run.removedOnInterrupt.empty());
    EXPECT_EQ(run.interruptsHeld, 0);
  }
}

// A query file that another writer cuts short while the run marks it: the run writes no digit
// past the new end, says so in one warning, and ends normally.
TEST_F(RunTest, QueryFileCutShortDuringTheMarkingIsAWarning) {
  class CuttingPlatform : public WatchingPlatform {
   public:
    int StatusOf(FileHandle file, FileStatus& status) override {
      if (!cut) std::filesystem::resize_file("qiv.que", 10);
      cut = true;
      return WatchingPlatform::StatusOf(file, status);
    }
    bool cut = false;
  };
  WriteFile("kestrune.cfg", "TPLFILENAME kestrune.tpl\r\n");
  WriteFile("kestrune.tpl", kTemplate);
  WriteFile("qiv.que", kQueryWithADueLine);
  CuttingPlatform run;
  EXPECT_EQ(RunKestrune(run, run, {"kestrune"}), 0);
  EXPECT_EQ(ReadFile("qiv.que"), "Announce F");
  Lines expected = NormalLines("qiv.que", " - Announced 1 file in 1 area (100 bytes).");
  expected.insert(expected.end() - 2,
                  " ? The query file qiv.que shrank during the run: 1 line past its new end left "
                  "unmarked.");
  EXPECT_EQ(run.consoleLines, expected);
  EXPECT_TRUE(run.errorLines.empty());
}

// A run that holds the busy flag removes what killed runs left beside the announcement and
// the query file, older than an hour, and says how many; a young one may be a run's under
// way and stays. A preview removes nothing.
TEST_F(RunTest, FilesThatKilledRunsLeftAreRemoved) {
  namespace fs = std::filesystem;
  WriteFile("kestrune.cfg", "");
  WriteFile("qiv.que", kQueryWithoutAnnounces);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
  for (const char* name :
       {"kestrune.out.kestrune-Ab12cd", "qiv.que.kestrune-x0x0x0", "qiv.que.kestrune-young0"}) {
    WriteFile(name, "left behind");
    if (std::string_view(name).find("young") == std::string_view::npos) {
      fs::last_write_time(name, old);
    }
  }
  WatchingPlatform preview;
  EXPECT_EQ(RunKestrune(preview, preview, {"kestrune", "-n", "-o", "p.txt"}), 0);
  EXPECT_TRUE(FileExists("qiv.que.kestrune-x0x0x0"));
  EXPECT_EQ(Run(), 0);
  Lines expected = NormalLines();
  expected.insert(expected.begin() + 2, " - Removed 2 temporary files left by killed runs.");
  EXPECT_EQ(platform.consoleLines, expected);
  EXPECT_FALSE(FileExists("kestrune.out.kestrune-Ab12cd"));
  EXPECT_FALSE(FileExists("qiv.que.kestrune-x0x0x0"));
  EXPECT_TRUE(FileExists("qiv.que.kestrune-young0"));
}

TEST_F(RunTest, ConfigurationReadFailureStopsBeforeTheLock) {
  WriteFile("kestrune.cfg", "SRCFILENAME other.que\r\n");
  const struct {
    int error;
    int status;
    std::string text;
  } cases[] = {
      {5, 5, "Run-time error 5: "},
      {203, 203, "Run-time error 203: out of memory (reading kestrune.cfg)"},
      {300, 255, "Run-time error 300: "},  // beyond what an exit status can carry
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    WatchingPlatform runPlatform;
    runPlatform.failAt = 2;  // the open of the configuration file, then its first read
    runPlatform.failError = c.error;
    EXPECT_EQ(RunKestrune(runPlatform, runPlatform, {"kestrune"}), c.status);
    EXPECT_EQ(runPlatform.failedOperation, "read");
    ASSERT_EQ(runPlatform.errorLines.size(), 1u);
    EXPECT_EQ(runPlatform.errorLines[0].rfind(c.text, 0), 0u) << runPlatform.errorLines[0];
    EXPECT_EQ(runPlatform.consoleLines, Lines{StartUpLine()});
  }
  EXPECT_FALSE(FileExists("qiv.bsy"));
  EXPECT_FALSE(FileExists("other.bsy"));
}

}  // namespace
}  // namespace kestrune
