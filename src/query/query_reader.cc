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
#include "run/run_state.h"

namespace kestrune {
namespace {

constexpr std::string_view kAnnounceKeyword = "Announce";
// The keyword and its separator, removed before the fields are counted.
constexpr std::size_t kAnnouncePrefix = 9;

// Field numbers in the line once the prefix is removed.
enum Field : std::uint32_t {
  kFileNameField = 1,
  kAreaTagField = 2,
  kMarkField = 3,
  kSizeField = 4,
  kOriginField = 5,
  kFlagsField = 6,
  kStatusField = 7,
};

// Flags values that say the line was announced before: bit 0 alone, or with exactly one of
// the processor's bits 1, 3 and 6.
bool IsAnnounced(std::int32_t flags) {
  return flags == 1 || flags == 3 || flags == 9 || flags == 65;
}

// A good line goes to its own area; any other to "<BAD>".
bool IsGood(std::string_view fields) {
  const bool admitted =
      NthWord(fields, kMarkField) == "+" || NthWord(fields, kAreaTagField) == kNewAreaName;
  return admitted && NthWord(fields, kStatusField) == "00";
}

void WarnLeftOut(RunState& state, std::uint32_t lineNumber, std::string_view areaName,
                 const std::string& reason) {
  state.platform.WriteConsoleLine(" ? No room for line " + std::to_string(lineNumber) +
                                  " in area " + std::string(areaName) + " (" + reason +
                                  "), left for a later run.");
  state.leftOutLines.push_back(lineNumber);
}

// The record for `target`: the first whose name equals the whole target, or a newly claimed
// slot named with the target cut to the name's maximum. A target longer than that maximum
// never equals a stored name, so it claims a new slot every time. Null, with a warning and
// the line left out, when the line finds no room.
AreaRecord* FindArea(RunState& state, std::string_view target, std::uint32_t lineNumber) {
  std::vector<AreaRecord>& areas = state.areaTable.areas;
  for (AreaRecord& area : areas) {
    if (area.name != target) continue;
    if (area.entries.size() >= kMaxEntries) {
      WarnLeftOut(state, lineNumber, target, std::to_string(kMaxEntries) + " files already");
      return nullptr;
    }
    return &area;
  }
  if (areas.size() >= kMaxAreas) {
    WarnLeftOut(state, lineNumber, target, std::to_string(kMaxAreas) + " areas already");
    return nullptr;
  }
  AreaRecord& claimed = areas.emplace_back();
  claimed.name = CutTo(target, kMaxAreaName);
  claimed.entries.reserve(kMaxEntries);
  return &claimed;
}

// Files one Announce line (at most kShortStringMax characters) if it is due.
void FileAnnounceLine(RunState& state, std::string_view line, std::uint32_t lineNumber) {
  if (NthWord(line, 1) != kAnnounceKeyword) return;
  // Word 3 of the whole line is the area tag of a well-formed line.
  if (!state.settings.SHOWNEWAREA && NthWord(line, 3) == kNewAreaName) return;
  const std::string_view fields = line.substr(std::min(kAnnouncePrefix, line.size()));
  if (IsAnnounced(ReadNumber(NthWord(fields, kFlagsField)))) return;

  const bool good = IsGood(fields);
  const std::string_view target = good ? NthWord(fields, kAreaTagField) : kBadAreaName;
  AreaRecord* area = FindArea(state, target, lineNumber);
  if (area == nullptr) return;
  if (good && area->name == kNewAreaName) state.totals.newAreaSeen = true;

  FileEntry& entry = area->entries.emplace_back();
  entry.fileName = NthWord(fields, kFileNameField);
  entry.size = ReadNumber64(NthWord(fields, kSizeField));
  entry.queueLine = lineNumber;
  entry.origin = CutTo(NthWord(fields, kOriginField), kMaxOrigin);
}

}  // namespace

void ReadQueryFile(RunState& state) {
  TextReader file(state.platform);
  if (file.Open(state.settings.SRCFILENAME) != 0) {
    throw FatalEnd{"QIV/tz sourcefile not found", 2};
  }
  std::string_view line;  // into the reader's block: reading copies nothing per line
  std::uint32_t lineNumber = 0;
  while (file.ReadLineView(line, kShortStringMax)) {
    ++lineNumber;
    FileAnnounceLine(state, line, lineNumber);
  }
  file.Close();
}

}  // namespace kestrune
