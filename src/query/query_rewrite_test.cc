// Tests of the query rewrite: what it writes, and that the query file survives every failure.

#include "query/query_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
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

constexpr int kInjectedError = 5;

class QueryRewriteTest : public ::testing::Test {
 protected:
  // Rewrites `content` as the query file and gives what the query file holds afterwards.
  std::string Rewrite(const std::string& content) {
    WriteFile(queryName, content);
    RewriteQueryFile(platform, queryName, leftOutLines);
    return ReadFile(queryName);
  }

  // The names in the current directory.
  static std::vector<std::string> DirectoryNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir scratch;
  TestPlatform platform;
  std::string queryName = "qiv.que";
  std::vector<std::uint32_t> leftOutLines;
};

TEST_F(QueryRewriteTest, MarksAnnounceLinesAndCopiesEveryOtherLine) {
  struct Case {
    std::string content;
    std::string rewritten;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Announce a b + 1 o 00 00 \"d\"\r\n"
       "Announce a b + 1 o 02 00 \"d\"\r\n"
       "Announce a b + 1 o 08 00 \"d\"\r\n"
       "Announce a b + 1 o 64 00 \"d\"\r\n",
       "Announce a b + 1 o 01 00 \"d\"\r\n"
       "Announce a b + 1 o 03 00 \"d\"\r\n"
       "Announce a b + 1 o 09 00 \"d\"\r\n"
       "Announce a b + 1 o 65 00 \"d\"\r\n"},
      {"Announce a b + 1 o 01 00 \"d\"\r\nAnnounce a b + 1 o 65 00 \"\" x\r\n"
       "Announce a b + 1 o 05 00 \"d\"\r\n",
       "Announce a b + 1 o 01 00 \"d\"\r\nAnnounce a b + 1 o 65 00 \"\" x\r\n"
       "Announce a b + 1 o 05 00 \"d\"\r\n"},
      // Not Announce lines: other keywords, empty lines, lower case, a keyword that does not
      // lie wholly within the first 20 characters.
      // (Its sixth word behind nine characters is "00", so a wrong test would show.)
      {"Received x 00 00\r\n\r\nannounce a b + 1 o 00 00 \"d\"\r\n"
       "             Announce b + 1 o 00 00 \"d\"\r\n",
       "Received x 00 00\r\n\r\nannounce a b + 1 o 00 00 \"d\"\r\n"
       "             Announce b + 1 o 00 00 \"d\"\r\n"},
      // A keyword behind twelve blanks still ends within the first 20 characters.
      {"            Announce b + 1 o 00 00 \"d\"\r\n",
       "            Announce b + 1 o 01 00 \"d\"\r\n"},
      // Announce lines judged by their own characters when shorter than 20.
      {"Announce\r\nAnnounce x\r\n", "Announce\r\nAnnounce x\r\n"},
      {"Announce\ta b + 1 o 00 00 \"d\"\r\n", "Announce\ta b + 1 o 01 00 \"d\"\r\n"},
      // Line ends made uniform: a lone carriage return, a last line without a line end, and
      // a lone line feed that stays part of its line.
      {"one\rtwo\n2\r\nthree", "one\r\ntwo\n2\r\nthree\r\n"},
      {"one\r\r\nAnnounce a b + 1 o 00 00 \"d\"", "one\r\n\r\nAnnounce a b + 1 o 01 00 \"d\"\r\n"},
      // A Ctrl-Z ends the text.
      {"one\r\ntwo\x1a\r\nAnnounce a b + 1 o 00 00 \"d\"\r\n", "one\r\ntwo\r\n"},
      {"\x1aone\r\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rewrite(c.content), c.rewritten) << c.content;
  }
}

TEST_F(QueryRewriteTest, CarriesVeryLongLinesWhole) {
  const std::string description(100000, 'x');
  const std::string other(70000, 'y');
  EXPECT_EQ(Rewrite("Announce a b + 1 o 00 00 \"" + description + "\"\r\n" + other),
            "Announce a b + 1 o 01 00 \"" + description + "\"\r\n" + other + "\r\n");
}

TEST_F(QueryRewriteTest, LeavesLinesLeftOutByTheReaderUnmarked) {
  leftOutLines = {3, 5};
  EXPECT_EQ(Rewrite("Announce a b + 1 o 00 00 \"1\"\r\n\r\n"
                    "Announce a b + 1 o 00 00 \"3\"\r\n"
                    "Announce a b + 1 o 00 00 \"4\"\r\n"
                    "Announce a b + 1 o 02 00 \"5\"\r\n"),
            "Announce a b + 1 o 01 00 \"1\"\r\n\r\n"
            "Announce a b + 1 o 00 00 \"3\"\r\n"
            "Announce a b + 1 o 01 00 \"4\"\r\n"
            "Announce a b + 1 o 02 00 \"5\"\r\n");
}

TEST_F(QueryRewriteTest, KeepsPermissionsAndLeavesNoTemporaryFile) {
  namespace fs = std::filesystem;
  WriteFile("qiv.que", "Announce a b + 1 o 00 00 \"d\"\r\n");
  fs::permissions("qiv.que",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::perms before = fs::status("qiv.que").permissions();
  RewriteQueryFile(platform, queryName, {});
  EXPECT_EQ(fs::status("qiv.que").permissions(), before);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"qiv.que"});
  // The temporary file was removed on an interrupt from its creation to its rename.
  EXPECT_EQ(platform.interruptLog,
            (std::vector<std::string>{"+kestrune.tmp held", "-kestrune.tmp held"}));
  EXPECT_EQ(platform.interruptsHeld, 0);
}

TEST_F(QueryRewriteTest, ReachesAQueryFileInAnotherDirectory) {
  std::filesystem::create_directory("inbound");
  queryName = "inbound/qiv.que";
  EXPECT_EQ(Rewrite("Announce a b + 1 o 00 00 \"d\"\r\n"), "Announce a b + 1 o 01 00 \"d\"\r\n");
  EXPECT_FALSE(FileExists("kestrune.tmp"));
}

TEST_F(QueryRewriteTest, CopiesBesideTheQueryFileAcrossFileSystems) {
  namespace fs = std::filesystem;
  platform.replaceCrossesDevices = true;
  fs::create_directory("inbound");
  queryName = "inbound/qiv.que";
  WriteFile("inbound/qiv.que", "x\rAnnounce a b + 1 o 00 00 \"d\"\r\n");
  fs::permissions("inbound/qiv.que", fs::perms::owner_read | fs::perms::owner_write);
  // What the file system makes of those bits (a system without them reports its own).
  const fs::perms kept = fs::status("inbound/qiv.que").permissions();
  RewriteQueryFile(platform, queryName, {});
  EXPECT_EQ(ReadFile("inbound/qiv.que"), "x\r\nAnnounce a b + 1 o 01 00 \"d\"\r\n");
  EXPECT_EQ(fs::status("inbound/qiv.que").permissions(), kept);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"inbound"});
  EXPECT_EQ(std::distance(fs::directory_iterator("inbound"), fs::directory_iterator()), 1);
  EXPECT_EQ(platform.interruptLog,
            (std::vector<std::string>{"+kestrune.tmp held", "+inbound/qiv.que.kestrune-new held",
                                      "-inbound/qiv.que.kestrune-new held", "-kestrune.tmp held"}));
  EXPECT_EQ(platform.interruptsHeld, 0);
}

// Fails every file operation of the rewrite in turn. Each failure stops the run with the
// injected error, and the query file then holds its old or its whole new content.
class QueryRewriteFailureTest : public ::testing::TestWithParam<bool> {};

TEST_P(QueryRewriteFailureTest, QueryFileIsNeverLostOrPartial) {
  const bool crossesDevices = GetParam();
  const std::string before = "keep\r\nAnnounce a b + 1 o 00 00 \"d\"\r\ntail";
  const std::string after = "keep\r\nAnnounce a b + 1 o 01 00 \"d\"\r\ntail\r\n";
  long operations = 0;
  {
    ScratchDir scratch;
    TestPlatform platform;
    platform.replaceCrossesDevices = crossesDevices;
    WriteFile("qiv.que", before);
    RewriteQueryFile(platform, "qiv.que", {});
    ASSERT_EQ(ReadFile("qiv.que"), after);
    operations = platform.fileOperations;
  }
  ASSERT_GT(operations, 8);
  std::vector<std::string> sequence;
  for (long failAt = 1; failAt <= operations; ++failAt) {
    ScratchDir scratch;
    TestPlatform platform;
    platform.replaceCrossesDevices = crossesDevices;
    platform.failAt = failAt;
    platform.failError = kInjectedError;
    WriteFile("qiv.que", before);
    try {
      RewriteQueryFile(platform, "qiv.que", {});
      ADD_FAILURE() << "no stop when operation " << failAt << " failed";
    } catch (const IoErrorStop& stop) {
      EXPECT_EQ(stop.error, kInjectedError);
    }
    sequence.push_back(platform.failedOperation);
    const std::string content = ReadFile("qiv.que");
    EXPECT_TRUE(FileExists("qiv.que")) << platform.failedOperation << " " << failAt;
    EXPECT_TRUE(content == before || content == after)
        << platform.failedOperation << " " << failAt << ": " << content;
    // Until the new content has been renamed into place the query file is untouched.
    if (platform.failedOperation != "sync directory" && platform.failedOperation != "delete") {
      EXPECT_EQ(content, before) << platform.failedOperation << " " << failAt;
    }
  }
  // The new content reaches the disk before it takes the query file's name, and the rename
  // itself is made durable last.
  const auto rename = std::find(sequence.begin(), sequence.end(), "rename");
  EXPECT_NE(std::find(sequence.begin(), rename, "sync"), rename);
  EXPECT_EQ(sequence.back(), "sync directory");
}

INSTANTIATE_TEST_SUITE_P(ReplacePaths, QueryRewriteFailureTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "AcrossFileSystems" : "SameFileSystem";
                         });

}  // namespace
}  // namespace kestrune
