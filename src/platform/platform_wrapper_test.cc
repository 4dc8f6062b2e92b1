// The forwarding base of platform wrappers: a wrapper that overrides nothing behaves as the
// platform it wraps.

#include "platform/platform_wrapper.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "memory_platform.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::TestPlatform;

// Every operation reaches the wrapped platform, or an interrupt would not clean up, write-back
// hints would be lost and the clock would be another.
TEST(PlatformWrapperTest, EveryOperationReachesTheWrappedPlatform) {
  // Calls go from the wrapper to system, whose counters and records are checked, and file contents
  // end up in memory. The cast selects the wrapping constructor: a TestPlatform that is itself a
  // PlatformWrapper would otherwise match the deleted copy constructor.
  MemoryPlatform memory;
  TestPlatform system(memory);
  PlatformWrapper wrapper(static_cast<Platform&>(system));
  wrapper.RemoveOnInterrupt("qiv.bsy");
  wrapper.RemoveOnInterrupt("qiv.que.kestrune-1");
  // One of the two names is withdrawn, so the set tells a lost KeepOnInterrupt (both names left)
  // from a lost RemoveOnInterrupt (none).
  wrapper.KeepOnInterrupt("qiv.bsy");
  EXPECT_EQ(system.removedOnInterrupt, std::set<std::string>{"qiv.que.kestrune-1"});
  {
    // The guard holds through the wrapper and resumes at the end of its scope, so the count of 1,
    // then 0, covers both calls.
    InterruptsHeld held(wrapper);
    EXPECT_EQ(system.interruptsHeld, 1);
  }
  EXPECT_EQ(system.interruptsHeld, 0);
  EXPECT_EQ(wrapper.LocalTimeNow().year, system.LocalTimeNow().year);
  EXPECT_EQ(wrapper.ComparableName("Qiv.que"), system.ComparableName("Qiv.que"));

  FileHandle file = 0;
  ASSERT_EQ(wrapper.CreateExclusive("a.txt", file), 0);
  ASSERT_EQ(wrapper.Write(file, "abc", 3), 0);
  // Overwrites the middle of "abc", giving "aBc": the size stays 3, and the reads further down
  // expect "Bc" from offset 1.
  ASSERT_EQ(wrapper.WriteAt(file, 1, "B", 1), 0);
  wrapper.StartWriteBack(file);
  ASSERT_EQ(wrapper.Sync(file), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(wrapper.SizeOf(file, size), 0);
  EXPECT_EQ(size, 3u);
  FileIdentity identity;
  ASSERT_EQ(wrapper.IdentifyFile(file, identity), 0);
  ASSERT_EQ(wrapper.Close(file), 0);
  // StartWriteBack returns nothing, so this counter is the only sign that the hint arrived.
  EXPECT_EQ(system.writeBackHints, 1);
  ASSERT_EQ(wrapper.OpenStandardOutput(file), 0);
  ASSERT_EQ(wrapper.Write(file, "out", 3), 0);
  ASSERT_EQ(wrapper.Close(file), 0);
  EXPECT_EQ(system.standardOutput, "out");
  std::string temporary;
  ASSERT_EQ(wrapper.CreateTemporaryBeside("a.txt", file, temporary), 0);
  FileHandle original = 0;
  ASSERT_EQ(wrapper.OpenForReading("a.txt", original), 0);
  ASSERT_EQ(wrapper.CopyOwnerAndPermissions(original, file), 0);
  ASSERT_EQ(wrapper.Close(original), 0);
  ASSERT_EQ(wrapper.Close(file), 0);
  ASSERT_EQ(wrapper.Replace(temporary, "b.txt"), 0);
  ASSERT_EQ(wrapper.SyncDirectoryOf("b.txt"), 0);
  std::string target;
  ASSERT_EQ(wrapper.ResolveLinks("a.txt", target), 0);
  // Identifying the resolved name shows that target was filled in with the name of an existing
  // file.
  ASSERT_EQ(wrapper.IdentifyName(target, identity), 0);
  for (const bool regular : {false, true}) {
    ASSERT_EQ(regular ? wrapper.OpenRegularForReading("a.txt", file)
                      : wrapper.OpenForReading("a.txt", file),
              0);
    char buffer[8];
    std::size_t got = 0;
    ASSERT_EQ(wrapper.ReadAt(file, 1, buffer, sizeof buffer, got), 0);
    // Two characters are left behind offset 1, fewer than the buffer holds; got gives the length,
    // as nothing ends the text with a null.
    EXPECT_EQ(std::string(buffer, got), "Bc");
    ASSERT_EQ(wrapper.Close(file), 0);
  }
  ASSERT_EQ(wrapper.OpenForUpdate("a.txt", file), 0);
  ASSERT_EQ(wrapper.Close(file), 0);
  // b.txt exists since the Replace above, so this takes the replacing case.
  ASSERT_EQ(wrapper.CreateOrReplace("b.txt", file), 0);
  ASSERT_EQ(wrapper.Close(file), 0);
  ASSERT_EQ(wrapper.Delete("b.txt"), 0);
  ASSERT_EQ(wrapper.Delete("a.txt"), 0);
  // Empty only if both deletions arrived and the temporary file was renamed, not copied.
  EXPECT_TRUE(memory.files.empty());
  // Deleting b.txt again fails, which supplies a genuine not-found code for the checks below.
  const int missing = wrapper.Delete("b.txt");
  EXPECT_EQ(wrapper.ErrorText(missing), system.ErrorText(missing));
  EXPECT_TRUE(wrapper.IsAlreadyExists(EEXIST));
  EXPECT_TRUE(wrapper.IsNotFound(missing));
  LinkTrail trail;
  ASSERT_EQ(wrapper.FollowLinks("c.txt", trail), 0);
  EXPECT_EQ(trail.reached, "c.txt");
  EXPECT_EQ(wrapper.MayCreateFileNamed("c.txt"), 0);
  ASSERT_EQ(wrapper.CreateExclusive("c.txt", file), 0);
  ASSERT_EQ(wrapper.GiveAccessOf(file, "c.txt"), 0);
  ASSERT_EQ(wrapper.Close(file), 0);
  FileStamp stamp;
  ASSERT_EQ(wrapper.ReadStamp("c.txt", stamp), 0);
  // identity still holds the file behind a.txt, so it is read anew before the comparison.
  ASSERT_EQ(wrapper.IdentifyName("c.txt", identity), 0);
  EXPECT_EQ(stamp.identity, identity);
  wrapper.Sleep(60000);
  EXPECT_EQ(system.sleeps, std::vector<unsigned>{60000});
  EXPECT_EQ(wrapper.VersionSuffix(), system.VersionSuffix());
  // Counts the calls above that return an error code: the loop gives six, the failed Delete counts
  // too, and StartWriteBack does not. A call added above changes this number.
  EXPECT_EQ(system.fileOperations, 39);
}

}  // namespace
}  // namespace kestrune
