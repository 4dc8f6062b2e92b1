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

// Makes the entry of scan.leftOut for the lines without room of `areaName` and notes where
// it is in `index`.
[[gnu::noinline]] void AddLeftOut(Collecting& c, std::uint32_t& index, std::string_view areaName,
                                  bool otherAreas, NoRoomReason reason) {
  std::vector<LeftOutLines>& leftOut = c.scan.leftOut;
  index = static_cast<std::uint32_t>(leftOut.size());
  leftOut.push_back({std::string(areaName), otherAreas, reason, 0});
}

// Counts one more line without room in the entry `index` of scan.leftOut, made on the first.
inline void CountLeftOut(Collecting& c, std::uint32_t& index, std::string_view areaName,
                         bool otherAreas, NoRoomReason reason) {
  if (index == kNoIndex) AddLeftOut(c, index, areaName, otherAreas, reason);
  ++c.scan.leftOut[index].lines;
}

// Counts a line of the area `target`, which the full table does not hold; `found` is what the
// index keeps for the name, if anything.
[[gnu::noinline]] void CountBeyondTable(Collecting& c, std::string_view target, AreaIndex* found) {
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

// Claims the next slot of the table, which has room, for `target`, which it does not hold,
// named with the target cut to the name's maximum.
[[gnu::noinline]] AreaRecord* ClaimArea(Collecting& c, std::string_view target) {
  std::vector<AreaRecord>& areas = c.scan.areaTable.areas;
  // While the table has room the index holds no name longer than a name's maximum, so such
  // a target was not found.
  const auto slot = static_cast<std::uint32_t>(areas.size());
  AreaRecord& claimed = areas.emplace_back();
  claimed.name = CutTo(target, kMaxAreaName);
  claimed.entries.reserve(kMaxEntries);
  if (c.areas.Find(claimed.name) == nullptr) c.areas.Add(claimed.name).slot = slot;
  return &claimed;
}

// The record for `target`: the first whose name equals the whole target, or a newly claimed
// slot named with the target cut to the name's maximum. A target longer than that maximum
// never equals a stored name, so it claims a new slot every time. Null, with the line
// counted in scan.leftOut, when the line finds no room.
inline AreaRecord* FindArea(Collecting& c, std::string_view target) {
  std::vector<AreaRecord>& areas = c.scan.areaTable.areas;
  AreaIndex* const found = c.areas.Find(target);
  if (found != nullptr && found->slot != kNoIndex) {
    AreaRecord& area = areas[found->slot];
    if (area.entries.size() < kMaxEntries) return &area;
    CountLeftOut(c, found->leftOut, target, false, NoRoomReason::kAreaFull);
    return nullptr;
  }
  if (areas.size() < kMaxAreas) return ClaimArea(c, target);
  if (found != nullptr) {
    CountLeftOut(c, found->leftOut, target, false, NoRoomReason::kTableFull);
  } else {
    CountBeyondTable(c, target, found);
  }
  return nullptr;
}

// What the reader made of one due Announce line.
enum class Filing {
  kDropped,         // a "<NEW>" line passed over on purpose: marked all the same
  kFiled,           // filed in the table
  kNoRoom,          // due, but the table has no room for it: neither filed nor marked
  kNotSelected,     // due, but its area is left to another configuration: neither filed nor marked
  kCannotBeMarked,  // due, but no mark could set its flags: neither filed nor marked
};

// Where a due line goes, and for a line to file its area, whose slot is claimed.
struct Decision {
  Filing filing = Filing::kNoRoom;
  AreaRecord* area = nullptr;
  std::string_view target;  // the area the line is filed in or finds no room in
};

// What decides where a due line is filed: whether a mark can set its flags, its area and
// whether it is good.
struct FilingKey {
  bool markable = false;  // the reading took a flags digit that a mark changes
  std::string_view areaTag;
  bool newArea = false;     // see LineReading::newArea
  bool plusMark = false;    // the mark is "+"
  bool statusZero = false;  // the status code is "00"
};

// Decides where the due Announce line with `key` goes.
Decision DecideFiling(Collecting& c, bool showNewArea, const AreaSelection& selection,
                      const FilingKey& key) {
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
  const std::uint32_t storedAt = AppendQueueLine(
      c.scan.lineStore, text.substr(0, std::size_t{at} + 1), text.substr(shown.at, shown.length));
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

// Does what `decision` says with the due line `due`, and shows it to the due list, if any;
// a line to file, or to show, is read whole first.
[[gnu::noinline]] void TakeDueLine(Collecting& c, const Selection& selection,
                                   const Decision& decision, const DueAnnounceLine& due,
                                   LineReading& reading) {
  const LineRead& line = due.line;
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
      if (due.key.markable) NoteUnfiledMark(c, line, reading.flagsDigitAt);
      break;
    case Filing::kCannotBeMarked:
      CountUnmarkable(c, line.number);
      break;
    case Filing::kNoRoom:
    case Filing::kNotSelected:
      break;
  }
}

// Collects one due Announce line, whose flags are none of IsAnnouncedBefore, read as far as
// its filing needs, whose names have the values `areaTag` and `fileName`.
void CollectDueLine(Collecting& c, const Selection& selection, const LineRead& line,
                    LineReading& reading, std::string_view areaTag, std::string_view fileName) {
  const FilingKey key{CanBeMarked(line.text, reading), areaTag, reading.newArea, reading.plusMark,
                      reading.statusZero};
  const Decision decision = DecideFiling(c, selection.showNewArea, selection.areas, key);
  // Most due lines of a file with more than the table holds end here.
  const bool leftOut =
      decision.filing == Filing::kNoRoom || decision.filing == Filing::kNotSelected;
  if (leftOut && selection.due == nullptr) return;
  TakeDueLine(c, selection, decision, {line, reading, key, fileName}, reading);
}

// CollectDueLine for a line read by its fields with a quoted name, whose value is unquoted.
[[gnu::noinline]] void CollectLineWithQuotedName(Collecting& c, const Selection& selection,
                                                 const LineRead& line, LineReading& reading) {
  std::string unquotedArea;
  std::string unquotedName;
  CollectDueLine(c, selection, line, reading,
                 NameValueOf(line.text, reading, reading.areaTag, unquotedArea),
                 NameValueOf(line.text, reading, reading.fileName, unquotedName));
}

// Collects one Announce line that is not known to be announced before, read as far as its
// filing needs. The values of its names are the line's own characters but for a quoted name
// read by its fields.
void CollectAnnounceLine(Collecting& c, const Selection& selection, const LineRead& line,
                         LineReading& reading) {
  if (IsAnnouncedBefore(reading.flags)) return;
  // The reading's spans lie within the line.
  const std::string_view areaTag(line.text.data() + reading.areaTag.at, reading.areaTag.length);
  const std::string_view fileName(line.text.data() + reading.fileName.at, reading.fileName.length);
  if (reading.kind == LineKind::kByFields &&
      (areaTag.starts_with('"') || fileName.starts_with('"'))) {
    CollectLineWithQuotedName(c, selection, line, reading);
  } else {
    CollectDueLine(c, selection, line, reading, areaTag, fileName);
  }
}

// Reads `line`, looked at first as `look` says, and collects it if it is a due Announce line.
// Kept out of the reader's loop, which it would crowd.
[[gnu::noinline]] void CollectLine(Collecting& c, const Selection& selection, const LineRead& line,
                                   FirstLook look, LineReading& reading) {
  const LineKind kind =
      ReadQueryLine(line.text, line.extent.length, ReadingDepth::kDueLines, look, reading);
  if (kind == LineKind::kOther || kind == LineKind::kAnnouncedBefore) return;
  CollectAnnounceLine(c, selection, line, reading);
}

// The reader's place in the file, and the records it fills for the line at hand.
struct ReaderPlace {
  TextReader& file;
  LineRead line;             // its text in the reader's block: reading copies nothing per line
  LineReading reading;       // filled anew for every line
  std::uint32_t number = 0;  // of the last line read
};

// LookAtLine for a line of no more than the characters that a look reads, out of the way of
// the reader's line of the usual shape.
[[gnu::noinline]] FirstLook LookAtShortLine(std::string_view raw) { return LookAtLine(raw); }

// Collects the line of the block that `block` hands out next, whose first look, taken ahead
// of its end, is `look`: no line announced before. False, moving nowhere, when the line does
// not end in the block. Kept out of the reader's loop, which it would crowd.
[[gnu::noinline]] bool TakeLineLookedAhead(ReaderPlace& at, TextReader::BlockLines& block,
                                           Collecting& c, const Selection& lines, FirstLook look) {
  std::string_view raw;
  if (!block.Next(raw, look.usual() ? kLookedAt : 0)) return false;
  ++at.number;
  // A look ahead that told nothing may have read past the line's end, when the line holds no
  // more than the characters looked at.
  if (!look.usual() && raw.size() <= kLookedAt) look = LookAtShortLine(raw);
  if (look.announcedBefore()) return true;
  at.line.number = at.number;
  at.file.FinishLineInBlock(raw, kMaxRecordLine, at.line.text, at.line.extent);
  CollectLine(c, lines, at.line, look, at.reading);
  return true;
}

// Reads the lines of `file` to its end, `Scan` scanning the first characters of each.
template <WindowScan Scan>
[[gnu::always_inline]] inline void ReadLines(TextReader& file, Collecting& c,
                                             const Selection& lines) {
  ReaderPlace at{file, {}, {}, 0};
  for (;;) {
    TextReader::BlockLines block = file.LinesInBlock();
    for (;;) {
      // Most lines are told announced before at their first characters, and read no
      // further; where the block holds more than those characters, before the line's end is
      // found. A look that tells anything saw no line end, and the line's end lies behind the
      // characters it looked at.
      const std::string_view ahead = block.Ahead();
      if (ahead.size() <= kLookedAt) {
        if (!TakeLineLookedAhead(at, block, c, lines, FirstLook())) break;
        continue;
      }
      const FirstLook look = LookAtLine<Scan>(ahead);
      if (!look.announcedBefore()) {
        if (!TakeLineLookedAhead(at, block, c, lines, look)) break;
        continue;
      }
      std::string_view raw;
      if (!block.Next(raw, kLookedAt)) break;
      ++at.number;
    }
    file.MovePast(block);
    if (!file.ReadLineView(at.line.text, kMaxRecordLine, &at.line.extent)) break;
    at.line.number = ++at.number;
    const FirstLook look = LookAtLine<Scan>(at.line.text);
    if (!look.announcedBefore()) CollectLine(c, lines, at.line, look, at.reading);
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
