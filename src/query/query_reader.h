// The one read of the query file: the due Announce lines collected into the area table, the
// filed lines kept for their descriptions, and every mark that the marking will set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/area_table.h"
#include "platform/platform.h"
#include "query/line_store.h"

namespace kestrune {

// One mark to set: the units digit of one line's flags, as the line was read.
struct QueueMark {
  std::uint64_t offset = 0;     // of the digit in the file
  std::uint64_t lineStart = 0;  // of the line's first character
  std::uint32_t lineNumber = 0;
  char digit = '0';  // as read; marked, it becomes MarkedDigit(digit)
};

// The query file as the reader found it, for the marking to tell whether it is unchanged.
struct QueryFileAsRead {
  FileIdentity identity;
  std::uint64_t size = 0;     // bytes read, a final Ctrl-Z included
  bool lineFeedEnds = false;  // the file holds no CR, and its lines end with LF
  // Every line, the last one too, ends with the file's own line end (CR LF, or LF in a file
  // without CR), and no Ctrl-Z ends the file: setting the marks then changes exactly what a
  // full rewrite of the file would change.
  bool uniformLineEnds = true;
};

// What the reader leaves for the later steps.
struct QueryScan {
  // The due Announce lines by area, bad lines under "<BAD>", areas in order of their first
  // files.
  AreaTable areaTable;
  // A good line was filed under "<NEW>".
  bool newAreaSeen = false;
  // The lines of the filed files, for their descriptions.
  LineStore lineStore;
  // The marks of every Announce line to mark, in file order. A due line that found no room
  // in the table has none, so that a later run announces it.
  std::vector<QueueMark> marks;
  QueryFileAsRead file;
};

// Lines to mark that announce nothing are noted up to this many; the rest wait, unmarked,
// for a later run, which the console is told.
inline constexpr std::size_t kMaxMarksOfUnfiledLines = 1'000'000;

// Reads the query file `queryName` once, to its end. Files every due Announce line; with
// `showNewArea` off, "<NEW>" lines are passed over. Each line that finds no room is reported
// on the console. Ends the run with status 2 when the file cannot be opened or is no
// regular file; read and close failures stop the run.
QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea);

}  // namespace kestrune
