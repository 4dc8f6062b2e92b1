// The in-memory platform behaves as the system's does where the tests rely on it: a closed
// handle fails every operation, and a power cut keeps exactly what was made durable.

#include "memory_platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

namespace kestrune::testing {
namespace {

TEST(MemoryPlatformTest, ClosedHandleFailsEveryOperation) {
  MemoryPlatform memory;
  FileHandle file = 0;
  ASSERT_EQ(memory.CreateOrReplace("a.txt", file), 0);
  ASSERT_EQ(memory.Close(file), 0);
  char buffer[4];
  std::size_t got = 0;
  std::uint64_t size = 0;
  FileIdentity identity;
  EXPECT_EQ(memory.Write(file, "x", 1), EBADF);
  EXPECT_EQ(memory.WriteAt(file, 0, "x", 1), EBADF);
  EXPECT_EQ(memory.ReadAt(file, 0, buffer, sizeof buffer, got), EBADF);
  EXPECT_EQ(memory.SizeOf(file, size), EBADF);
  EXPECT_EQ(memory.Sync(file), EBADF);
  EXPECT_EQ(memory.IdentifyFile(file, identity), EBADF);
  EXPECT_EQ(memory.Close(file), EBADF);
  EXPECT_EQ(memory.files.at("a.txt"), "");
}

// Content lives through a power cut once synced, a name once its directory is synced.
TEST(MemoryPlatformTest, PowerCutKeepsWhatWasMadeDurable) {
  MemoryPlatform memory;
  memory.files = {{"old.txt", "old"}, {"gone.txt", "gone"}, {"sub/kept.txt", "kept"}};
  memory.SyncEverything();
  FileHandle file = 0;
  // Written and synced in place: survives.
  ASSERT_EQ(memory.OpenForUpdate("old.txt", file), 0);
  ASSERT_EQ(memory.WriteAt(file, 0, "OLD", 3), 0);
  ASSERT_EQ(memory.Sync(file), 0);
  ASSERT_EQ(memory.WriteAt(file, 0, "o", 1), 0);  // written after the sync: lost
  // A new file, synced, whose name is never made durable: lost.
  FileHandle fresh = 0;
  ASSERT_EQ(memory.CreateExclusive("fresh.txt", fresh), 0);
  ASSERT_EQ(memory.Write(fresh, "fresh", 5), 0);
  ASSERT_EQ(memory.Sync(fresh), 0);
  // A new file renamed over another and its directory synced, unsynced content: the name
  // survives with what was synced of it, nothing.
  FileHandle renamed = 0;
  ASSERT_EQ(memory.CreateExclusive("sub/new.txt", renamed), 0);
  ASSERT_EQ(memory.Write(renamed, "new", 3), 0);
  ASSERT_EQ(memory.Replace("sub/new.txt", "sub/kept.txt"), 0);
  ASSERT_EQ(memory.SyncDirectoryOf("sub/kept.txt"), 0);
  // Deleted without a directory sync: back after the cut.
  ASSERT_EQ(memory.Delete("gone.txt"), 0);

  memory.CutPower();
  EXPECT_EQ(memory.files, (std::map<std::string, std::string>{
                              {"gone.txt", "gone"}, {"old.txt", "OLD"}, {"sub/kept.txt", ""}}));
  // The machine is dead: nothing works any more.
  FileHandle after = 0;
  EXPECT_EQ(memory.OpenForReading("old.txt", after), EIO);
  EXPECT_EQ(memory.CreateOrReplace("x.txt", after), EIO);
  EXPECT_EQ(memory.Delete("old.txt"), EIO);
  EXPECT_EQ(memory.files.count("x.txt"), 0u);
}

}  // namespace
}  // namespace kestrune::testing
