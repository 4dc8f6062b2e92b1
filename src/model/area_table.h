// The announcement model: the areas that received files, each with its files in query-file
// order, and the run totals. Capacity is fixed: 60 areas of 150 files each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {

inline constexpr std::size_t kMaxAreas = 60;
inline constexpr std::size_t kMaxEntries = 150;
inline constexpr std::size_t kMaxAreaName = 80;
inline constexpr std::size_t kMaxOrigin = 23;

inline constexpr char kBadAreaName[] = "<BAD>";
inline constexpr char kNewAreaName[] = "<NEW>";

// One announced file, as its Announce line gives it.
struct FileEntry {
  std::string fileName;   // as read; a quoted name keeps its quotes (at most 255)
  std::int64_t size = 0;  // bytes; 0 when the size field is not a number
  // The number of the Announce line in the query file, from 1, by which the tests and the fuzz
  // targets tell which line was filed.
  std::uint32_t queueLine = 0;
  std::string origin;          // at most kMaxOrigin characters
  std::uint32_t storedAt = 0;  // where the line store keeps what its description shows
};

// One used area slot. Its file count is entries.size().
struct AreaRecord {
  std::string name;                // at most kMaxAreaName characters; never empty in a used slot
  std::vector<FileEntry> entries;  // at most kMaxEntries, in filing order
};

// The used slots, first to last. Invariant: at most kMaxAreas records, every one with a
// name and at least one file; slots are claimed in order and never freed.
struct AreaTable {
  std::vector<AreaRecord> areas;
};

// The run-wide figures of the announcement's footer, counted from the ordered table.
struct RunTotals {
  bool newAreaSeen = false;      // a good line was filed under "<NEW>"
  std::uint32_t areaCount = 0;   // used slots, "<BAD>" and "<NEW>" included
  std::int64_t totalBytes = 0;   // sum of every file's size, held at the ends of the range
  std::uint32_t totalFiles = 0;  // number of files in the table
};

// The sum of the sizes of the area's files, held at the ends of the 64-bit range.
std::int64_t AreaByteTotal(const AreaRecord& area);

// The totals over every area of the table, also a "<BAD>" area that the body leaves out.
RunTotals CountRunTotals(const AreaTable& table, bool newAreaSeen);

}  // namespace kestrune
