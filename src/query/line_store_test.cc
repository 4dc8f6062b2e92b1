// The line store: lines kept under their numbers, cut to 2999 characters, found by number.

#include "query/line_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

TEST(LineStoreTest, FindsLinesByNumber) {
  LineStore store;
  AppendQueueLine(store, 2, "two");
  AppendQueueLine(store, 5, "five");
  AppendQueueLine(store, 70000, "seventy thousand");
  // The numbers not held lie before the first line (0, 1), in a gap (6, where the search stops at
  // 70000) and behind the last, where it stops at the end.
  const struct {
    std::uint32_t asked;
    std::uint32_t lineNumber;
    std::string text;
  } cases[] = {
      {0, 0, ""},
      {1, 0, ""},
      {2, 2, "two"},
      {5, 5, "five"},
      {6, 0, ""},
      {70000, 70000, "seventy thousand"},
      {4'000'000'000u, 0, ""},
  };
  for (const auto& row : cases) {
    const QueueLine& line = FindQueueLine(store, row.asked);
    EXPECT_EQ(line.lineNumber, row.lineNumber) << row.asked;
    EXPECT_EQ(line.text, row.text) << row.asked;
  }
  EXPECT_EQ(FindQueueLine(LineStore{}, 1).lineNumber, 0u);
}

TEST(LineStoreTest, KeepsTheFirst2999Characters) {
  LineStore store;
  const std::string whole(2999, 'w');
  AppendQueueLine(store, 1, whole);
  AppendQueueLine(store, 2, std::string(2999, 'l') + "X");
  // An empty line is still held: its number 3 tells it from no line, whose number is 0.
  AppendQueueLine(store, 3, "");
  EXPECT_EQ(FindQueueLine(store, 1).text, whole);
  EXPECT_EQ(FindQueueLine(store, 2).text, std::string(2999, 'l'));
  EXPECT_EQ(FindQueueLine(store, 3).lineNumber, 3u);
  EXPECT_EQ(FindQueueLine(store, 3).text, "");
}

// Lines fill block after block, each whole in one, and keep their text when the store is
// moved.
TEST(LineStoreTest, KeepsEveryLineWholeAcrossBlocksAndMoves) {
  LineStore store;
  std::vector<std::string> texts;
  // Lengths run 998, 1995, 2992, 990 and so on, never above kMaxStoredLine, so no text is cut.
  // With blocks of 65536 characters this makes 196 lines.
  for (std::uint32_t n = 1; texts.size() < 3 * kLineBlockSize / 1000; ++n) {
    texts.push_back(std::string(1 + (n * 997) % kMaxStoredLine, static_cast<char>('a' + n % 26)));
    AppendQueueLine(store, n, texts.back());
  }
  // The move hands over the blocks themselves, so the views in the lines still point at the same
  // characters.
  const LineStore moved = std::move(store);
  // Without a second block the loop below would not show that lines survive the change of blocks.
  ASSERT_GT(moved.blocks.size(), 1u);
  for (std::uint32_t n = 1; n <= texts.size(); ++n) {
    ASSERT_EQ(FindQueueLine(moved, n).text, texts[n - 1]) << n;
  }
}

}  // namespace
}  // namespace kestrune
