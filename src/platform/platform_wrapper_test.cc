// The forwarding base of platform wrappers: a wrapper that overrides nothing behaves as the
// platform it wraps, and the files and directories it hands out carry it.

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
  MemoryPlatform memory;
  TestPlatform system(memory);
  // The cast selects the wrapping constructor; an argument of a type derived from PlatformWrapper
  // would match the deleted copy constructor better.
  PlatformWrapper wrapper(static_cast<Platform&>(system));
  {
    InterruptsHeld held(wrapper);
    EXPECT_EQ(system.interruptsHeld, 1);
  }
  EXPECT_EQ(system.interruptsHeld, 0);
  EXPECT_EQ(wrapper.LocalTimeNow().year, system.LocalTimeNow().year);
  EXPECT_EQ(wrapper.ComparableName("Qiv.que"), system.ComparableName("Qiv.que"));

  FilePlace place;
  ASSERT_EQ(WalkTo(wrapper, "a.txt", LastLink::kFollow, place), 0);
  const Directory& here = place.directory;
  // Compared by address: a directory that carried `system` would pass the wrapper by in all that
  // follows.
  EXPECT_EQ(&here.platform(), &wrapper);
  here.RemoveOnInterrupt("qiv.bsy");
  here.RemoveOnInterrupt("qiv.que.kestrune-1");
  here.KeepOnInterrupt("qiv.bsy");
  // Two names were registered and one withdrawn, so exactly one is left.
  EXPECT_EQ(system.removedOnInterrupt, std::set<std::string>{"qiv.que.kestrune-1"});
  {
    File file;
    ASSERT_EQ(here.Open("a.txt", OpenMode::kCreateNew, file), 0);
    ASSERT_EQ(file.Write("abc", 3), 0);
    ASSERT_EQ(file.WriteAt(1, "B", 1), 0);
    file.StartWriteBack();
    ASSERT_EQ(file.Sync(), 0);
    FileStatus status;
    ASSERT_EQ(file.Status(status), 0);
    // "abc" with "B" written at offset 1 is "aBc": the size stays 3, and the reads from offset 1
    // below get the two bytes "Bc".
    EXPECT_EQ(status.size, 3u);
    ASSERT_EQ(file.GiveAccess(status.access), 0);
    ASSERT_EQ(file.Close(), 0);
  }
  EXPECT_EQ(system.writeBackHints, 1);
  {
    File output;
    ASSERT_EQ(OpenStandardOutputFile(wrapper, output), 0);
    ASSERT_EQ(output.Write("out", 3), 0);
    ASSERT_EQ(output.Close(), 0);
    EXPECT_EQ(system.standardOutput, "out");
  }
  File temporary;
  std::string temporaryName;
  ASSERT_EQ(here.CreateTemporary("a.txt", temporary, temporaryName), 0);
  ASSERT_EQ(temporary.Close(), 0);
  std::vector<std::string> temporaries;
  ASSERT_EQ(here.ListTemporaries("a.txt", temporaries), 0);
  EXPECT_EQ(temporaries, std::vector<std::string>{temporaryName});
  ASSERT_EQ(here.Rename(temporaryName, "b.txt"), 0);
  ASSERT_EQ(here.Sync(), 0);
  ASSERT_EQ(here.MayCreate(), 0);
  FileStatus status;
  ASSERT_EQ(here.Status("a.txt", status), 0);
  for (const OpenMode mode : {OpenMode::kReadRegular, OpenMode::kUpdateRegular}) {
    File file;
    ASSERT_EQ(here.Open("a.txt", mode, file), 0);
    char buffer[8];
    std::size_t got = 0;
    ASSERT_EQ(file.ReadAt(1, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), "Bc");
  }
  {
    File file;
    ASSERT_EQ(OpenToRead(wrapper, "a.txt", file), 0);
    // `file` still holds a.txt here, so its old handle has to be closed as well as the new one,
    // and both closes are in the total below.
    ASSERT_EQ(here.Open("b.txt", OpenMode::kCreateOrEmpty, file), 0);
  }
  ASSERT_EQ(here.Delete("b.txt"), 0);
  ASSERT_EQ(here.Delete("a.txt"), 0);
  EXPECT_TRUE(memory.files.empty());
  // b.txt is already gone, so this delete yields a real "not found" code for the checks below.
  const int missing = here.Delete("b.txt");
  EXPECT_EQ(wrapper.ErrorText(missing), system.ErrorText(missing));
  EXPECT_TRUE(wrapper.IsAlreadyExists(EEXIST));
  EXPECT_TRUE(wrapper.IsNotFound(missing));
  wrapper.Sleep(60000);
  // The braces make a vector of one element, 60000; parentheses would make 60000 zeros.
  EXPECT_EQ(system.sleeps, std::vector<unsigned>{60000});
  // Must come before the count is checked; `here` refers into `place` and no longer names an open
  // directory afterwards.
  place = FilePlace{};  // the directory's close, through the wrapper too
  // One walk, eight opens or creates, eight closes, two writes, one write at an offset, two reads,
  // two syncs, two status queries, three deletes, and one each of access, listing, rename and
  // may-create make 32. The write-back hint and the sleep are recorded separately. A new step
  // above changes this number.
  EXPECT_EQ(system.fileOperations, 32);
  EXPECT_EQ(system.failedOperation, "");
}

}  // namespace
}  // namespace kestrune
