// The busy flag: its name, the wait for the processor's flag, the run's own flag; and the
// completion flag.

#include "run/busy_flag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

constexpr int kAccessDenied = 13;

std::string WaitingLine(int remain) {
  return " - .bsy flag found, waiting ... (remain " + std::to_string(remain) + " min).";
}

TEST(BusyFlagNameTest, ReplacesTheLastThreeCharacters) {
  const struct {
    std::string source;
    std::string flag;
  } cases[] = {
      {"qiv.que", "qiv.bsy"},
      {"queue", "qubsy"},
      {"a.q", "bsy"},
      {"ab", "abbsy"},
      {"", "bsy"},
      {"dir/QIV.QUE", "dir/QIV.bsy"},
      {std::string(255, 'x'), std::string(252, 'x') + "bsy"},
  };
  for (const auto& c : cases) EXPECT_EQ(BusyFlagName(c.source), c.flag) << c.source;
}

class BusyFlagTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  TestPlatform platform;
};

TEST_F(BusyFlagTest, FreeQueryFileIsTakenAtOnce) {
  BusyFlagHold flag = TakeBusyFlag(platform, platform.console, "qiv.bsy");
  EXPECT_TRUE(FileExists("qiv.bsy"));
  EXPECT_EQ(ReadFile("qiv.bsy"), "");
  EXPECT_TRUE(platform.consoleLines.empty());
  EXPECT_TRUE(platform.sleeps.empty());
}

// Notes whether the flag exists at the moment it is registered for removal on an interrupt.
class RegistrationPlatform : public TestPlatform {
 public:
  void RemoveOnInterrupt(FileHandle directory, const std::string& leaf) override {
    existedWhenRegistered = FileExists(leaf);
    TestPlatform::RemoveOnInterrupt(directory, leaf);
  }
  bool existedWhenRegistered = false;
};

TEST(BusyFlagInterruptTest, TheRunsOwnFlagIsRemovedOnInterruptUntilItIsReleased) {
  ScratchDir dir;
  RegistrationPlatform platform;
  BusyFlagHold flag = TakeBusyFlag(platform, platform.console, "qiv.bsy");
  // Registered once the create succeeded, with interrupts held from the create on.
  EXPECT_TRUE(platform.existedWhenRegistered);
  EXPECT_EQ(platform.interruptLog, std::vector<std::string>{"+qiv.bsy held"});
  EXPECT_EQ(platform.removedOnInterrupt, std::set<std::string>{"qiv.bsy"});
  EXPECT_EQ(platform.interruptsHeld, 0);
  EXPECT_EQ(flag.Release(), std::nullopt);
  EXPECT_EQ(platform.interruptLog, (std::vector<std::string>{"+qiv.bsy held", "-qiv.bsy held"}));
  EXPECT_TRUE(platform.removedOnInterrupt.empty());
  EXPECT_EQ(platform.interruptsHeld, 0);
}

TEST(BusyFlagInterruptTest, AFlagThatIsNotTheRunsIsNeverRegistered) {
  ScratchDir dir;
  TestPlatform platform;
  // The processor's flag, found at every look and at the create after the last one.
  WriteFile("qiv.bsy", "theirs");
  platform.failAt = 2;  // the walk, then the first look, which cannot see it: the create finds it
  platform.failError = kAccessDenied;
  EXPECT_THROW(static_cast<void>(TakeBusyFlag(platform, platform.console, "qiv.bsy")), FatalEnd);
  EXPECT_TRUE(platform.interruptLog.empty());
  EXPECT_EQ(platform.interruptsHeld, 0);
}

// The hold gives the flag back when it ends early, as when the run stops; a flag that another
// program removed meanwhile cannot be deleted, and is taken off all the same.
TEST(BusyFlagInterruptTest, TheHoldGivesTheFlagBackAtItsEnd) {
  ScratchDir dir;
  TestPlatform platform;
  {
    BusyFlagHold flag = TakeBusyFlag(platform, platform.console, "qiv.bsy");
    BusyFlagHold moved = std::move(flag);
    EXPECT_TRUE(FileExists("qiv.bsy"));
  }
  EXPECT_FALSE(FileExists("qiv.bsy"));
  EXPECT_TRUE(platform.removedOnInterrupt.empty());
  BusyFlagHold flag = TakeBusyFlag(platform, platform.console, "qiv.bsy");
  std::filesystem::remove("qiv.bsy");
  const std::optional<IoErrorStop> failure = flag.Release();
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(platform.IsNotFound(failure->error));
  EXPECT_EQ(failure->operation + " " + failure->fileName, "deleting qiv.bsy");
  EXPECT_EQ(flag.Release(), std::nullopt);  // given back once
  EXPECT_TRUE(platform.removedOnInterrupt.empty());
  EXPECT_EQ(platform.interruptsHeld, 0);
}

// Without --wait: six looks, each that finds the flag with its waiting line (5 down to 0) and
// a pause, the sixth too, then status 4. --wait N: N + 1 looks with a waiting line and a pause
// between each two and none after the last. The flag that was found, unchanged since the
// first look, is stale and goes, but a wait without a pause deletes nothing.
TEST_F(BusyFlagTest, FlagThatStaysEndsWithStatusFourAtTheEndOfTheWait) {
  const struct {
    const char* label;
    BusyWait wait;
    std::vector<std::string> lines;
    std::size_t pauses;
    const char* message;
    bool flagStays;
  } rows[] = {
      {"default",
       kDefaultBusyWait,
       {WaitingLine(5), WaitingLine(4), WaitingLine(3), WaitingLine(2), WaitingLine(1),
        WaitingLine(0)},
       6,
       " ! .que file was busy in 5 min. Exiting.",
       false},
      {"--wait 0", WaitOfMinutes(0), {}, 0, " ! .que file was busy in 0 min. Exiting.", true},
      {"--wait 1",
       WaitOfMinutes(1),
       {WaitingLine(1)},
       1,
       " ! .que file was busy in 1 min. Exiting.",
       false},
      {"--wait 2",
       WaitOfMinutes(2),
       {WaitingLine(2), WaitingLine(1)},
       2,
       " ! .que file was busy in 2 min. Exiting.",
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    WriteFile("qiv.bsy", "");
    TestPlatform run;
    try {
      static_cast<void>(TakeBusyFlag(run, run.console, "qiv.bsy", row.wait));
      ADD_FAILURE() << "no fatal end";
    } catch (const FatalEnd& end) {
      EXPECT_EQ(end.status, ExitStatus::kProcessorBusy);
      EXPECT_EQ(end.message, row.message);
    }
    EXPECT_EQ(run.consoleLines, row.lines);
    EXPECT_EQ(run.sleeps, std::vector<unsigned>(row.pauses, 60000));
    EXPECT_EQ(FileExists("qiv.bsy"), row.flagStays);
  }
}

// A flag that goes during a wait of two minutes is taken at the look after its pause.
TEST_F(BusyFlagTest, FlagGoneDuringTheWaitIsTakenAtTheNextLook) {
  for (const std::size_t gone : {1u, 2u}) {
    SCOPED_TRACE(gone);
    WriteFile("qiv.bsy", "theirs");
    TestPlatform run;
    run.onSleep = [&] {
      if (run.sleeps.size() == gone) std::filesystem::remove("qiv.bsy");
    };
    {
      const BusyFlagHold hold = TakeBusyFlag(run, run.console, "qiv.bsy", WaitOfMinutes(2));
      EXPECT_EQ(run.sleeps.size(), gone);
      EXPECT_EQ(ReadFile("qiv.bsy"), "");
    }
    EXPECT_FALSE(FileExists("qiv.bsy"));  // given back at the end of the hold
  }
}

// At the end of the wait the flag goes only when it is the very file that the first look
// found, unchanged: a flag that the processor renewed or made anew in the meantime, also
// during the last pause, is live and stays. The run ends with status 4 in every case.
TEST_F(BusyFlagTest, OnlyAStaleFlagIsDeletedAfterTheWait) {
  namespace fs = std::filesystem;
  const auto renew = [] { WriteFile("qiv.bsy", "renewed"); };
  const auto makeAnew = [] {
    fs::remove("qiv.bsy");
    WriteFile("qiv.bsy", "");
  };
  const struct {
    const char* label;
    std::size_t atPause;  // the pause (1 to 6) after which the processor acts; 0: never
    std::function<void()> processor;
    bool flagStays;
  } cases[] = {
      {"untouched", 0, nullptr, false},
      {"renewed", 3, renew, true},
      {"made anew", 2, makeAnew, true},
      {"renewed during the last pause", 6, renew, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Made an hour ago, so that whatever the processor does now gives the flag another time.
    WriteFile("qiv.bsy", "");
    fs::last_write_time("qiv.bsy", fs::file_time_type::clock::now() - std::chrono::hours(1));
    TestPlatform run;
    run.onSleep = [&] {
      if (run.sleeps.size() == c.atPause) c.processor();
    };
    try {
      static_cast<void>(TakeBusyFlag(run, run.console, "qiv.bsy"));
      ADD_FAILURE() << "no fatal end";
    } catch (const FatalEnd& end) {
      EXPECT_EQ(end.status, ExitStatus::kProcessorBusy);
    }
    EXPECT_EQ(run.sleeps.size(), 6u);
    EXPECT_EQ(FileExists("qiv.bsy"), c.flagStays);
    EXPECT_TRUE(run.interruptLog.empty());  // never the run's: never registered
  }
}

TEST_F(BusyFlagTest, FlagGoneAtSecondLookLetsTheRunGoOn) {
  WriteFile("qiv.bsy", "theirs");
  platform.onSleep = [] { std::filesystem::remove("qiv.bsy"); };
  const BusyFlagHold flag = TakeBusyFlag(platform, platform.console, "qiv.bsy");
  EXPECT_EQ(platform.consoleLines, std::vector<std::string>{WaitingLine(5)});
  EXPECT_EQ(platform.sleeps, std::vector<unsigned>{60000});
  EXPECT_TRUE(FileExists("qiv.bsy"));
  EXPECT_EQ(ReadFile("qiv.bsy"), "");
}

// The processor creates its flag between the look and the create: that counts as a look
// that found the flag, and the processor's flag is not taken over.
class RacingPlatform : public TestPlatform {
 public:
  int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
             FileHandle& file) override {
    if (mode == OpenMode::kCreateNew && !raced) {
      raced = true;
      WriteFile(leaf, "theirs");
    }
    return TestPlatform::OpenIn(directory, leaf, mode, file);
  }
  bool raced = false;
};

TEST(BusyFlagRaceTest, FlagCreatedAfterTheLookIsWaitedFor) {
  ScratchDir dir;
  RacingPlatform platform;
  std::string contentDuringPause;
  platform.onSleep = [&] {
    contentDuringPause = ReadFile("qiv.bsy");
    std::filesystem::remove("qiv.bsy");
  };
  const BusyFlagHold flag = TakeBusyFlag(platform, platform.console, "qiv.bsy");
  EXPECT_EQ(contentDuringPause, "theirs");
  EXPECT_EQ(platform.consoleLines, std::vector<std::string>{WaitingLine(5)});
  EXPECT_EQ(platform.sleeps, std::vector<unsigned>{60000});
  EXPECT_EQ(ReadFile("qiv.bsy"), "");
}

TEST_F(BusyFlagTest, FlagThatCannotBeSeenIsStillFoundByTheCreate) {
  WriteFile("qiv.bsy", "theirs");
  platform.failAt = 2;  // the walk, then the look
  platform.failError = kAccessDenied;
  platform.onSleep = [] { std::filesystem::remove("qiv.bsy"); };
  const BusyFlagHold flag = TakeBusyFlag(platform, platform.console, "qiv.bsy");
  EXPECT_EQ(platform.consoleLines, std::vector<std::string>{WaitingLine(5)});
  EXPECT_EQ(platform.sleeps.size(), 1u);
  EXPECT_TRUE(FileExists("qiv.bsy"));
}

TEST_F(BusyFlagTest, WalkCreateOrCloseFailureIsAnIoErrorStop) {
  // 1 is the walk, 2 the look, 3 the create, 4 the close
  for (const long failAt : {1L, 3L, 4L}) {
    SCOPED_TRACE(failAt);
    std::filesystem::remove("qiv.bsy");
    platform.fileOperations = 0;
    platform.failAt = failAt;
    platform.failError = kAccessDenied;
    try {
      static_cast<void>(TakeBusyFlag(platform, platform.console, "qiv.bsy"));
      FAIL() << "no I/O error stop";
    } catch (const IoErrorStop& stop) {
      EXPECT_EQ(stop.error, kAccessDenied);
      EXPECT_EQ(stop.fileName, "qiv.bsy");
    }
    EXPECT_TRUE(platform.sleeps.empty());
    // A flag that could not be created is not registered; one that was created is the
    // run's, and goes again before the run stops.
    EXPECT_FALSE(FileExists("qiv.bsy"));
    EXPECT_TRUE(platform.removedOnInterrupt.empty());
    EXPECT_EQ(platform.interruptsHeld, 0);
  }
}

// A symbolic link at the flag's name is a flag like any other, looked at itself, also when
// it leads nowhere: it is waited for, and once stale it goes, so that it never locks runs
// out for good. What it leads to is never touched. A directory or a special file there is
// refused at once.
TEST_F(BusyFlagTest, ALinkAtTheFlagsNameIsAFlagAndADirectoryIsRefused) {
  namespace fs = std::filesystem;
  std::error_code noLinks;
  fs::create_symlink("gone.txt", "qiv.bsy", noLinks);
  if (noLinks) GTEST_SKIP() << "this system makes no symbolic links";
  EXPECT_THROW(static_cast<void>(TakeBusyFlag(platform, platform.console, "qiv.bsy")), FatalEnd);
  EXPECT_EQ(platform.sleeps.size(), 6u);
  EXPECT_FALSE(fs::exists(fs::symlink_status("qiv.bsy")));  // stale: removed
  EXPECT_FALSE(FileExists("gone.txt"));

  WriteFile("target.txt", "kept");
  fs::create_symlink("target.txt", "qiv.bsy");
  TestPlatform renewed;
  renewed.onSleep = [&] {
    if (renewed.sleeps.size() == 3) {
      fs::remove("qiv.bsy");
      fs::create_symlink("target.txt", "qiv.bsy");  // made anew: live
    }
  };
  EXPECT_THROW(static_cast<void>(TakeBusyFlag(renewed, renewed.console, "qiv.bsy")), FatalEnd);
  EXPECT_TRUE(fs::is_symlink("qiv.bsy"));
  EXPECT_EQ(ReadFile("target.txt"), "kept");
  fs::remove("qiv.bsy");

  fs::create_directory("qiv.bsy");
  TestPlatform refused;
  try {
    static_cast<void>(TakeBusyFlag(refused, refused.console, "qiv.bsy"));
    FAIL() << "no fatal end";
  } catch (const FatalEnd& end) {
    EXPECT_EQ(end.status, ExitStatus::kRefused);
    EXPECT_EQ(end.message,
              " ! The busy flag qiv.bsy is a directory or a special file: only a regular file "
              "can be a flag.");
  }
  EXPECT_TRUE(refused.sleeps.empty());
  EXPECT_TRUE(fs::is_directory("qiv.bsy"));
}

TEST_F(BusyFlagTest, CompletionFlagIsCreatedEmpty) {
  WriteFile("done.flg", "old content");
  CreateCompletionFlag(platform.console, WalkToCompletionFlag(platform, "done.flg"), "done.flg");
  EXPECT_TRUE(platform.consoleLines.empty());
  EXPECT_TRUE(FileExists("done.flg"));
  EXPECT_EQ(ReadFile("done.flg"), "");

  std::filesystem::remove("done.flg");
  CreateCompletionFlag(platform.console, WalkToCompletionFlag(platform, "done.flg"), "done.flg");
  EXPECT_TRUE(FileExists("done.flg"));
}

// A flag that cannot be made is a warning: in a directory that is missing, or a name that is
// a directory; nothing is made in its place.
TEST_F(BusyFlagTest, CompletionFlagThatCannotBeCreatedIsAWarning) {
  std::filesystem::create_directory("done.flg");
  for (const char* name : {"no-such-dir/done.flg", "done.flg"}) {
    TestPlatform run;
    CreateCompletionFlag(run.console, WalkToCompletionFlag(run, name), name);
    EXPECT_EQ(run.consoleLines, std::vector<std::string>{" ? Unable to create flag."}) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory("done.flg"));
}

TEST_F(BusyFlagTest, CompletionFlagCloseFailureIsAnIoErrorStop) {
  platform.failAt = 3;  // the walk, the create, then the close
  platform.failError = kAccessDenied;
  EXPECT_THROW(CreateCompletionFlag(platform.console, WalkToCompletionFlag(platform, "done.flg"),
                                    "done.flg"),
               IoErrorStop);
  EXPECT_EQ(platform.failedOperation, "close");
}

}  // namespace
}  // namespace kestrune
