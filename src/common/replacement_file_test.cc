// A replacement takes its target's place whole or not at all, and never leaves its own file
// behind: put in place, given up, removed, and with every one of its operations failing.

#include "common/replacement_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "common/errors.h"
#include "memory_platform.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::FileExists;
using testing::MemoryPlatform;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

using Files = std::map<std::string, std::string>;

constexpr char kOld[] = "the announcement before\r\n";
constexpr char kNew[] = "the new announcement\r\n";

// Writes kNew into a replacement of "out.txt" and ends it as `end` says: put in place, synced
// and renamed into place by the caller's own steps, removed, or given up. Returns what
// RenameIntoPlace returns, else 0.
enum class End { kPutInPlace, kRenameIntoPlace, kRemove, kGiveUp };
int Replace(Platform& platform, End end) {
  FilePlace target;
  CheckIo(WalkTo(platform, "out.txt", LastLink::kFollow, target), "walking to", "out.txt");
  ReplacementFile replacement(std::move(target));
  replacement.out().Write(kNew);
  if (end == End::kPutInPlace) replacement.PutInPlace();
  if (end == End::kRenameIntoPlace) {
    replacement.out().Sync();
    return replacement.RenameIntoPlace();
  }
  if (end == End::kRemove) replacement.Remove();
  return 0;
}

TEST(ReplacementFileTest, TakesThePlaceOnlyWhenPutInPlace) {
  const struct {
    End end;
    Files files;  // afterwards, with "out.txt" as kOld before
  } cases[] = {
      {End::kPutInPlace, {{"out.txt", kNew}}},
      {End::kRenameIntoPlace, {{"out.txt", kNew}}},
      {End::kRemove, {{"out.txt", kOld}}},
      {End::kGiveUp, {{"out.txt", kOld}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    MemoryPlatform memory;
    memory.files["out.txt"] = kOld;
    TestPlatform platform(memory);
    EXPECT_EQ(Replace(platform, c.end), 0);
    EXPECT_EQ(memory.files, c.files);
    // Registered for an interrupt from its create, under held interrupts, until it went.
    ASSERT_EQ(platform.interruptLog.size(), 2u);
    EXPECT_EQ(platform.interruptLog[0], "+out.txt.kestrune-100000 held");
    EXPECT_EQ(platform.interruptLog[1], "-out.txt.kestrune-100000 held");
    EXPECT_EQ(platform.interruptsHeld, 0);
  }
}

// Whichever operation fails, the run stops with it, and the target is then the old file or
// the whole new one (once renamed); the new file is gone either way. RenameIntoPlace returns
// the failed sync of the directory instead of stopping.
TEST(ReplacementFileTest, FailureLeavesTheTargetWholeAndNoFileBehind) {
  const struct {
    End end;
    std::vector<std::string> operations;  // that fail in turn
  } cases[] = {
      // The access and the content are durable before the rename, the rename after it.
      {End::kPutInPlace,
       {"walk", "create temporary", "write", "status", "give access", "sync", "close", "rename",
        "sync directory", "close directory"}},
      {End::kRenameIntoPlace,
       {"walk", "create temporary", "write", "sync", "close", "rename", "sync directory",
        "close directory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    std::vector<std::string> failed;
    for (long failAt = 1;; ++failAt) {
      MemoryPlatform memory;
      memory.files["out.txt"] = kOld;
      TestPlatform platform(memory);
      platform.failAt = failAt;
      platform.failError = 5;
      int returned = 0;
      bool stopped = false;
      try {
        returned = Replace(platform, c.end);
      } catch (const IoErrorStop& stop) {
        EXPECT_EQ(stop.error, 5);
        stopped = true;
      }
      if (platform.failedOperation.empty()) break;
      SCOPED_TRACE(platform.failedOperation);
      failed.push_back(platform.failedOperation);
      ASSERT_EQ(memory.files.size(), 1u);
      // The walk fails the test's own first step; a directory's close is nothing to report.
      if (failed.back() == "walk" || failed.back() == "close directory") continue;
      const bool renamed = failed.back() == "sync directory";
      EXPECT_EQ(memory.files["out.txt"], renamed ? kNew : kOld);
      const bool returnsIt = renamed && c.end == End::kRenameIntoPlace;
      EXPECT_EQ(returned, returnsIt ? 5 : 0);
      EXPECT_EQ(stopped, !returnsIt);
      EXPECT_TRUE(platform.removedOnInterrupt.empty());
    }
    EXPECT_EQ(failed, c.operations);
  }
}

// Whether the file `name` belongs to the user this process runs as, as the platform says.
bool OwnedByThisUser(const std::string& name) {
  FilePlace place;
  FileStatus status;
  return WalkTo(SystemPlatform(), name, LastLink::kFollow, place) == 0 &&
         place.directory.Status(place.leaf, status) == 0 && status.ownedByThisUser;
}

// The new files that killed runs left beside a file go, once they are older than an hour:
// regular files of this user, under the names that replacements of that file take. Young
// ones, other files' and other users' files, directories and links stay. (Only root can give
// a file away, and only some systems make links: those cases are skipped elsewhere.)
TEST(FilesLeftBesideTest, OnlyOldFilesOfTheRunsOwnFormGo) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  const auto young = fs::file_time_type::clock::now() - std::chrono::minutes(30);
  struct Case {
    const char* name;
    bool stays;
    std::function<bool()> make;  // false: this system cannot make it
  };
  const auto file = [](const char* name, fs::file_time_type time) {
    return [=] {
      WriteFile(name, "left");
      fs::last_write_time(name, time);
      return true;
    };
  };
  const Case cases[] = {
      {"kestrune.out.kestrune-a1B2c3", false, file("kestrune.out.kestrune-a1B2c3", old)},
      {"kestrune.out.kestrune-zz9zz9", false, file("kestrune.out.kestrune-zz9zz9", old)},
      {"kestrune.out.kestrune-young1", true, file("kestrune.out.kestrune-young1", young)},
      {"kestrune.out.kestrune-abc12", true, file("kestrune.out.kestrune-abc12", old)},
      {"kestrune.out.kestrune-abc1234", true, file("kestrune.out.kestrune-abc1234", old)},
      {"other.txt.kestrune-abc123", true, file("other.txt.kestrune-abc123", old)},
      {"kestrune.ou.kestrune-abc123", true, file("kestrune.ou.kestrune-abc123", old)},
      {"kestrune.out.kestrune-dir123", true,
       [&] {
         fs::create_directory("kestrune.out.kestrune-dir123");
         std::error_code error;  // some systems set no time on a directory this way
         fs::last_write_time("kestrune.out.kestrune-dir123", old, error);
         return true;
       }},
      {"kestrune.out.kestrune-lnk123", true,
       [&] {
         std::error_code error;
         fs::create_symlink("kestrune.out.kestrune-a1B2c3", "kestrune.out.kestrune-lnk123", error);
         return !error;
       }},
      {"kestrune.out.kestrune-nobody", true,
       [&] {
         file("kestrune.out.kestrune-nobody", old)();
         // Only root may give a file away; the row is left out elsewhere.
         const int given = std::system("chown nobody kestrune.out.kestrune-nobody 2>/dev/null");
         static_cast<void>(given);
         if (!OwnedByThisUser("kestrune.out.kestrune-nobody")) return true;
         fs::remove("kestrune.out.kestrune-nobody");
         return false;
       }},
  };
  std::vector<const Case*> made;
  for (const Case& c : cases) {
    if (c.make()) made.push_back(&c);
  }
  TestPlatform platform;
  FilePlace place;
  ASSERT_EQ(WalkTo(platform, "kestrune.out", LastLink::kFollow, place), 0);
  std::uint64_t removed = 0;
  for (const Case* c : made) removed += c->stays ? 0 : 1;
  EXPECT_EQ(RemoveFilesLeftBeside(place.directory, "kestrune.out"), removed);
  for (const Case* c : made) {
    EXPECT_EQ(fs::exists(fs::symlink_status(c->name)), c->stays) << c->name;
  }
  // Nothing left to remove: nothing more goes.
  EXPECT_EQ(RemoveFilesLeftBeside(place.directory, "kestrune.out"), 0u);
}

}  // namespace
}  // namespace kestrune
