// The one read of the query file: the due Announce lines collected into the area table, the
// filed lines kept for their descriptions, and every mark that the marking will set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/area_table.h"
#include "platform/platform.h"
#include "query/area_selection.h"
#include "query/line_store.h"

namespace kestrune {

// One mark to set: the units digit of one line's flags, with the line's characters as they
// were read from its first to that digit. The marking sets the digit only where the file
// still holds exactly these characters there.
struct QueueMark {
  std::uint64_t lineStart = 0;  // the offset of the line's first character
  std::uint32_t lineNumber = 0;
  std::string asRead;  // the line from its first character to the digit, which is the last
};

// The offset in the file of the digit that `mark` sets, and the digit as it was read.
inline std::uint64_t DigitOffset(const QueueMark& mark) {
  return mark.lineStart + mark.asRead.size() - 1;
}
inline char DigitAsRead(const QueueMark& mark) { return mark.asRead.back(); }

// What the reader leaves for the later steps.
struct QueryScan {
  // The due Announce lines by area, bad lines under "<BAD>", areas in order of their first
  // files.
  AreaTable areaTable;
  // A good line was filed under "<NEW>".
  bool newAreaSeen = false;
  // The lines of the filed files, for their descriptions.
  LineStore lineStore;
  // The marks in file order: one for each filed line and each "<NEW>" line passed over
  // (SHOWNEWAREA off) whose flags are two decimal digits with bit 0 clear, on the digits
  // that the reader took for its flags. A due line that found no room in the table has
  // none, nor has a due line whose area the selection leaves to another configuration, so
  // that a later run announces it.
  std::vector<QueueMark> marks;
};

// The marks of lines that announce nothing ("<NEW>" lines passed over) hold at most this
// many bytes, each counted with its line's characters; the rest wait, unmarked, for a later
// run, which the console is told.
inline constexpr std::size_t kMaxMarkBytesOfUnfiledLines = std::size_t{16} << 20;

// Reads the query file `queryName` once, to its end. Files every due Announce line whose
// area `selection` takes; with `showNewArea` off, "<NEW>" lines are passed over. A line not
// selected is only left out; each line that finds no room is left out and reported on the
// console. Ends the run with status 2 when the file cannot be opened or is no regular file;
// read and close failures stop the run.
QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea,
                        const AreaSelection& selection = {});

}  // namespace kestrune
