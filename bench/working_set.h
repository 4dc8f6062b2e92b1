// The benchmark's working set: a query file of a chosen number of lines with a fixed number of
// due Announce lines (or, for the set that overflows the table, nothing but due lines), plus
// the configuration, body template, header and footer that a run on it uses. Everything is
// drawn from a fixed seed, so the same size and shape always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrune::bench {

inline constexpr std::uint32_t kDueLines = 9000;
inline constexpr std::uint32_t kAreas = 60;
inline constexpr std::uint32_t kFilesPerArea = kDueLines / kAreas;  // 150, the table's limit
// The areas of the set in which every line is due: far more than the table's 60, so that
// nearly all of its lines find no room.
inline constexpr std::uint32_t kOverflowAreas = 1000;

// Where the due lines stand in the query file.
enum class DuePlacement {
  kSpread,     // spread evenly over the whole file
  kAtEnd,      // the last kDueLines lines, as when the processor has appended them since the last
               // run
  kEveryLine,  // every line is a due Announce line of one of kOverflowAreas areas: the table
               // takes kDueLines of them and every other one finds no room
};

// How the lines of the query file end.
enum class LineEnd {
  kCrLf,  // carriage return and line feed, as the processor writes them
  kLf,    // a line feed alone, as a Linux editor writes them
};

// How long the descriptions of the due lines are.
enum class DescriptionLength {
  kUsual,  // 50 to 400 characters, as uploaders write them
  kLong,   // kLongDescription characters each, near the longest a line holds: the table at
           // its fullest in memory
};

inline constexpr std::size_t kLongDescription = 2880;

struct QueryShape {
  DuePlacement placement = DuePlacement::kSpread;
  LineEnd lineEnd = LineEnd::kCrLf;
  DescriptionLength descriptions = DescriptionLength::kUsual;
};

// Writes `path` as a query file of `lines` lines (at least kDueLines). Spread or at the end:
// kDueLines due Announce lines spread over kAreas areas, the rest already-announced Announce
// lines (flags 01) mixed with a few lines of other kinds. Every line: `lines` due Announce
// lines over kOverflowAreas areas. Returns the bytes written; throws std::runtime_error when
// the file cannot be written.
std::uint64_t WriteQueryFile(const std::string& path, std::uint32_t lines, QueryShape shape = {});

// Writes the query file "qiv.que", "kestrune.cfg", "kestrune.tpl", "header.txt" and
// "footer.txt" into the existing directory `dir`. Returns the query file's size in bytes.
std::uint64_t WriteWorkingSet(const std::string& dir, std::uint32_t lines, QueryShape shape = {});

}  // namespace kestrune::bench
