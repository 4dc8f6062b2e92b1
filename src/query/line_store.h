// What the later steps need of the Announce lines that were filed, and only that: for each,
// its characters from its first to its flags digit, which the marking compares with the file
// as it is, and the text that the description code writes for it. The lines are kept in file
// order; a file's entry names its line by its place in the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "query/query_line.h"
#include "query/queue_record.h"

namespace kestrune {

// The store keeps its characters one after the other in blocks of this size, each piece of
// a line whole in one block. (The fuzz build makes them small, so that a store opens many.)
#ifndef KESTRUNE_LINE_BLOCK_SIZE
#define KESTRUNE_LINE_BLOCK_SIZE (64 * 1024)
#endif
inline constexpr std::size_t kLineBlockSize = KESTRUNE_LINE_BLOCK_SIZE;
static_assert(kLineBlockSize >= kMaxRecordLine && kLineBlockSize >= kMaxKeptLine);

// One filed line as the store keeps it.
struct QueueLine {
  // The line's characters as read from its first to its flags digit, which is the last.
  std::string_view markText;
  // What the description code writes for the line: its description behind the characters
  // never shown, or its area field and the character behind it for a line filed under
  // "<BAD>", as its reading found them (LineReading::description, LineReading::badEntry).
  std::string_view shown;
};

// Invariant: the lines' characters lie in `blocks`, which never move while the store lives: a
// store is moved, never copied, so that no line's text can point into another store.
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

// Adds a line behind those the store holds, with copies of its characters up to its flags
// digit (at most kMaxRecordLine) and of what the description code writes for it (at most
// kMaxKeptLine); returns its place in the store.
std::uint32_t AppendQueueLine(LineStore& store, std::string_view markText, std::string_view shown);

}  // namespace kestrune
