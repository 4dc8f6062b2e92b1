// What a check of the configuration looks at in any text file: lines cut by the 255-character
// limit, and carriage returns that do not end a line because the file ends its lines with
// line feeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "platform/platform.h"

namespace kestrune {

// A text file's lines as the program reads them.
struct CheckedLines {
  std::vector<std::string> lines;        // each cut to its first 255 characters
  std::vector<std::uint32_t> longLines;  // the numbers (from 1) of the lines that were longer
  bool byteOrderMark = false;            // the file began with a byte-order mark, skipped
};

// Reads every line of `file` (open). A read failure stops with IoErrorStop.
CheckedLines ReadLinesForCheck(TextReader& file);

// Carriage returns that end no line. A file that holds a line feed ends its lines at line
// feeds, and a carriage return that no line feed follows is a character of its line; a file
// without any line feed ends its lines at carriage returns and has none of these.
struct LoneCarriageReturns {
  std::uint64_t count = 0;
  std::uint32_t firstLine = 0;  // the line (from 1) that holds the first one
};

// Scans the bytes of the file `name` (a regular file: a pipe or device fails at once) as far
// as its text goes under `ctrlZ`, into `found`. Returns 0, or the error number of the failed
// open, read or close.
int FindLoneCarriageReturns(Platform& platform, const std::string& name, CtrlZRule ctrlZ,
                            LoneCarriageReturns& found);

}  // namespace kestrune
