// The lines of the query file that the announcement reads again: the Announce lines that were
// filed, each under its number, so that a file's description can be fetched by the number
// of its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/query_line.h"

namespace kestrune {

// Lines keep at most this many characters.
inline constexpr std::size_t kMaxStoredLine = 2999;

// The store keeps the characters of its lines one after the other in blocks of this size,
// each line whole in one block. (The fuzz build makes them small, so that a store opens many.)
#ifndef KESTRUNE_LINE_BLOCK_SIZE
#define KESTRUNE_LINE_BLOCK_SIZE (64 * 1024)
#endif
inline constexpr std::size_t kLineBlockSize = KESTRUNE_LINE_BLOCK_SIZE;
static_assert(kLineBlockSize >= kMaxStoredLine);

// Where the description layout finds the area field and the description text of a line
// that the reader read by its fields (byFields), as the record codec found them; either may
// reach beyond the stored characters. A line read by words carries no spans: the layout
// counts its blanks.
struct StoredFields {
  bool byFields = false;
  FieldSpan areaField;
  FieldSpan description;
};

// One stored line. lineNumber 0 with empty text stands for no line of the file.
struct QueueLine {
  std::uint32_t lineNumber = 0;
  // At most kMaxStoredLine characters, without the line end, in one of the store's blocks.
  std::string_view text;
  StoredFields fields;
};

// Invariant: the lines stand in ascending order of their numbers, each number once, and
// their characters lie in `blocks`, which never move while the store lives: a store is moved,
// never copied, so that no line's text can point into another store.
struct LineStore {
  std::vector<QueueLine> lines;
  std::vector<std::unique_ptr<char[]>> blocks;  // each kLineBlockSize characters
  std::size_t blockLeft = 0;                    // what the last block still takes

  LineStore() = default;
  LineStore(LineStore&&) = default;
  LineStore& operator=(LineStore&&) = default;
  LineStore(const LineStore&) = delete;
  LineStore& operator=(const LineStore&) = delete;
};

// Adds the first kMaxStoredLine characters of `line` as line number `lineNumber`, which is
// greater than every number the store holds, with the spans of its fields.
void AppendQueueLine(LineStore& store, std::uint32_t lineNumber, std::string_view line,
                     const StoredFields& fields = {});

// The line numbered n, or no line (number 0, empty text) when the store does not hold it.
const QueueLine& FindQueueLine(const LineStore& store, std::uint32_t n);

}  // namespace kestrune
