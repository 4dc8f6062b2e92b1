// The lines of the query file that the announcement reads again: the Announce lines that were
// filed, each under its number, so that a file's description can be fetched by the number
// of its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "query/query_line.h"

namespace kestrune {

// Lines keep at most this many characters.
inline constexpr std::size_t kMaxStoredLine = 2999;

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
  std::string text;  // at most kMaxStoredLine characters, without the line end
  StoredFields fields;
};

// Invariant: the lines stand in ascending order of their numbers, each number once.
struct LineStore {
  std::vector<QueueLine> lines;
};

// Adds the first kMaxStoredLine characters of `line` as line number `lineNumber`, which is
// greater than every number the store holds, with the spans of its fields.
void AppendQueueLine(LineStore& store, std::uint32_t lineNumber, std::string_view line,
                     const StoredFields& fields = {});

// The line numbered n, or no line (number 0, empty text) when the store does not hold it.
const QueueLine& FindQueueLine(const LineStore& store, std::uint32_t n);

}  // namespace kestrune
