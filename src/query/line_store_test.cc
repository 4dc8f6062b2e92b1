// The line store: each filed line's characters up to its flags digit and what its description
// shows, kept in file order under their places, cut to their limits, across blocks and moves.

#include "query/line_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

TEST(LineStoreTest, KeepsBothPartsOfEachLineUnderItsPlace) {
  LineStore store;
  EXPECT_EQ(AppendQueueLine(store, "Announce two 00", "two"), 0u);
  EXPECT_EQ(AppendQueueLine(store, "Announce five 02", ""), 1u);
  EXPECT_EQ(AppendQueueLine(store, "Announce seventy 64", "seventy thousand"), 2u);
  ASSERT_EQ(store.lines.size(), 3u);
  EXPECT_EQ(store.lines[1].markText, "Announce five 02");
  EXPECT_EQ(store.lines[1].shown, "");
  EXPECT_EQ(store.lines[2].shown, "seventy thousand");
}

TEST(LineStoreTest, KeepsPartsWithinTheirLimits) {
  LineStore store;
  AppendQueueLine(store, std::string(kMaxRecordLine + 5, 'm'), std::string(kMaxKeptLine, 'w'));
  AppendQueueLine(store, "m", std::string(kMaxKeptLine, 'l') + "X");
  EXPECT_EQ(store.lines[0].markText, std::string(kMaxRecordLine, 'm'));
  EXPECT_EQ(store.lines[0].shown, std::string(kMaxKeptLine, 'w'));
  EXPECT_EQ(store.lines[1].shown, std::string(kMaxKeptLine, 'l'));
}

// Lines fill block after block, each part whole in one, and keep their text when the store
// is moved.
TEST(LineStoreTest, KeepsEveryLineWholeAcrossBlocksAndMoves) {
  LineStore store;
  std::vector<std::string> texts;
  for (std::uint32_t n = 1; texts.size() < 3 * kLineBlockSize / 1000; ++n) {
    texts.push_back(std::string(1 + (n * 997) % kMaxKeptLine, static_cast<char>('a' + n % 26)));
    AppendQueueLine(store, texts.back().substr(0, 40), texts.back());
  }
  const LineStore moved = std::move(store);
  ASSERT_GT(moved.blocks.size(), 1u);
  for (std::uint32_t n = 1; n <= texts.size(); ++n) {
    ASSERT_EQ(moved.lines[n - 1].shown, texts[n - 1]) << n;
    ASSERT_EQ(moved.lines[n - 1].markText, texts[n - 1].substr(0, 40)) << n;
  }
}

}  // namespace
}  // namespace kestrune
