// A whole run on a realistic working set, with every one of its file operations failing in
// turn. After each failure the run must end with the right status and message, every line
// of the query file must be as it was or marked (the rewrite gives the old or the complete
// new content), the announcement must be the previous one or the complete new one (and the
// new one wherever a line is marked), no busy flag and no file of the run's own may be left,
// and a failure once the marks are written is a warning of a run that ends normally.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "memory_platform.h"
#include "run/run.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::FileExists;
using testing::MemoryPlatform;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

constexpr char kConfiguration[] =
    "; Fault walk working set\r\n"
    "SRCFILENAME qiv.que\r\n"
    "OUTFILENAME kestrune.out\r\n"
    "TPLFILENAME kestrune.tpl\r\n"
    "HEADER header.txt\r\n"
    "FOOTER footer.txt\r\n"
    "SORTAREASBY -SIZE\r\n"
    "CREATEFLAGIFNEW newarea.flg\r\n"
    "BADAREANAME Rejected files\r\n"
    "FILENAMEREGISTER DOWN\r\n"
    "WRITEEMPTYANNOUNCES NO\r\n"
    "LOGFILE run.log\r\n";

constexpr char kHeader[] = "New files this week\r\n===================\r\n";

constexpr char kTemplate[] =
    "@a,30 Files:@t,4,r Bytes:@T,15,r,S\r\n"
    "@l( @f,14 @s,13,r,S @d,40@n)\r\n";

constexpr char kFooter[] = "@A areas, @F files, @s,,,S bytes.\r\nWritten by @V.\r\n";

// Several areas, a "<NEW>" file, bad lines, lines announced before and other lines.
constexpr char kQuery[] =
    "Poll 2:240/1 00\r\n"
    "Announce pkzip204.zip UTILS + 202574 2:240/1 00 00 \"    PKZIP archiver.\\r    Packs "
    "and unpacks archives on any machine with enough memory for it.\"\r\n"
    "Announce TETRIS3.ARJ GAMES + 58211 2:240/7 00 00 \"    Falling blocks.\"\r\n"
    "Announce NODEDIFF.A38 NODELIST + 31877 2:240/1 01 00 \"    Announced before.\"\r\n"
    "Announce BROKEN.ZIP UTILS + 1200 2:240/9 00 03 \"    CRC error on arrival.\"\r\n"
    "Announce README.TXT <NEW> + 2048 2:240/3 00 00 \"    Welcome to the new area.\"\r\n"
    "\r\n"
    "Announce FAKE.ZIP UTILS - 999 2:240/9 00 00 \"    Hatched without a check.\"\r\n"
    "Request NODELIST.Z45 2:240/1 00\n"
    "Announce RESCUE.ISO IMAGES + 4700000000 2:240/3 08 00 \"    Rescue image.\"\r\n"
    "Announce DOORKIT.ZIP GAMES + 96512 2:240/7 00 00 \"    Unpacks to C:\\\\BBS.\"\r"
    "Announce \"my file.zip\" GAMES + 7 2:240/7 64 00 \"\" tail words\r\n"
    "Announce  broken   spacing here\r\n"
    "Announce MAPS.ZIP GAMES + 310422 2:240/7 65 00 \"    Announced before.\"";

// The same kind of files with CR LF line ends throughout.
constexpr char kQueryInPlace[] =
    "Poll 2:240/1 00\r\n"
    "Announce pkzip204.zip UTILS + 202574 2:240/1 00 00 \"    PKZIP archiver.\"\r\n"
    "Announce TETRIS3.ARJ GAMES + 58211 2:240/7 00 00 \"    Falling blocks.\"\r\n"
    "Announce NODEDIFF.A38 NODELIST + 31877 2:240/1 01 00 \"    Announced before.\"\r\n"
    "Announce BROKEN.ZIP UTILS + 1200 2:240/9 00 03 \"    CRC error on arrival.\"\r\n"
    "Announce README.TXT <NEW> + 2048 2:240/3 00 00 \"    Welcome to the new area.\"\r\n"
    "Request NODELIST.Z45 2:240/1 00\r\n";

// The same files with nothing due: the run deletes its empty announcement again.
constexpr char kQueryNothingDue[] =
    "Poll 2:240/1 00\r\n"
    "Announce MAPS.ZIP GAMES + 310422 2:240/7 65 00 \"    Announced before.\"";

const std::vector<int>& InjectedErrors() {
  static const std::vector<int> errors = {ENOSPC, EIO};
  return errors;
}

// True when every line of `query` is as in `before` or as in `after`, and nothing else
// changed, line ends included: the old content with some of the marked digits set.
bool LinesAsTheyWereOrMarked(const std::string& before, const std::string& query,
                             const std::string& after) {
  if (query.size() != before.size() || before.size() != after.size()) return false;
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (query[i] != before[i] && query[i] != after[i]) return false;
  }
  return true;
}

// True when `after` is `before` with some even digits made odd, and nothing else changed.
bool OnlyDigitsMarked(const std::string& before, const std::string& after) {
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (after[i] == before[i]) continue;
    if (before[i] < '0' || before[i] > '8' || (before[i] - '0') % 2 != 0) return false;
    if (after[i] != before[i] + 1) return false;
  }
  return true;
}

// The announcement an earlier run left for the poster.
constexpr char kPreviousAnnouncement[] = "The announcement of the run before, not yet posted.\r\n";

// Files that only the run makes for itself: new files beside the query file and beside the
// announcement.
std::vector<std::string> FilesOfTheRunsOwn() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".kestrune-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The announcement file's content; none when there is no such file.
std::optional<std::string> Announcement() {
  if (!FileExists("kestrune.out")) return std::nullopt;
  return ReadFile("kestrune.out");
}

// One file operation as the run tried it: its kind and the file it concerned.
struct Operation {
  std::string kind;
  std::string name;
};

// Records the file name of every file operation: names in a walked directory spelled with
// the directory's name before them, handles mapped back to the names they were opened under.
// The kinds are the test platform's own names of the operations.
class RecordingPlatform : public TestPlatform {
 public:
  int OpenRegularForReading(const std::string& name, FileHandle& file) override {
    return Opened(name, "open", TestPlatform::OpenRegularForReading(name, file), file);
  }
  int Walk(const std::string& name, LastLink lastLink, FileHandle& directory,
           WalkTrail& trail) override {
    const int error = TestPlatform::Walk(name, lastLink, directory, trail);
    log.push_back({"walk", name});
    if (error == 0) {
      names[directory] = trail.reached.substr(0, trail.reached.size() - trail.leaf.size());
    }
    return error;
  }
  int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
             FileHandle& file) override {
    const int error = TestPlatform::OpenIn(directory, leaf, mode, file);
    return Opened(In(directory, leaf), OperationOf(mode), error, file);
  }
  int CreateTemporaryIn(FileHandle directory, const std::string& beside, FileHandle& file,
                        std::string& leaf) override {
    const int error = TestPlatform::CreateTemporaryIn(directory, beside, file, leaf);
    return Opened(In(directory, beside) + " (new)", "create temporary", error, file);
  }
  int ListTemporariesIn(FileHandle directory, const std::string& beside,
                        std::vector<std::string>& leaves) override {
    log.push_back({"list temporaries", In(directory, beside)});
    return TestPlatform::ListTemporariesIn(directory, beside, leaves);
  }
  // Named by the file that the rename replaces.
  int RenameIn(FileHandle directory, const std::string& from, const std::string& to) override {
    log.push_back({"rename", In(directory, to)});
    return TestPlatform::RenameIn(directory, from, to);
  }
  int DeleteIn(FileHandle directory, const std::string& leaf) override {
    log.push_back({"delete", In(directory, leaf)});
    return TestPlatform::DeleteIn(directory, leaf);
  }
  int StatusIn(FileHandle directory, const std::string& leaf, FileStatus& status) override {
    log.push_back({"status", In(directory, leaf)});
    return TestPlatform::StatusIn(directory, leaf, status);
  }
  int MayCreateIn(FileHandle directory) override {
    log.push_back({"may create", names[directory]});
    return TestPlatform::MayCreateIn(directory);
  }
  int SyncDirectory(FileHandle directory) override {
    log.push_back({"sync directory", names[directory]});
    return TestPlatform::SyncDirectory(directory);
  }
  int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
             std::size_t& got) override {
    log.push_back({"read", names[file]});
    return TestPlatform::ReadAt(file, offset, buffer, size, got);
  }
  int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) override {
    log.push_back({"write at", names[file]});
    return TestPlatform::WriteAt(file, offset, data, size);
  }
  int StatusOf(FileHandle file, FileStatus& status) override {
    log.push_back({"file status", names[file]});
    return TestPlatform::StatusOf(file, status);
  }
  int Write(FileHandle file, const char* data, std::size_t size) override {
    log.push_back({"write", names[file]});
    return TestPlatform::Write(file, data, size);
  }
  int Sync(FileHandle file) override {
    log.push_back({"sync", names[file]});
    return TestPlatform::Sync(file);
  }
  int GiveAccess(FileHandle file, const FileAccess& access) override {
    log.push_back({"give access", names[file]});
    return TestPlatform::GiveAccess(file, access);
  }
  int Close(FileHandle handle) override {
    log.push_back({IsDirectory(handle) ? "close directory" : "close", names[handle]});
    names.erase(handle);
    return TestPlatform::Close(handle);
  }

  std::vector<Operation> log;

 private:
  int Opened(const std::string& name, const char* kind, int error, FileHandle file) {
    log.push_back({kind, name});
    if (error == 0) names[file] = name;
    return error;
  }
  std::string In(FileHandle directory, const std::string& leaf) { return names[directory] + leaf; }
  std::map<FileHandle, std::string> names;
};

// How a run must end when one operation fails.
enum class Outcome {
  kStop,            // the run-time I/O error stop with the injected number
  kFatal,           // a fatal end with its own status
  kWarningOnly,     // a warning line, and the run ends normally
  kCountsAsAbsent,  // a look (for the busy flag, for a file's identity): nothing to notice,
                    // the run ends normally
  kRewrites,        // the open for marking in place: the rewrite marks, the run ends normally
  kAfterTheMarks,   // every mark is written and synced: a warning on standard error, and
                    // the run ends normally
  kLogGivenUp       // the log cannot be opened or written: a warning on standard error, and
                    // the run ends normally without it
};

struct Expectation {
  Outcome outcome = Outcome::kStop;
  int status = 0;    // for kFatal
  std::string line;  // the fatal message or the warning
};

// Where an operation stands in the run.
enum class Phase {
  kBeforeTheLock,  // the looks at the files before the run takes the busy flag
  kCleanUp,        // holding the flag, the looks for files that killed runs left
  kLocked,         // from there to the last mark
  kAfterTheMarks,  // every mark written and synced
};

// What the failure of `operation` must give. `queryOpens` counts the opens of the query file
// up to this one: the query reader tests the first itself, the later ones are guarded.
// `takesTheFlag` is true for the walk that takes the run to its busy flag, `opensTheLog` for
// the walk that takes it to its log.
Expectation Expect(const Operation& operation, Phase phase, int queryOpens, bool takesTheFlag,
                   bool opensTheLog) {
  // A directory holds no data of the run's: its close is never reported.
  if (operation.kind == "close directory") return {Outcome::kCountsAsAbsent, 0, ""};
  // The log never stops a run, in whatever phase it fails. Its close is not reported: every
  // line went to it in a write of its own.
  if (operation.name == "run.log" && (phase != Phase::kBeforeTheLock || opensTheLog ||
                                      (operation.kind != "status" && operation.kind != "walk"))) {
    if (operation.kind == "close") return {Outcome::kCountsAsAbsent, 0, ""};
    return {Outcome::kLogGivenUp, 0, " ? "};
  }
  if (phase == Phase::kAfterTheMarks) return {Outcome::kAfterTheMarks, 0, " ? "};
  // The looks at each file before the run, for files in two roles and links of other users:
  // a name that cannot be walked or looked at is compared by its spelling, and a name whose
  // links cannot be followed is left to the write, which meets the same fault; this working
  // set has no collision and no link. The look at the busy flag counts a flag it cannot see
  // as absent: the exclusive create decides.
  if (phase == Phase::kBeforeTheLock && !takesTheFlag &&
      (operation.kind == "status" || operation.kind == "walk")) {
    return {Outcome::kCountsAsAbsent, 0, ""};
  }
  // The clean-up of files that killed runs left leaves what it cannot reach for a later run.
  if (phase == Phase::kCleanUp) return {Outcome::kCountsAsAbsent, 0, ""};
  if (operation.kind == "open") {
    if (operation.name == "kestrune.cfg") return {Outcome::kFatal, 1, " ! Config not found."};
    if (operation.name == "qiv.que" && queryOpens == 1) {
      return {Outcome::kFatal, 2, "QIV/tz sourcefile not found"};
    }
    if (operation.name == "kestrune.tpl") {
      return {Outcome::kFatal, 3, " ! Template file not found. Exiting"};
    }
    if (operation.name == "header.txt") return {Outcome::kWarningOnly, 0, " ? Header not found."};
    if (operation.name == "footer.txt") return {Outcome::kWarningOnly, 0, " ? Footer not found."};
  }
  if (operation.kind == "open for update") return {Outcome::kRewrites, 0, ""};
  // The completion flag: a walk or a create that fails is a warning.
  if ((operation.kind == "walk" || operation.kind == "create") && operation.name == "newarea.flg") {
    return {Outcome::kWarningOnly, 0, " ? Unable to create flag."};
  }
  return {};
}

// The 1-based number of the operation after which every mark is written and synced: the
// sync of the file marked in place or the rename of the rewritten one, and without either
// (nothing to mark) the last operation before the busy flag's release.
std::size_t MarksDoneAt(const std::vector<Operation>& operations) {
  const auto release = std::find_if(operations.begin(), operations.end(), [](const Operation& o) {
    return o.kind == "delete" && o.name == "qiv.bsy";
  });
  for (auto at = release; at != operations.begin(); --at) {
    const Operation& o = *std::prev(at);
    if ((o.kind == "sync" && o.name == "qiv.que") ||
        (o.kind == "rename" && o.name.ends_with("qiv.que"))) {
      return static_cast<std::size_t>(at - operations.begin());
    }
  }
  return static_cast<std::size_t>(release - operations.begin());
}

struct Scenario {
  const char* name;
  const char* query;
  // Operations whose failure the run tests itself (configuration, the walk and the looks at
  // each of its nine files and the walks to the five it writes, the close of every
  // directory, busy-flag look, the clean-up, query reader, template once, header, footer, the
  // completion flag's walk and its create, every operation on the log, and what is left once
  // the marks are written), so that the walk meets them all.
  int testedOperations;
  // The query file cannot be opened for writing: the run marks it by the full rewrite.
  bool queryReadOnly = false;
};

// What ctest shows for a scenario: its name.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class FaultWalkTest : public ::testing::TestWithParam<Scenario> {
 protected:
  static void WriteWorkingSet(const char* query) {
    WriteFile("kestrune.cfg", kConfiguration);
    WriteFile("header.txt", kHeader);
    WriteFile("kestrune.tpl", kTemplate);
    WriteFile("footer.txt", kFooter);
    WriteFile("qiv.que", query);
    WriteFile("kestrune.out", kPreviousAnnouncement);
  }
};

TEST_P(FaultWalkTest, EveryFailedOperationEndsAsPromised) {
  const Scenario& scenario = GetParam();
  const std::string oldQuery = scenario.query;

  // The clean run: the sequence of operations and the files of a complete run.
  std::vector<Operation> operations;
  std::string newQuery;
  std::optional<std::string> newAnnouncement;
  {
    ScratchDir scratch;
    WriteWorkingSet(scenario.query);
    RecordingPlatform platform;
    platform.updateRefused = scenario.queryReadOnly;
    ASSERT_EQ(RunKestrune(platform, platform, {"kestrune", "kestrune.cfg"}), 0);
    ASSERT_TRUE(platform.errorLines.empty());
    operations = platform.log;
    ASSERT_EQ(static_cast<long>(operations.size()), platform.fileOperations);
    newQuery = ReadFile("qiv.que");
    newAnnouncement = Announcement();
    ASSERT_TRUE(OnlyDigitsMarked(oldQuery, newQuery)) << newQuery;
    ASSERT_NE(newAnnouncement, kPreviousAnnouncement);
    ASSERT_EQ(FilesOfTheRunsOwn(), std::vector<std::string>{});
    ASSERT_FALSE(FileExists("qiv.bsy"));
  }

  // The operation that creates the run's busy flag, and the one after which the marks are
  // done.
  const std::size_t flagCreatedAt =
      1 + static_cast<std::size_t>(std::find_if(operations.begin(), operations.end(),
                                                [](const Operation& o) {
                                                  return o.kind == "create exclusive" &&
                                                         o.name == "qiv.bsy";
                                                }) -
                                   operations.begin());
  const std::size_t marksDoneAt = MarksDoneAt(operations);
  ASSERT_LT(marksDoneAt, operations.size());
  // The walk to the busy flag, the last walk before it is made; the clean-up after it, up to
  // the open that reads the query file.
  std::size_t flagWalkAt = flagCreatedAt;
  while (flagWalkAt > 1 && operations[flagWalkAt - 1].kind != "walk") --flagWalkAt;
  // The walk to the log, right before it is opened.
  std::size_t logWalkAt =
      1 + static_cast<std::size_t>(std::find_if(operations.begin(), operations.end(),
                                                [](const Operation& o) {
                                                  return o.kind == "open for appending" &&
                                                         o.name == "run.log";
                                                }) -
                                   operations.begin());
  ASSERT_LE(logWalkAt, operations.size());
  while (logWalkAt > 1 && operations[logWalkAt - 1].kind != "walk") --logWalkAt;
  std::size_t readingAt = flagCreatedAt;
  while (readingAt < operations.size() && !(operations[readingAt - 1].kind == "open" &&
                                            operations[readingAt - 1].name == "qiv.que")) {
    ++readingAt;
  }
  long covered = 0;
  int tested = 0;
  for (const int error : InjectedErrors()) {
    int queryOpens = 0;
    for (std::size_t n = 1; n <= operations.size(); ++n) {
      const Operation& operation = operations[n - 1];
      if (operation.kind == "open" && operation.name == "qiv.que") ++queryOpens;
      // The flag's create and close, then the clean-up.
      const Phase phase = n < flagCreatedAt                        ? Phase::kBeforeTheLock
                          : n > flagCreatedAt + 1 && n < readingAt ? Phase::kCleanUp
                          : n > marksDoneAt                        ? Phase::kAfterTheMarks
                                                                   : Phase::kLocked;
      const Expectation expected =
          Expect(operation, phase, queryOpens, n == flagWalkAt, n == logWalkAt);
      if (expected.outcome != Outcome::kStop && error == InjectedErrors()[0]) ++tested;
      const std::string where = "operation " + std::to_string(n) + " (" + operation.kind + " " +
                                operation.name + ") failing with " + std::to_string(error);
      SCOPED_TRACE(where);

      ScratchDir scratch;
      WriteWorkingSet(scenario.query);
      TestPlatform platform;
      platform.updateRefused = scenario.queryReadOnly;
      platform.failAt = static_cast<long>(n);
      platform.failError = error;
      const int status = RunKestrune(platform, platform, {"kestrune", "kestrune.cfg"});
      ++covered;

      ASSERT_EQ(platform.failedOperation, operation.kind);
      const std::string query = ReadFile("qiv.que");
      ASSERT_TRUE(LinesAsTheyWereOrMarked(oldQuery, query, newQuery)) << query;
      // The announcement is the previous one or the whole new one; a marked line promises
      // the new one. (A warning leaves out a section: that announcement is whole as well,
      // and the case below checks its warning.)
      const std::optional<std::string> announcement = Announcement();
      if (expected.outcome != Outcome::kWarningOnly) {
        if (query != oldQuery) {
          EXPECT_EQ(announcement, newAnnouncement);
        } else if (announcement != newAnnouncement) {
          EXPECT_EQ(announcement, kPreviousAnnouncement);
        }
      }
      // The busy flag goes with every end; only its own failed deletion leaves it.
      const bool flagDeletionFailed = operation.kind == "delete" && operation.name == "qiv.bsy";
      EXPECT_EQ(FileExists("qiv.bsy"), flagDeletionFailed);

      switch (expected.outcome) {
        case Outcome::kStop:
          EXPECT_EQ(status, error);
          ASSERT_EQ(platform.errorLines.size(), 1u);
          EXPECT_EQ(platform.errorLines[0].rfind("Run-time error " + std::to_string(error), 0), 0u)
              << platform.errorLines[0];
          EXPECT_NE(platform.consoleLines.back(), "Kestrune end its not easy work.");
          break;
        case Outcome::kFatal:
          EXPECT_EQ(status, expected.status);
          EXPECT_TRUE(platform.errorLines.empty());
          ASSERT_GE(platform.consoleLines.size(), 2u);
          EXPECT_EQ(platform.consoleLines[platform.consoleLines.size() - 2], expected.line);
          EXPECT_EQ(platform.consoleLines.back(),
                    "Exiting with errorlevel " + std::to_string(expected.status));
          EXPECT_EQ(query, oldQuery);
          break;
        case Outcome::kAfterTheMarks:
          ASSERT_EQ(platform.errorLines.size(), 1u);
          EXPECT_EQ(platform.errorLines[0].rfind(expected.line, 0), 0u) << platform.errorLines[0];
          EXPECT_NE(platform.errorLines[0].find(" failed after the marks were written: "),
                    std::string::npos)
              << platform.errorLines[0];
          [[fallthrough]];
        case Outcome::kLogGivenUp:
          if (expected.outcome == Outcome::kLogGivenUp) {
            ASSERT_EQ(platform.errorLines.size(), 1u);
            EXPECT_EQ(platform.errorLines[0].rfind(expected.line, 0), 0u) << platform.errorLines[0];
            EXPECT_NE(platform.errorLines[0].find(" the log file run.log failed: "),
                      std::string::npos)
                << platform.errorLines[0];
            EXPECT_TRUE(platform.errorLines[0].ends_with("; the run goes on without a log."))
                << platform.errorLines[0];
          }
          [[fallthrough]];
        case Outcome::kWarningOnly:
        case Outcome::kCountsAsAbsent:
        case Outcome::kRewrites:
          EXPECT_EQ(status, 0);
          if (expected.outcome != Outcome::kAfterTheMarks &&
              expected.outcome != Outcome::kLogGivenUp) {
            EXPECT_TRUE(platform.errorLines.empty());
          }
          EXPECT_EQ(platform.consoleLines.back(), "Kestrune end its not easy work.");
          if (expected.outcome == Outcome::kWarningOnly) {
            EXPECT_NE(std::find(platform.consoleLines.begin(), platform.consoleLines.end(),
                                expected.line),
                      platform.consoleLines.end());
          } else {
            EXPECT_EQ(announcement, newAnnouncement);
          }
          EXPECT_EQ(query, newQuery);
          break;
      }
      // No file of the run's own is ever left behind.
      EXPECT_EQ(FilesOfTheRunsOwn(), std::vector<std::string>{}) << where;
      EXPECT_TRUE(platform.removedOnInterrupt.empty());
    }
  }
  EXPECT_EQ(tested, scenario.testedOperations);
  std::cout << "[ fault walk ] " << scenario.name << ": " << operations.size()
            << " file operations, " << covered << " failing runs covered\n";
  RecordProperty("fileOperations", static_cast<int>(operations.size()));
  RecordProperty("failingRunsCovered", static_cast<int>(covered));
}

// The working set as files of an in-memory platform, all of them durable.
void WriteWorkingSetInMemory(MemoryPlatform& memory, const char* query) {
  memory.files = {{"kestrune.cfg", kConfiguration},
                  {"header.txt", kHeader},
                  {"kestrune.tpl", kTemplate},
                  {"footer.txt", kFooter},
                  {"qiv.que", query},
                  {"kestrune.out", kPreviousAnnouncement}};
  memory.SyncEverything();
}

// The power fails at every file operation of a whole run in turn. What survives is what the
// run had made durable: every line of the query file as it was or marked, the announcement
// the previous one or the whole new one, and the whole new one wherever a line is marked.
TEST_P(FaultWalkTest, EveryPowerCutLeavesWhatWasMadeDurable) {
  const Scenario& scenario = GetParam();
  const std::string oldQuery = scenario.query;
  const auto announcementIn = [](const MemoryPlatform& memory) -> std::optional<std::string> {
    const auto file = memory.files.find("kestrune.out");
    if (file == memory.files.end()) return std::nullopt;
    return file->second;
  };

  long operations = 0;
  std::string newQuery;
  std::optional<std::string> newAnnouncement;
  {
    MemoryPlatform memory;
    WriteWorkingSetInMemory(memory, scenario.query);
    TestPlatform platform(memory);
    platform.updateRefused = scenario.queryReadOnly;
    ASSERT_EQ(RunKestrune(platform, platform, {"kestrune", "kestrune.cfg"}), 0);
    operations = platform.fileOperations;
    newQuery = memory.files.at("qiv.que");
    newAnnouncement = announcementIn(memory);
    // The complete run made everything durable: a power cut right after it loses nothing.
    memory.CutPower();
    ASSERT_EQ(memory.files.at("qiv.que"), newQuery);
    ASSERT_EQ(announcementIn(memory), newAnnouncement);
  }
  for (long n = 1; n <= operations; ++n) {
    SCOPED_TRACE("power cut at file operation " + std::to_string(n));
    MemoryPlatform memory;
    WriteWorkingSetInMemory(memory, scenario.query);
    TestPlatform platform(memory);
    platform.updateRefused = scenario.queryReadOnly;
    platform.cutPowerAt = n;
    platform.cutPower = [&memory] { memory.CutPower(); };
    RunKestrune(platform, platform, {"kestrune", "kestrune.cfg"});

    ASSERT_EQ(memory.files.count("qiv.que"), 1u);
    const std::string& query = memory.files.at("qiv.que");
    ASSERT_TRUE(LinesAsTheyWereOrMarked(oldQuery, query, newQuery)) << query;
    const std::optional<std::string> announcement = announcementIn(memory);
    if (query != oldQuery) {
      EXPECT_EQ(announcement, newAnnouncement) << "lines marked without their announcement";
    } else if (announcement != newAnnouncement) {
      EXPECT_EQ(announcement, kPreviousAnnouncement);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WorkingSets, FaultWalkTest,
                         ::testing::Values(Scenario{"AreasNewAndBad", kQuery, 84},
                                           Scenario{"MarkedInPlace", kQueryInPlace, 83},
                                           Scenario{"Rewritten", kQuery, 84, true},
                                           Scenario{"NothingDue", kQueryNothingDue, 75}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune
