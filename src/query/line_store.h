// The in-memory copy of the query file: every line under its number, so that a file's
// description can be fetched again by the number of its Announce line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct RunState;

// Lines keep at most this many characters.
inline constexpr std::size_t kMaxStoredLine = 2999;

// One stored line. lineNumber 0 with empty text is the store's head (no line of the file).
struct QueueLine {
  std::uint32_t lineNumber = 0;
  std::string_view text;  // valid while the store is unchanged
};

// All lines, packed one after the other: line n (from 1) is
// text[lineStarts[n - 1], lineStarts[n]). Invariant: lineStarts has one more element than
// there are lines and begins with 0.
struct LineStore {
  std::string text;
  std::vector<std::size_t> lineStarts{0};
};

// Empties the store, leaving only its head.
void ClearLineStore(LineStore& store);

// Reads the query file (SRCFILENAME) and keeps its lines, numbered as the query reader
// numbers them, in place of any lines held before. Open and read failures stop the run;
// running out of memory throws std::bad_alloc.
void LoadLineStore(RunState& state);

// The line numbered n; the last line when the store holds no line n; the head when n is 0
// or the store holds no line.
QueueLine FindQueueLine(const LineStore& store, std::uint32_t n);

}  // namespace kestrune
