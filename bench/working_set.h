// The benchmark's working set: a query file of a chosen number of lines with a fixed number of
// due Announce lines, plus the configuration, body template, header and footer that a run on
// it uses. Everything is drawn from a fixed seed, so the same size and placement of the due
// lines always give the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::bench {

inline constexpr std::uint32_t kDueLines = 9000;
inline constexpr std::uint32_t kAreas = 60;
inline constexpr std::uint32_t kFilesPerArea = kDueLines / kAreas;  // 150, the table's limit

// Where the due lines stand in the query file.
enum class DuePlacement {
  kSpread,  // spread evenly over the whole file
  kAtEnd,   // the last kDueLines lines, as when the processor has appended them since the last
            // run
};

// Writes `path` as a query file of `lines` lines (at least kDueLines): kDueLines due Announce
// lines placed as `placement` says and spread over kAreas areas, the rest already-announced
// Announce lines (flags 01) mixed with a few lines of other kinds. Returns the bytes written;
// throws std::runtime_error when the file cannot be written.
std::uint64_t WriteQueryFile(const std::string& path, std::uint32_t lines,
                             DuePlacement placement = DuePlacement::kSpread);

// Writes the query file "qiv.que", "kestrune.cfg", "kestrune.tpl", "header.txt" and
// "footer.txt" into the existing directory `dir`. Returns the query file's size in bytes.
std::uint64_t WriteWorkingSet(const std::string& dir, std::uint32_t lines,
                              DuePlacement placement = DuePlacement::kSpread);

}  // namespace kestrune::bench
