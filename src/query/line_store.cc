// The line store: every line of the query file packed into fixed blocks, found by its number
// in constant time.

#include "query/line_store.h"

#include <algorithm>
#include <string>

#include "common/text_file.h"

namespace kestrune {
namespace {

// Offsets inside a block stay below kLineBlockSize, so a position names its block alone:
// a line of kMaxStoredLine characters always fits in an empty block.
static_assert(kMaxStoredLine < kLineBlockSize);

std::size_t BlockOf(std::uint64_t position) {
  return static_cast<std::size_t>(position / kLineBlockSize);
}

}  // namespace

// A line that does not fit in the rest of the current block opens the next one.
void AppendQueueLine(LineStore& store, std::string_view line) {
  if (store.blocks.empty() || store.blocks.back().size() + line.size() >= kLineBlockSize) {
    store.blocks.emplace_back().reserve(kLineBlockSize);
    store.lineStarts.back() = std::uint64_t{store.blocks.size() - 1} * kLineBlockSize;
  }
  store.blocks.back().append(line);
  store.lineStarts.push_back(store.lineStarts.back() + line.size());
}

LineStore LoadLineStore(Platform& platform, const std::string& queryName) {
  LineStore store;
  TextReader file(platform);
  file.OpenGuarded(queryName);
  std::string_view line;  // into the reader's block, copied once into the store
  while (file.ReadLineView(line, kMaxStoredLine)) AppendQueueLine(store, line);
  file.Close();
  return store;
}

QueueLine FindQueueLine(const LineStore& store, std::uint32_t n) {
  const std::size_t lineCount = store.lineStarts.size() - 1;
  if (n == 0 || lineCount == 0) return {};
  const std::size_t number = std::min<std::size_t>(n, lineCount);
  const std::uint64_t start = store.lineStarts[number - 1];
  const std::size_t block = BlockOf(start);
  const std::uint64_t blockStart = std::uint64_t{block} * kLineBlockSize;
  const std::uint64_t next = store.lineStarts[number];
  // The last line of a block ends where the block's text ends.
  const std::uint64_t end = BlockOf(next) == block ? next : blockStart + store.blocks[block].size();
  return {static_cast<std::uint32_t>(number),
          std::string_view(store.blocks[block])
              .substr(static_cast<std::size_t>(start - blockStart),
                      static_cast<std::size_t>(end - start))};
}

}  // namespace kestrune
