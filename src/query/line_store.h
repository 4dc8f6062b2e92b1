// The in-memory copy of the query file: every line under its number, so that a file's
// description can be fetched again by the number of its Announce line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

// Lines keep at most this many characters.
inline constexpr std::size_t kMaxStoredLine = 2999;

// One stored line. lineNumber 0 with empty text stands for no line of the file.
struct QueueLine {
  std::uint32_t lineNumber = 0;
  std::string_view text;  // valid while the store is unchanged
};

// All lines, packed one after the other into blocks of kLineBlockSize bytes that are never
// reallocated, so the store grows without copying what it holds and needs little more memory
// than the text itself. A line never spans two blocks: one that does not fit in the rest of
// the current block opens the next one. Positions are global: block b begins at position
// b * kLineBlockSize. Invariant: lineStarts has one more element than there are lines and
// begins with 0; line n (from 1) begins at lineStarts[n - 1] and ends at lineStarts[n] when
// that lies in the same block, else at the end of the used part of its block.
// The fuzz build sets small blocks, so that a few lines already open the next one.
#ifndef KESTRUNE_LINE_BLOCK_SIZE
#define KESTRUNE_LINE_BLOCK_SIZE (std::size_t{1} << 22)
#endif
inline constexpr std::size_t kLineBlockSize = KESTRUNE_LINE_BLOCK_SIZE;

struct LineStore {
  std::vector<std::string> blocks;
  std::vector<std::uint64_t> lineStarts{0};
};

// Adds `line`, of at most kMaxStoredLine characters, as the store's next line.
void AppendQueueLine(LineStore& store, std::string_view line);

// Reads the query file `queryName` and keeps its lines, numbered as the query reader numbers
// them. Open and read failures stop the run; running out of memory throws std::bad_alloc.
LineStore LoadLineStore(Platform& platform, const std::string& queryName);

// The line numbered n; the last line when the store holds no line n; no line (number 0,
// empty text) when n is 0 or the store holds no line.
QueueLine FindQueueLine(const LineStore& store, std::uint32_t n);

}  // namespace kestrune
