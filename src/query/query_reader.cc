// The query reader: one pass over the query file that picks out the due Announce lines and
// files each one under its area (or "<BAD>") in the area table, keeps the filed lines for
// their descriptions, and notes each mark on the flags digit that the filing read.

#include "query/query_reader.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/text_file.h"
#include "query/area_names.h"
#include "query/line_reading.h"
#include "query/query_line.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

// Room made at once for the store's lines and for the marks: all the table's files. (The fuzz
// build makes none, so that they grow as lines come: an input pays for no room it does not
// fill, and the sanitizers see any hold on them across a growth.)
#ifndef KESTRUNE_RESERVED_LINES
#define KESTRUNE_RESERVED_LINES (kMaxAreas * kMaxEntries)
#endif
constexpr std::size_t kReservedLines = KESTRUNE_RESERVED_LINES;

// The reader's state while it reads: what it leaves, and the index that finds an area and the
// count of its lines without room with one look for every line.
struct Collecting {
  QueryScan scan;
  // Every name the table holds, under the first slot that holds it (a slot claimed by a
  // target longer than a name's maximum holds the target cut), and the names of areas beyond
  // the full table, whole, at most kMaxNamedLeftOutAreas of them.
  AreaNames areas{kMaxAreas + kMaxNamedLeftOutAreas};
  std::size_t namedBeyondTable = 0;
  // Where the lines of the areas beyond the named ones are counted.
  std::uint32_t leftOutOfOthers = kNoIndex;
  // What the marks of lines that announce nothing hold so far (MarkBytes).
  std::size_t unfiledMarkBytes = 0;
};

// Counts one more line without room in the entry `index` of scan.leftOut, made on the first.
void CountLeftOut(Collecting& c, std::uint32_t& index, std::string_view areaName, bool otherAreas,
                  NoRoomReason reason) {
  std::vector<LeftOutLines>& leftOut = c.scan.leftOut;
  if (index == kNoIndex) {
    index = static_cast<std::uint32_t>(leftOut.size());
    leftOut.push_back({std::string(areaName), otherAreas, reason, 0});
  }
  ++leftOut[index].lines;
}

// Counts a line of the area `target`, which the full table does not hold; `found` is what the
// index keeps for the name, if anything.
void CountBeyondTable(Collecting& c, std::string_view target, AreaIndex* found) {
  if (found == nullptr) {
    if (c.namedBeyondTable >= kMaxNamedLeftOutAreas) {
      CountLeftOut(c, c.leftOutOfOthers, "", true, NoRoomReason::kTableFull);
      return;
    }
    ++c.namedBeyondTable;
    found = &c.areas.Add(target);
  }
  CountLeftOut(c, found->leftOut, target, false, NoRoomReason::kTableFull);
}

// The record for `target`: the first whose name equals the whole target, or a newly claimed
// slot named with the target cut to the name's maximum. A target longer than that maximum
// never equals a stored name, so it claims a new slot every time. Null, with the line
// counted in scan.leftOut, when the line finds no room.
AreaRecord* FindArea(Collecting& c, std::string_view target) {
  std::vector<AreaRecord>& areas = c.scan.areaTable.areas;
  AreaIndex* const found = c.areas.Find(target);
  if (found != nullptr && found->slot != kNoIndex) {
    AreaRecord& area = areas[found->slot];
    if (area.entries.size() < kMaxEntries) return &area;
    CountLeftOut(c, found->leftOut, target, false, NoRoomReason::kAreaFull);
    return nullptr;
  }
  if (areas.size() >= kMaxAreas) {
    CountBeyondTable(c, target, found);
    return nullptr;
  }
  // While the table has room the index holds no name longer than a name's maximum, so such
  // a target was not found.
  const auto slot = static_cast<std::uint32_t>(areas.size());
  AreaRecord& claimed = areas.emplace_back();
  claimed.name = CutTo(target, kMaxAreaName);
  claimed.entries.reserve(kMaxEntries);
  if (c.areas.Find(claimed.name) == nullptr) c.areas.Add(claimed.name).slot = slot;
  return &claimed;
}

// What the reader made of one due Announce line.
enum class Filing {
  kNotDue,          // announced before
  kDropped,         // a "<NEW>" line passed over on purpose: marked all the same
  kFiled,           // filed in the table
  kNoRoom,          // due, but the table has no room for it: neither filed nor marked
  kNotSelected,     // due, but its area is left to another configuration: neither filed nor marked
  kCannotBeMarked,  // due, but no mark could set its flags: neither filed nor marked
};

// Where a due line goes, and for a line to file its area, whose slot is claimed.
struct Decision {
  Filing filing = Filing::kNotDue;
  AreaRecord* area = nullptr;
  std::string_view target;  // the area the line is filed in or finds no room in
};

// What decides where a due line is filed: its flags, whether a mark can set them, its area
// and whether it is good.
struct FilingKey {
  std::int32_t flags = 0;
  bool markable = false;  // the reading took a flags digit that a mark changes
  std::string_view areaTag;
  bool newArea = false;     // see LineReading::newArea
  bool plusMark = false;    // the mark is "+"
  bool statusZero = false;  // the status code is "00"
};

// Decides where the Announce line with `key` goes if it is due.
Decision DecideFiling(Collecting& c, bool showNewArea, const AreaSelection& selection,
                      const FilingKey& key) {
  if (IsAnnouncedBefore(key.flags)) return {Filing::kNotDue, nullptr, {}};
  // A line of an area this configuration does not take is left for another configuration's
  // run, whatever the rules below would do with it: not filed, not marked, no room taken.
  if (!IsAreaSelected(selection, key.areaTag)) return {Filing::kNotSelected, nullptr, key.areaTag};
  if (!showNewArea && key.newArea) return {Filing::kDropped, nullptr, kNewAreaName};

  // A good line goes to its own area; any other to "<BAD>".
  const bool good = (key.plusMark || key.areaTag == kNewAreaName) && key.statusZero;
  const std::string_view target = good ? key.areaTag : kBadAreaName;
  // A line that no mark could set would be announced again by every run: it takes no room.
  if (!key.markable) return {Filing::kCannotBeMarked, nullptr, target};
  AreaRecord* area = FindArea(c, target);
  if (area == nullptr) return {Filing::kNoRoom, nullptr, target};
  if (good && area->name == kNewAreaName) c.scan.newAreaSeen = true;
  return {Filing::kFiled, area, target};
}

// What the mark of a line that announces nothing holds, for the bound on such marks: the
// mark and the line's characters up to its digit.
std::size_t MarkBytes(std::size_t digitAt) { return sizeof(QueueMark) + digitAt + 1; }

// Counts the mark of a line that announces nothing against the bound on such marks; false,
// with the first such line noted for the warning, once they have reached it.
bool UnfiledMarkFits(Collecting& c, std::size_t digitAt, std::uint32_t lineNumber) {
  const bool wasFull = c.unfiledMarkBytes > kMaxMarkBytesOfUnfiledLines;
  c.unfiledMarkBytes += MarkBytes(digitAt);
  if (c.unfiledMarkBytes <= kMaxMarkBytesOfUnfiledLines) return true;
  if (!wasFull) c.scan.unfiledMarksWaitFrom = lineNumber;
  return false;
}

// One line of the query file as the reader has it.
struct LineRead {
  std::string_view text;  // its first kMaxRecordLine characters, in the reader's block
  LineExtent extent;      // where it stands in the file
  std::uint32_t number = 0;
};

// The mark of the line `line` on the digit at `at` that its reading took for the units of its
// flags, which a mark changes; its characters as read are kept where `keptAt` says.
QueueMark MarkOf(const LineRead& line, std::uint32_t at, bool inLineStore, std::uint32_t keptAt) {
  return {line.extent.start, line.number, at, keptAt, inLineStore, line.text[at]};
}

// Notes the mark of a "<NEW>" line passed over, its characters up to the digit copied into
// QueryScan::unfiledMarkText, as long as such marks stay within their bound.
void NoteUnfiledMark(Collecting& c, const LineRead& line, std::uint32_t at) {
  if (!UnfiledMarkFits(c, at, line.number)) return;
  const auto keptAt = static_cast<std::uint32_t>(c.scan.unfiledMarkText.size());
  c.scan.unfiledMarkText.append(line.text.substr(0, std::size_t{at} + 1));
  c.scan.marks.push_back(MarkOf(line, at, false, keptAt));
}

// Counts a due line that cannot be marked, naming the first ones.
void CountUnmarkable(Collecting& c, std::uint32_t lineNumber) {
  UnmarkableLines& unmarkable = c.scan.unmarkable;
  if (unmarkable.firstLines.size() < kListedUnmarkableLines) {
    unmarkable.firstLines.push_back(lineNumber);
  }
  ++unmarkable.count;
}

// What the reader is asked to collect, and where every due line is shown (none: nowhere).
struct Selection {
  bool showNewArea = true;
  const AreaSelection& areas;
  DueLineSink* due = nullptr;
};

// What `decision` makes of a due line, for a DueLineSink.
DueState DueStateOf(const Decision& decision) {
  switch (decision.filing) {
    case Filing::kDropped:
      return DueState::kNewAreaDropped;
    case Filing::kNoRoom:
      return DueState::kNoRoom;
    case Filing::kNotSelected:
      return DueState::kNotSelected;
    case Filing::kCannotBeMarked:
      return DueState::kCannotBeMarked;
    case Filing::kNotDue:
    case Filing::kFiled:
      break;
  }
  if (decision.area->name == kBadAreaName) return DueState::kBad;
  if (decision.area->name == kNewAreaName) return DueState::kNewArea;
  return DueState::kAnnounce;
}

// A due line as its reading took it, with the values of its names.
struct DueAnnounceLine {
  const LineRead& line;
  const LineReading& reading;
  FilingKey key;
  std::string_view fileName;
};

// Files the line in `decision.area`: its entry in the table, and in the line store its
// characters up to the flags digit and what the description code writes for it.
void FileLine(Collecting& c, const Decision& decision, const DueAnnounceLine& due) {
  const LineReading& reading = due.reading;
  const std::string_view text = due.line.text;
  const std::uint32_t at = reading.flagsDigitAt;
  const FieldSpan shown =
      decision.area->name == kBadAreaName ? reading.badEntry : reading.description;
  const std::uint32_t storedAt =
      AppendQueueLine(c.scan.lineStore, due.line.number, text.substr(0, std::size_t{at} + 1),
                      text.substr(shown.at, shown.length));
  FileEntry& entry = decision.area->entries.emplace_back();
  entry.fileName = due.fileName;
  entry.size = reading.size;
  entry.queueLine = due.line.number;
  entry.origin = text.substr(reading.origin.at, reading.origin.length);
  entry.storedAt = storedAt;
  c.scan.marks.push_back(MarkOf(due.line, at, true, storedAt));
}

// A filed line's digit always lies within the characters that the reader holds: by its
// fields a line holds at most kMaxRecordLine characters, by its words the digit lies within
// the first kShortStringMax.
static_assert(kShortStringMax <= kMaxRecordLine);

// Collects one Announce line that is not known to be announced before, read as far as its
// filing needs; a line to file is read whole first.
void CollectAnnounceLine(Collecting& c, const Selection& selection, const LineRead& line,
                         LineReading& reading) {
  std::string unquotedArea;
  std::string unquotedName;
  const std::uint32_t at = reading.flagsDigitAt;
  const bool markable = CanBeMarked(line.text, reading);
  const FilingKey key{reading.flags,
                      markable,
                      NameValueOf(line.text, reading, reading.areaTag, unquotedArea),
                      reading.newArea,
                      reading.plusMark,
                      reading.statusZero};
  const Decision decision = DecideFiling(c, selection.showNewArea, selection.areas, key);
  if (decision.filing == Filing::kNotDue) return;
  const DueAnnounceLine due{line, reading, key,
                            NameValueOf(line.text, reading, reading.fileName, unquotedName)};
  if (selection.due != nullptr) {
    // The list shows the size too, which only the whole reading reads.
    FinishQueryLine(line.text, line.extent.length, reading);
    const std::string_view area =
        decision.area != nullptr ? std::string_view(decision.area->name) : decision.target;
    selection.due->Due({line.number, area, due.fileName, reading.size, DueStateOf(decision)});
  }
  switch (decision.filing) {
    case Filing::kFiled:
      FinishQueryLine(line.text, line.extent.length, reading);
      FileLine(c, decision, due);
      break;
    case Filing::kDropped:
      if (markable) NoteUnfiledMark(c, line, at);
      break;
    case Filing::kCannotBeMarked:
      CountUnmarkable(c, line.number);
      break;
    case Filing::kNotDue:
    case Filing::kNoRoom:
    case Filing::kNotSelected:
      break;
  }
}

// Reads the lines of `file` to its end, `Scan` scanning the first characters of each.
template <WindowScan Scan>
[[gnu::always_inline]] inline void ReadLines(TextReader& file, Collecting& c,
                                             const Selection& lines) {
  LineRead line;        // its text in the reader's block: reading copies nothing per line
  LineReading reading;  // filled anew for every line
  for (std::string_view raw;;) {
    // Most lines are told announced before at their first characters, and read no further.
    FirstLook look;
    if (file.ReadLineInBlock(raw)) {
      ++line.number;
      look = LookAtLine<Scan>(raw);
      if (look.announcedBefore) continue;
      file.FinishLineInBlock(raw, kMaxRecordLine, line.text, line.extent);
    } else if (file.ReadLineView(line.text, kMaxRecordLine, &line.extent)) {
      ++line.number;
    } else {
      break;
    }
    const LineKind kind =
        ReadQueryLine(line.text, line.extent.length, ReadingDepth::kDueLines, look, reading);
    if (kind == LineKind::kOther || kind == LineKind::kAnnouncedBefore) continue;
    CollectAnnounceLine(c, lines, line, reading);
  }
}

// ReadLines with the scan that every processor of the build has, and with the wide one,
// compiled for the processors that have it.
void ReadLinesScanningNarrow(TextReader& file, Collecting& c, const Selection& lines) {
  ReadLines<ScanLineWindow>(file, c, lines);
}
KESTRUNE_WIDE_TARGET void ReadLinesScanningWide(TextReader& file, Collecting& c,
                                                const Selection& lines) {
  ReadLines<ScanLineWindowWide>(file, c, lines);
}

}  // namespace

QueryFileAsRead FileAsRead(const QueryScan& scan) {
  return {scan.lineStore.lines, scan.unfiledMarkText};
}

std::string_view MarkAsRead(const QueryFileAsRead& file, const QueueMark& mark) {
  const std::string_view kept = mark.inLineStore ? file.filedLines[mark.keptAt].markText
                                                 : file.unfiledMarkText.substr(mark.keptAt);
  return kept.substr(0, std::size_t{mark.digitAt} + 1);
}

std::vector<std::string> UnmarkableWarnings(const UnmarkableLines& lines) {
  std::vector<std::string> warnings;
  for (const std::uint32_t line : lines.firstLines) {
    warnings.push_back(" ? Line " + DecimalText(line) +
                       " cannot be marked (its flags are not two digits with bit 0 clear), so "
                       "it is not announced.");
  }
  const std::uint64_t more = lines.count - lines.firstLines.size();
  if (more > 0) {
    warnings.push_back(" ? " + DecimalText(static_cast<std::int64_t>(more)) + " more " +
                       (more == 1 ? "line cannot" : "lines cannot") + " be marked, so " +
                       (more == 1 ? "it is" : "they are") + " not announced.");
  }
  return warnings;
}

std::string UnfiledMarksWarning(std::uint32_t lineNumber) {
  return " ? The marks of lines that announce nothing fill " +
         DecimalText(kMaxMarkBytesOfUnfiledLines >> 20) + " MiB; from line " +
         DecimalText(lineNumber) + " on they wait for a later run.";
}

std::string NoRoomWarning(const LeftOutLines& left) {
  const std::string lines =
      left.lines == 1 ? "1 line" : DecimalText(static_cast<std::int64_t>(left.lines)) + " lines";
  const std::string area = left.otherAreas ? "other areas" : "area " + left.areaName;
  const std::string already = left.reason == NoRoomReason::kAreaFull
                                  ? DecimalText(kMaxEntries) + " files already"
                                  : DecimalText(kMaxAreas) + " areas already";
  return " ? No room for " + lines + " in " + area + " (" + already + "), left for a later run.";
}

QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea,
                        const AreaSelection& selection, DueLineSink* due) {
  TextReader file(platform, CtrlZRule::kOnlyAsLastByte);
  if (file.OpenRegular(queryName) != 0) {
    throw FatalEnd{"QIV/tz sourcefile not found", ExitStatus::kQueryFileMissing};
  }
  Collecting c;
  // The table's areas stay where they are while lines are filed; the store and the marks of
  // filed lines never hold more than the table's files.
  c.scan.areaTable.areas.reserve(kMaxAreas);
  c.scan.lineStore.lines.reserve(kReservedLines);
  c.scan.marks.reserve(kReservedLines);

  const Selection lines{showNewArea, selection, due};
  if (HasWideWindowScan()) {
    ReadLinesScanningWide(file, c, lines);
  } else {
    ReadLinesScanningNarrow(file, c, lines);
  }
  file.Close();
  return std::move(c.scan);
}

}  // namespace kestrune
