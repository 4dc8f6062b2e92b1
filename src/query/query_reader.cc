// The query reader: one pass over the query file that picks out the due Announce lines and
// files each one under its area (or "<BAD>") in the area table, keeps the filed lines for
// their descriptions, and notes each mark on the flags digit that the filing read.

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
#include "query/announce_fields.h"
#include "query/query_line.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

// Flags values that say the line was announced before: bit 0 alone, or with exactly one of
// the processor's bits 1, 3 and 6.
bool IsAnnounced(std::int32_t flags) {
  return flags == 1 || flags == 3 || flags == 9 || flags == 65;
}

void WarnLeftOut(Platform& console, std::uint32_t lineNumber, std::string_view areaName,
                 std::string_view reason) {
  console.WriteConsoleLine(" ? No room for line " + DecimalText(lineNumber) + " in area " +
                           std::string(areaName) + " (" + std::string(reason) +
                           "), left for a later run.");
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
      WarnLeftOut(console, lineNumber, target, DecimalText(kMaxEntries) + " files already");
      return nullptr;
    }
    return &area;
  }
  if (areas.size() >= kMaxAreas) {
    WarnLeftOut(console, lineNumber, target, DecimalText(kMaxAreas) + " areas already");
    return nullptr;
  }
  AreaRecord& claimed = areas.emplace_back();
  claimed.name = CutTo(target, kMaxAreaName);
  claimed.entries.reserve(kMaxEntries);
  return &claimed;
}

// What the reader made of one due Announce line.
enum class Filing {
  kNotDue,   // announced before
  kDropped,  // a "<NEW>" line passed over on purpose: marked all the same
  kFiled,    // filed in the table
  kLeftOut,  // due, but not taken: the table has no room for it, or its area is not selected
};

// Files one Announce line, read as `fields`, if it is due.
Filing FileAnnounceLine(Platform& console, QueryScan& scan, bool showNewArea,
                        const AreaSelection& selection, const AnnounceFields& fields,
                        std::uint32_t lineNumber) {
  if (IsAnnounced(fields.flags)) return Filing::kNotDue;
  // A line of an area this configuration does not take is left for another configuration's
  // run, whatever the rules below would do with it: not filed, not marked, no room taken.
  if (!IsAreaSelected(selection, fields.areaTag)) return Filing::kLeftOut;
  if (!showNewArea && fields.newArea) return Filing::kDropped;

  // A good line goes to its own area; any other to "<BAD>".
  const bool good = (fields.plusMark || fields.areaTag == kNewAreaName) && fields.statusZero;
  const std::string_view target = good ? std::string_view(fields.areaTag) : kBadAreaName;
  AreaRecord* area = FindArea(console, scan, target, lineNumber);
  if (area == nullptr) return Filing::kLeftOut;
  if (good && area->name == kNewAreaName) scan.newAreaSeen = true;

  FileEntry& entry = area->entries.emplace_back();
  entry.fileName = fields.fileName;
  entry.size = fields.size;
  entry.queueLine = lineNumber;
  entry.origin = fields.origin;
  return Filing::kFiled;
}

// The marking looks for the keyword in a line's first 20 characters only.
constexpr std::size_t kMarkingPrefixLength = 20;

bool IsLineToMark(std::string_view line) {
  return NthWord(line.substr(0, kMarkingPrefixLength), 1) == kAnnounceKeyword;
}

// What one mark holds, for the bound on the marks of lines that announce nothing.
std::size_t MarkBytes(const QueueMark& mark) { return sizeof(QueueMark) + mark.asRead.size(); }

// Notes the mark of an Announce line on the digit that the reader took for the units of its
// flags, unless the line has no such digit or its bit 0 is set already. `line` holds the
// line's first characters, the digit among them.
void NoteMark(Platform& console, QueryScan& scan, std::string_view line, const LineExtent& extent,
              std::uint32_t lineNumber, const AnnounceFields& fields, bool filed,
              std::size_t& unfiledMarkBytes) {
  const std::size_t at = fields.flagsDigitAt;
  if (at == kNoFlagsDigit || MarkedDigit(line[at]) == line[at]) return;
  QueueMark mark{extent.start, lineNumber, std::string(line.substr(0, at + 1))};
  if (!filed) {
    const bool wasFull = unfiledMarkBytes > kMaxMarkBytesOfUnfiledLines;
    unfiledMarkBytes += MarkBytes(mark);
    if (unfiledMarkBytes > kMaxMarkBytesOfUnfiledLines) {
      if (!wasFull) {
        console.WriteConsoleLine(" ? The marks of lines that announce nothing fill " +
                                 DecimalText(kMaxMarkBytesOfUnfiledLines >> 20) +
                                 " MiB; from line " + DecimalText(lineNumber) +
                                 " on they wait for a later run.");
      }
      return;
    }
  }
  scan.marks.push_back(std::move(mark));
}

// A line that every reading agrees was announced before, told in one short scan (most lines
// of a query file are such lines): the common shape of an Announce line as far as its flags,
// no tab or second blank among the fields in front of them, so that the reader's words are
// the codec's fields, and flags that read as announced within the reader's 255 characters.
// Whether the line is read by its fields or by its words, the reader passes over it and
// marks nothing.
bool IsPlainlyAnnouncedBefore(std::string_view line, const LineExtent& extent) {
  if (extent.length > kMaxRecordLine) return false;
  const std::size_t flagsAt = CommonShapeFlagsAt(line);
  if (flagsAt == kLineUnchanged || flagsAt + 3 > kShortStringMax) return false;
  const std::string_view fields =
      line.substr(kAnnouncePrefixLength, flagsAt - kAnnouncePrefixLength);
  if (fields.find('\t') != std::string_view::npos || fields.find("  ") != std::string_view::npos) {
    return false;
  }
  return IsAnnounced((line[flagsAt] - '0') * 10 + (line[flagsAt + 1] - '0'));
}

}  // namespace

QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea,
                        const AreaSelection& selection) {
  TextReader file(platform, CtrlZRule::kOnlyAsLastByte);
  if (file.OpenRegular(queryName) != 0)
    throw FatalEnd{"QIV/tz sourcefile not found", ExitStatus::kQueryFileMissing};
  QueryScan scan;
  scan.areaTable.areas.reserve(kMaxAreas);

  std::string_view line;  // into the reader's block: reading copies nothing per line
  LineExtent extent;
  std::uint32_t lineNumber = 0;
  std::size_t unfiledMarkBytes = 0;
  while (file.ReadLineView(line, kMaxRecordLine, &extent)) {
    ++lineNumber;
    if (IsPlainlyAnnouncedBefore(line, extent) || !IsAnnounceLine(line)) continue;
    const AnnounceFields fields = ReadAnnounceFields(line, extent.length);
    const Filing filing =
        FileAnnounceLine(platform, scan, showNewArea, selection, fields, lineNumber);
    if (filing == Filing::kFiled) {
      AppendQueueLine(scan.lineStore, lineNumber, line,
                      StoredFields{fields.byFields, fields.areaField, fields.description});
    }
    if ((filing == Filing::kFiled || filing == Filing::kDropped) && IsLineToMark(line)) {
      NoteMark(platform, scan, line, extent, lineNumber, fields, filing == Filing::kFiled,
               unfiledMarkBytes);
    }
  }
  file.Close();
  return scan;
}

}  // namespace kestrune
