// The in-memory platform behaves as the system's does where the tests rely on it: a closed
// handle fails every operation, directories hold the files under their names, and a power
// cut keeps exactly what was made durable.

#include "memory_platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

namespace kestrune::testing {
namespace {

// The directory that `name`'s walk ends in; the test fails when there is none.
FilePlace Walked(Platform& platform, const std::string& name) {
  FilePlace place;
  EXPECT_EQ(WalkTo(platform, name, LastLink::kFollow, place), 0) << name;
  return place;
}

TEST(MemoryPlatformTest, ClosedHandleFailsEveryOperation) {
  MemoryPlatform memory;
  FileHandle directory = 0;
  WalkTrail trail;
  ASSERT_EQ(memory.Walk("a.txt", LastLink::kFollow, directory, trail), 0);
  FileHandle file = 0;
  ASSERT_EQ(memory.OpenIn(directory, "a.txt", OpenMode::kCreateOrEmpty, file), 0);
  ASSERT_EQ(memory.Close(file), 0);
  ASSERT_EQ(memory.Close(directory), 0);
  char buffer[4];
  std::size_t got = 0;
  FileStatus status;
  EXPECT_EQ(memory.Write(file, "x", 1), EBADF);
  EXPECT_EQ(memory.WriteAt(file, 0, "x", 1), EBADF);
  EXPECT_EQ(memory.ReadAt(file, 0, buffer, sizeof buffer, got), EBADF);
  EXPECT_EQ(memory.StatusOf(file, status), EBADF);
  EXPECT_EQ(memory.Sync(file), EBADF);
  EXPECT_EQ(memory.Close(file), EBADF);
  EXPECT_EQ(memory.OpenIn(directory, "b.txt", OpenMode::kCreateNew, file), EBADF);
  EXPECT_EQ(memory.StatusIn(directory, "a.txt", status), EBADF);
  EXPECT_EQ(memory.Close(directory), EBADF);
  EXPECT_EQ(memory.files, (std::map<std::string, std::string>{{"a.txt", ""}}));
}

// A name's directory is what stands before its last slash: one that holds a file, or one of
// `directories`; files are made and looked at there under their whole names.
TEST(MemoryPlatformTest, DirectoriesHoldTheFilesUnderTheirNames) {
  MemoryPlatform memory;
  memory.files = {{"sub/kept.txt", "kept"}};
  memory.directories = {"empty"};
  FilePlace place;
  EXPECT_EQ(WalkTo(memory, "none/x.txt", LastLink::kFollow, place), ENOENT);
  File file;
  ASSERT_EQ(Walked(memory, "./empty/new.txt").directory.Open("new.txt", OpenMode::kCreateNew, file),
            0);
  place = Walked(memory, "sub/kept.txt");
  EXPECT_EQ(place.leaf, "kept.txt");
  FileStatus sub;
  FileStatus here;
  ASSERT_EQ(place.directory.Status(".", sub), 0);
  ASSERT_EQ(Walked(memory, "x").directory.Status(".", here), 0);
  EXPECT_NE(sub.stamp.identity, here.stamp.identity);
  ASSERT_EQ(place.directory.Rename("kept.txt", "renamed.txt"), 0);
  EXPECT_EQ(memory.files, (std::map<std::string, std::string>{{"empty/new.txt", ""},
                                                              {"sub/renamed.txt", "kept"}}));
}

// Content lives through a power cut once synced, a name once its directory is synced.
TEST(MemoryPlatformTest, PowerCutKeepsWhatWasMadeDurable) {
  MemoryPlatform memory;
  memory.files = {{"old.txt", "old"}, {"gone.txt", "gone"}, {"sub/kept.txt", "kept"}};
  memory.SyncEverything();
  const FilePlace here = Walked(memory, "old.txt");
  const FilePlace sub = Walked(memory, "sub/kept.txt");
  // Written and synced in place: survives.
  File file;
  ASSERT_EQ(here.directory.Open("old.txt", OpenMode::kUpdateRegular, file), 0);
  ASSERT_EQ(file.WriteAt(0, "OLD", 3), 0);
  ASSERT_EQ(file.Sync(), 0);
  ASSERT_EQ(file.WriteAt(0, "o", 1), 0);  // written after the sync: lost
  // A new file, synced, whose name is never made durable: lost.
  File fresh;
  ASSERT_EQ(here.directory.Open("fresh.txt", OpenMode::kCreateNew, fresh), 0);
  ASSERT_EQ(fresh.Write("fresh", 5), 0);
  ASSERT_EQ(fresh.Sync(), 0);
  // A new file renamed over another and its directory synced, unsynced content: the name
  // survives with what was synced of it, nothing.
  File renamed;
  ASSERT_EQ(sub.directory.Open("new.txt", OpenMode::kCreateNew, renamed), 0);
  ASSERT_EQ(renamed.Write("new", 3), 0);
  ASSERT_EQ(sub.directory.Rename("new.txt", "kept.txt"), 0);
  ASSERT_EQ(sub.directory.Sync(), 0);
  // Deleted without a directory sync: back after the cut.
  ASSERT_EQ(here.directory.Delete("gone.txt"), 0);

  memory.CutPower();
  EXPECT_EQ(memory.files, (std::map<std::string, std::string>{
                              {"gone.txt", "gone"}, {"old.txt", "OLD"}, {"sub/kept.txt", ""}}));
  // The machine is dead: nothing works any more.
  File after;
  EXPECT_EQ(OpenToRead(memory, "old.txt", after), EIO);
  FilePlace dead;
  EXPECT_EQ(WalkTo(memory, "x.txt", LastLink::kFollow, dead), EIO);
  EXPECT_EQ(memory.files.count("x.txt"), 0u);
}

}  // namespace
}  // namespace kestrune::testing
