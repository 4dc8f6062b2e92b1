// The query reader: picks the due Announce lines out of the query file and files each one
// under its area (or "<BAD>") in the area table.

#include "query/query_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/text_file.h"
#include "query/query_line.h"

namespace kestrune {
namespace {

// Flags values that say the line was announced before: bit 0 alone, or with exactly one of
// the processor's bits 1, 3 and 6.
bool IsAnnounced(std::int32_t flags) {
  return flags == 1 || flags == 3 || flags == 9 || flags == 65;
}

// A good line goes to its own area; any other to "<BAD>".
bool IsGood(std::string_view fields) {
  const bool admitted =
      NthWord(fields, kMarkWord) == "+" || NthWord(fields, kAreaTagWord) == kNewAreaName;
  return admitted && NthWord(fields, kStatusWord) == "00";
}

void WarnLeftOut(Platform& console, QueryScan& scan, std::uint32_t lineNumber,
                 std::string_view areaName, std::string_view reason) {
  console.WriteConsoleLine(" ? No room for line " + DecimalText(lineNumber) + " in area " +
                           std::string(areaName) + " (" + std::string(reason) +
                           "), left for a later run.");
  scan.leftOutLines.push_back(lineNumber);
}

// The record for `target`: the first whose name equals the whole target, or a newly claimed
// slot named with the target cut to the name's maximum. A target longer than that maximum
// never equals a stored name, so it claims a new slot every time. Null, with a warning and
// the line left out, when the line finds no room.
AreaRecord* FindArea(Platform& console, QueryScan& scan, std::string_view target,
                     std::uint32_t lineNumber) {
  std::vector<AreaRecord>& areas = scan.areaTable.areas;
  for (AreaRecord& area : areas) {
    if (area.name != target) continue;
    if (area.entries.size() >= kMaxEntries) {
      WarnLeftOut(console, scan, lineNumber, target, DecimalText(kMaxEntries) + " files already");
      return nullptr;
    }
    return &area;
  }
  if (areas.size() >= kMaxAreas) {
    WarnLeftOut(console, scan, lineNumber, target, DecimalText(kMaxAreas) + " areas already");
    return nullptr;
  }
  AreaRecord& claimed = areas.emplace_back();
  claimed.name = CutTo(target, kMaxAreaName);
  claimed.entries.reserve(kMaxEntries);
  return &claimed;
}

// Files one line (at most kShortStringMax characters) if it is a due Announce line.
void FileAnnounceLine(Platform& console, QueryScan& scan, bool showNewArea,
                      const AreaSelection& selection, std::string_view line,
                      std::uint32_t lineNumber) {
  if (NthWord(line, 1) != kAnnounceKeyword) return;
  const std::string_view fields = line.substr(std::min(kAnnouncePrefixLength, line.size()));
  if (IsAnnounced(ReadNumber(NthWord(fields, kFlagsWord)))) return;
  // A line of an area this configuration does not take is left for another configuration's
  // run, whatever the rules below would do with it: not filed, not marked, no room taken.
  if (!IsAreaSelected(selection, NthWord(fields, kAreaTagWord))) {
    scan.leftOutLines.push_back(lineNumber);
    return;
  }
  // Word 3 of the whole line is the area tag of a well-formed line.
  if (!showNewArea && NthWord(line, 3) == kNewAreaName) return;

  const bool good = IsGood(fields);
  const std::string_view target = good ? NthWord(fields, kAreaTagWord) : kBadAreaName;
  AreaRecord* area = FindArea(console, scan, target, lineNumber);
  if (area == nullptr) return;
  if (good && area->name == kNewAreaName) scan.newAreaSeen = true;

  FileEntry& entry = area->entries.emplace_back();
  entry.fileName = NthWord(fields, kFileNameWord);
  entry.size = ReadNumber64(NthWord(fields, kSizeWord));
  entry.queueLine = lineNumber;
  entry.origin = CutTo(NthWord(fields, kOriginWord), kMaxOrigin);
}

}  // namespace

QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea,
                        const AreaSelection& selection) {
  TextReader file(platform);
  if (file.Open(queryName) != 0) throw FatalEnd{"QIV/tz sourcefile not found", 2};
  QueryScan scan;
  scan.areaTable.areas.reserve(kMaxAreas);
  std::string_view line;  // into the reader's block: reading copies nothing per line
  std::uint32_t lineNumber = 0;
  while (file.ReadLineView(line, kShortStringMax)) {
    ++lineNumber;
    FileAnnounceLine(platform, scan, showNewArea, selection, line, lineNumber);
  }
  file.Close();
  return scan;
}

}  // namespace kestrune
