// The marking of the query file: what each path writes, that both write the same bytes, that
// lines added after the read stay unmarked, that the file keeps its identity, links, owner
// and group, and that it survives every failure.

#include "query/query_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "memory_platform.h"
#include "query/query_reader.h"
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

constexpr int kInjectedError = 5;

class QueryMarkingTest : public ::testing::Test {
 protected:
  // Reads and marks the query file, with `between` done to it between the two.
  std::string ReadAndMark(const std::string& content, const std::function<void()>& between = {}) {
    memory.files["qiv.que"] = content;
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
    if (between) between();
    MarkQueryFile(platform, "qiv.que", scan);
    return memory.files["qiv.que"];
  }
  // The same content through the full rewrite alone.
  std::string Rewritten(const std::string& content) {
    memory.files["qiv.que"] = content;
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
    RewriteQueryFile(platform, "qiv.que", scan.marks);
    return memory.files["qiv.que"];
  }
  // The names of the files there are now.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, content] : memory.files) names.push_back(name);
    return names;
  }

  MemoryPlatform memory;
  TestPlatform platform{memory};
};

TEST_F(QueryMarkingTest, MarksAnnounceLinesAndCopiesEveryOtherLine) {
  struct Case {
    std::string content;
    std::string marked;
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
      // A file without CR keeps its LF line ends.
      {"Announce a b + 1 o 00 00 \"d\"\nx\n", "Announce a b + 1 o 01 00 \"d\"\nx\n"},
      {"Announce a b + 1 o 00 00 \"d\"\nx", "Announce a b + 1 o 01 00 \"d\"\nx\n"},
      // Only a final Ctrl-Z ends the text; any other is an ordinary character.
      {"one\r\ntwo\x1a\r\nAnnounce a b + 1 o 00 00 \"d\"\r\n",
       "one\r\ntwo\x1a\r\nAnnounce a b + 1 o 01 00 \"d\"\r\n"},
      {"Announce a b + 1 o 00 00 \"d\x1a\"\r\n\x1a", "Announce a b + 1 o 01 00 \"d\x1a\"\r\n"},
      {"\x1a", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAndMark(c.content), c.marked) << c.content;
    EXPECT_EQ(Names(), std::vector<std::string>{"qiv.que"}) << "a file left behind";
  }
}

TEST_F(QueryMarkingTest, CarriesVeryLongLinesWhole) {
  const std::string description(100000, 'x');
  const std::string other(70000, 'y');
  const std::string query = "Announce a b + 1 o 00 00 \"" + description + "\"\r\n" + other +
                            "\r\n" + "Announce " + std::string(5000, 'n') +
                            " b + 1 o 02 00 \"d\"\r\n";
  const std::string marked = "Announce a b + 1 o 01 00 \"" + description + "\"\r\n" + other +
                             "\r\n" + "Announce " + std::string(5000, 'n') +
                             " b + 1 o 03 00 \"d\"\r\n";
  EXPECT_TRUE(ReadAndMark(query) == marked);
  EXPECT_TRUE(Rewritten(query) == marked);
  EXPECT_TRUE(Rewritten(query + "no line end") == marked + "no line end\r\n");
}

// The normal path writes the marked digits and nothing else, into the file itself.
TEST_F(QueryMarkingTest, MarksInPlaceWhenTheLineEndsAllow) {
  memory.files["qiv.que"] = "Announce a b + 1 o 00 00 \"d\"\r\nAnnounce a b + 1 o 02 00 \"d\"\r\n";
  const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
  const long reading = platform.fileOperations;
  MarkQueryFile(platform, "qiv.que", scan);
  // No new file: open for update, identify, size, one read back, two writes, sync, close.
  EXPECT_EQ(platform.fileOperations - reading, 8);
  EXPECT_EQ(Names(), std::vector<std::string>{"qiv.que"});
  EXPECT_EQ(memory.files["qiv.que"],
            "Announce a b + 1 o 01 00 \"d\"\r\nAnnounce a b + 1 o 03 00 \"d\"\r\n");
}

// Lines that the processor adds after the read are not marked on either path; in place,
// its appends are kept whole.
TEST_F(QueryMarkingTest, LinesAddedAfterTheReadStayUnmarked) {
  const std::string read = "Announce a b + 1 o 00 00 \"d\"\r\n";
  const std::string added = "Announce c d + 2 o 00 00 \"e\"\r\n";
  const auto append = [&] { memory.files["qiv.que"] += added; };
  EXPECT_EQ(ReadAndMark(read, append), "Announce a b + 1 o 01 00 \"d\"\r\n" + added);
  // A last line without its line end takes the rewrite; the added lines stay unmarked.
  EXPECT_EQ(ReadAndMark("x\r\n" + read + "y", append),
            "x\r\nAnnounce a b + 1 o 01 00 \"d\"\r\ny" + added);
}

// A file that changed after the read is rewritten, and a line is marked only where the line
// that was read still stands.
TEST_F(QueryMarkingTest, FileChangedAfterTheReadIsMarkedOnlyWhereItsLinesStillStand) {
  const std::string first = "Announce a b + 1 o 00 00 \"d\"\r\n";
  const std::string second = "Announce c d + 2 o 00 00 \"e\"\r\n";
  const struct {
    const char* what;
    std::string changed;
    std::string marked;
  } cases[] = {
      {"a line inserted before", "Poll\r\n" + first + second, "Poll\r\n" + first + second},
      {"the second line's digit changed", first + "Announce c d + 2 o 04 00 \"e\"\r\n",
       "Announce a b + 1 o 01 00 \"d\"\r\nAnnounce c d + 2 o 04 00 \"e\"\r\n"},
      {"cut short", first, "Announce a b + 1 o 01 00 \"d\"\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAndMark(first + second, [&] { memory.files["qiv.que"] = c.changed; }), c.marked)
        << c.what;
  }
  // Another file under the name: the same content, but not the file that was read.
  EXPECT_EQ(ReadAndMark(first + second,
                        [&] {
                          memory.files.erase("qiv.que");
                          memory.files["qiv.que"] = first + second;
                        }),
            "Announce a b + 1 o 01 00 \"d\"\r\nAnnounce c d + 2 o 01 00 \"e\"\r\n");
}

// Both paths give the same bytes, on generated files of every kind of line.
TEST_F(QueryMarkingTest, BothPathsWriteTheSameBytes) {
  std::mt19937 random(2024);
  const std::vector<std::string> lines = {
      "Announce a.zip AREA + 100 o 00 00 \"    desc\"",
      "Announce a.zip AREA + 100 o 64 00 \"    desc\" tail",
      "Announce a.zip AREA + 100 o 01 00 \"    announced before\"",
      "Announce \"my file.zip\" AREA + 1 01 02 00 \"quoted\"",
      "Announce  damaged   spacing 00 08 00",
      "Announce x <NEW> - 5 o 00 00 \"new area\"",
      "Announce y AREA + 1 o 00 03 \"bad\"",
      "Announce z AREA + 1 o 00 00 \"desc with \x1a inside\"",
      "Announce " + std::string(4000, 'l') + " AREA + 1 o 00 00 \"long\"",
      "Announce w AREA + 1 o 00 00 \"" + std::string(300000, 'd') + "\"",
      "Poll 2:240/1 00",
      "",
      "announce lower AREA + 1 o 00 00 \"d\"",
  };
  for (int round = 0; round < 40; ++round) {
    std::string content;
    const std::string lineEnd = round % 4 == 0 ? "\n" : "\r\n";
    const int count = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) content += lines[random() % lines.size()] + lineEnd;
    // Many lines of one area, so that some are left out for lack of room.
    if (round % 5 == 0) {
      for (int i = 0; i < 160; ++i) content += lines[0] + lineEnd;
    }
    SCOPED_TRACE(round);
    const std::string inPlace = ReadAndMark(content);
    EXPECT_TRUE(inPlace == Rewritten(content)) << content.substr(0, 500);
  }
}

TEST_F(QueryMarkingTest, LeavesLinesLeftOutByTheReaderUnmarked) {
  std::string content;
  for (int i = 0; i < 151; ++i) content += "Announce a AREA + 1 o 00 00 \"d\"\r\n";
  const std::string marked = ReadAndMark(content);
  EXPECT_EQ(std::count(marked.begin(), marked.end(), '\n'), 151);
  EXPECT_NE(marked.find("o 01 00"), std::string::npos);
  EXPECT_EQ(marked.substr(marked.size() - 33), "Announce a AREA + 1 o 00 00 \"d\"\r\n");
}

// The real file system: identity, links, owner and group.
class QueryFileOnDiskTest : public ::testing::Test {
 protected:
  void Mark() {
    const QueryScan scan = ReadQueryFile(platform, queryName, true);
    MarkQueryFile(platform, queryName, scan);
  }

  ScratchDir scratch;
  TestPlatform platform;
  std::string queryName = "qiv.que";
};

constexpr char kDue[] = "Announce a b + 1 o 00 00 \"d\"\r\n";
constexpr char kMarked[] = "Announce a b + 1 o 01 00 \"d\"\r\n";

TEST_F(QueryFileOnDiskTest, KeepsItsIdentityAndPermissionsOnBothPaths) {
  namespace fs = std::filesystem;
  for (const std::string tail : {"", "no line end"}) {
    SCOPED_TRACE(tail.empty() ? "in place" : "rewrite");
    WriteFile(queryName, kDue + tail);
    fs::permissions(queryName,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::perms before = fs::status(queryName).permissions();
    FileIdentity identity;
    ASSERT_EQ(platform.IdentifyName(queryName, identity), 0);
    Mark();
    EXPECT_EQ(ReadFile(queryName), kMarked + tail + (tail.empty() ? "" : "\r\n"));
    EXPECT_EQ(fs::status(queryName).permissions(), before);
    FileIdentity after;
    ASSERT_EQ(platform.IdentifyName(queryName, after), 0);
    EXPECT_EQ(after == identity, tail.empty()) << "only the rewrite makes a new file";
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    fs::remove(queryName);
  }
}

TEST_F(QueryFileOnDiskTest, ReachesAQueryFileInAnotherDirectory) {
  std::filesystem::create_directory("inbound");
  queryName = "inbound/qiv.que";
  WriteFile(queryName, std::string("x\r") + kDue);
  Mark();
  EXPECT_EQ(ReadFile(queryName), std::string("x\r\n") + kMarked);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("inbound"),
                          std::filesystem::directory_iterator()),
            1);
}

// Every file operation of the marking fails in turn, on both paths. Each failure but the last
// stops the run with the injected error; the last (the close after the in-place sync, the
// directory's sync after the rename) comes once every mark is synced and is returned. Every
// line of the query file is then as it was or marked, the file is never missing, and no new
// file is left beside it.
class MarkingFailureTest : public ::testing::TestWithParam<bool> {};

TEST_P(MarkingFailureTest, QueryFileIsNeverLostOrPartial) {
  const bool inPlace = GetParam();
  const std::string before = std::string("keep\r\n") + kDue + "Announce c d + 1 o 02 00 \"e\"\r\n" +
                             (inPlace ? "tail\r\n" : "tail");
  const std::string after =
      std::string("keep\r\n") + kMarked + "Announce c d + 1 o 03 00 \"e\"\r\ntail\r\n";
  MemoryPlatform memory;
  long operations = 0;
  {
    TestPlatform platform(memory);
    memory.files["qiv.que"] = before;
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
    const long reading = platform.fileOperations;
    MarkQueryFile(platform, "qiv.que", scan);
    ASSERT_EQ(memory.files["qiv.que"], after);
    operations = platform.fileOperations - reading;
  }
  ASSERT_GT(operations, 5);
  std::vector<std::string> sequence;
  for (long failAt = 1; failAt <= operations; ++failAt) {
    memory.files.clear();
    memory.files["qiv.que"] = before;
    TestPlatform platform(memory);
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
    platform.failAt = platform.fileOperations + failAt;
    platform.failError = kInjectedError;
    try {
      const std::vector<LateFailure> late = MarkQueryFile(platform, "qiv.que", scan);
      EXPECT_EQ(memory.files["qiv.que"], after);
      if (failAt == operations) {
        // What is left once the marks are synced is only reported back.
        ASSERT_EQ(late.size(), 1u);
        EXPECT_EQ(late[0].error, kInjectedError);
      } else {
        // An open for writing that fails only hands the marking to the rewrite.
        EXPECT_EQ(platform.failedOperation, "open for update") << failAt;
        EXPECT_TRUE(late.empty());
      }
    } catch (const IoErrorStop& stop) {
      EXPECT_EQ(stop.error, kInjectedError);
    }
    sequence.push_back(platform.failedOperation);
    SCOPED_TRACE(platform.failedOperation + " " + std::to_string(failAt));
    ASSERT_EQ(memory.files.count("qiv.que"), 1u);
    const std::string content = memory.files["qiv.que"];
    // Each line as it was or marked: the whole new content, or the old one with some of
    // the marked digits set.
    if (content != after) {
      ASSERT_EQ(content.size(), before.size()) << content;
      for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] != before[i]) {
          EXPECT_EQ(content[i], after[i]) << i;
        }
      }
    }
    EXPECT_EQ(memory.files.size(), 1u) << "a new file was left behind";
    EXPECT_TRUE(platform.removedOnInterrupt.empty());
  }
  if (!inPlace) {
    // The new content reaches the disk before it takes the query file's name, and the
    // rename itself is made durable last.
    const auto rename = std::find(sequence.begin(), sequence.end(), "rename");
    EXPECT_NE(std::find(sequence.begin(), rename, "sync"), rename);
    EXPECT_EQ(sequence.back(), "sync directory");
  } else {
    // The digits are read back before any is written.
    const auto write = std::find(sequence.begin(), sequence.end(), "write at");
    EXPECT_NE(std::find(sequence.begin(), write, "read"), write);
    EXPECT_EQ(sequence.back(), "close");
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, MarkingFailureTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InPlace" : "Rewrite"; });

}  // namespace
}  // namespace kestrune
