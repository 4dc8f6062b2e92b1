// The line store: how the query file's lines are cut and kept, and finding them by number.

#include "query/line_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

class LineStoreTest : public ::testing::Test {
 protected:
  // Loads `content` as the query file and gives back every stored line, from line 1 on.
  std::vector<std::string> Load(const std::string& content) {
    testing::WriteFile("qiv.que", content);
    store = LoadLineStore(platform, "qiv.que");
    std::vector<std::string> lines;
    const std::size_t count = store.lineStarts.size() - 1;
    for (std::uint32_t n = 1; n <= count; ++n) {
      const QueueLine line = FindQueueLine(store, n);
      EXPECT_EQ(line.lineNumber, n);
      lines.emplace_back(line.text);
    }
    return lines;
  }

  testing::ScratchDir dir;
  testing::TestPlatform platform;
  LineStore store;
};

TEST_F(LineStoreTest, CutsLinesByTheTextFileRules) {
  struct Case {
    const char* label;
    std::string content;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"no lines", "", {}},
      {"last line without line end", "a\r\nlast", {"a", "last"}},
      {"empty lines count", "a\r\n\r\n\rb\r\n", {"a", "", "", "b"}},
      {"lone line feed is text", "x\ny\r\n\n\r\n", {"x\ny", "\n"}},
      {"line feed after the line end starts no line", "a\r\n", {"a"}},
      {"Ctrl-Z ends the text", "a\r\nb\x1a tail\r\nmore\r\n", {"a", "b"}},
      {"Ctrl-Z at a line start", "a\r\n\x1a\r\nmore", {"a"}},
  };
  for (const Case& row : cases) EXPECT_EQ(Load(row.content), row.lines) << row.label;
}

TEST_F(LineStoreTest, KeepsTheFirst2999Characters) {
  const std::string whole(2999, 'w');
  const std::string longer = std::string(2999, 'l') + "X";
  const std::vector<std::string> lines = Load(whole + "\r\n" + longer + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], whole);
  EXPECT_EQ(lines[1], std::string(2999, 'l'));
  EXPECT_EQ(lines[2], "next");
}

// Lines fill the store's blocks one after the other; the lines on either side of every block
// boundary, the empty ones included, must come back whole and unchanged.
TEST_F(LineStoreTest, KeepsLinesWholeAcrossBlocks) {
  std::string content;
  std::vector<std::string> expected;
  for (std::size_t i = 0; content.size() < 3 * kLineBlockSize; ++i) {
    const char letter = static_cast<char>('a' + i % 26);
    const std::size_t length = i % 7 == 0 ? 0 : 1000 + (i * 379) % 2000;
    expected.emplace_back(length, letter);
    content += expected.back() + "\r\n";
  }
  EXPECT_EQ(Load(content), expected);
  EXPECT_GE(store.blocks.size(), 3u);
}

TEST_F(LineStoreTest, FindsLinesByNumber) {
  Load("one\r\ntwo\r\nthree");
  const struct {
    std::uint32_t asked;
    std::uint32_t lineNumber;
    std::string text;
  } cases[] = {
      {0, 0, ""},      {1, 1, "one"},   {2, 2, "two"},
      {3, 3, "three"}, {4, 3, "three"}, {4'000'000'000u, 3, "three"},
  };
  for (const auto& row : cases) {
    const QueueLine line = FindQueueLine(store, row.asked);
    EXPECT_EQ(line.lineNumber, row.lineNumber) << row.asked;
    EXPECT_EQ(line.text, row.text) << row.asked;
  }
}

TEST_F(LineStoreTest, EmptyStoreGivesNoLine) {
  for (std::uint32_t n : {0u, 1u, 7u}) {
    EXPECT_EQ(FindQueueLine(store, n).lineNumber, 0u);
    EXPECT_EQ(FindQueueLine(store, n).text, "");
  }
  Load("");
  EXPECT_EQ(FindQueueLine(store, 1).lineNumber, 0u);
}

TEST_F(LineStoreTest, OpenAndReadFailuresStopTheRun) {
  try {
    LoadLineStore(platform, "qiv.que");
    FAIL() << "a missing query file must stop the run";
  } catch (const IoErrorStop& stop) {
    EXPECT_NE(stop.error, 0);
    EXPECT_EQ(stop.fileName, "qiv.que");
  }
  testing::WriteFile("qiv.que", "line\r\n");
  platform.failAt = platform.fileOperations + 2;  // the read after the open
  platform.failError = 5;
  try {
    LoadLineStore(platform, "qiv.que");
    FAIL() << "a read failure must stop the run";
  } catch (const IoErrorStop& stop) {
    EXPECT_EQ(stop.error, 5);
  }
}

}  // namespace
}  // namespace kestrune
