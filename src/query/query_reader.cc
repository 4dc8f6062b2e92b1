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
#include "query/announce_fields.h"
#include "query/area_names.h"
#include "query/query_line.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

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
  kNotDue,       // announced before
  kDropped,      // a "<NEW>" line passed over on purpose: marked all the same
  kFiled,        // filed in the table
  kNoRoom,       // due, but the table has no room for it: neither filed nor marked
  kNotSelected,  // due, but its area is left to another configuration: neither filed nor marked
};

// Where a due line goes, and for a line to file its area, whose slot is claimed.
struct Decision {
  Filing filing = Filing::kNotDue;
  AreaRecord* area = nullptr;
  std::string_view target;  // the area the line is filed in or finds no room in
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
  AreaRecord* area = FindArea(c, target);
  if (area == nullptr) return {Filing::kNoRoom, nullptr, target};
  if (good && area->name == kNewAreaName) c.scan.newAreaSeen = true;
  return {Filing::kFiled, area, target};
}

// Files the line `fields` numbered `lineNumber` in `area`.
void FileLine(AreaRecord& area, const AnnounceFields& fields, std::uint32_t lineNumber) {
  FileEntry& entry = area.entries.emplace_back();
  entry.fileName = fields.fileName;
  entry.size = fields.size;
  entry.queueLine = lineNumber;
  entry.origin = fields.origin;
}

// The marking looks for the keyword in a line's first 20 characters only.
constexpr std::size_t kMarkingPrefixLength = 20;

bool IsLineToMark(std::string_view line) {
  return NthWord(line.substr(0, kMarkingPrefixLength), 1) == kAnnounceKeyword;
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

// A filed line's digit always lies within the characters that the line store keeps: by its
// fields a line holds at most kMaxRecordLine characters, at least six of them behind the
// units digit of the flags (a blank, the two status digits, a blank, two quotes), so the
// digit's index is at most kMaxRecordLine - 7; by its words the digit lies within the first
// kShortStringMax.
static_assert(kMaxRecordLine - 7 < kMaxStoredLine && kShortStringMax <= kMaxStoredLine);

// One line of the query file as the reader has it.
struct LineRead {
  std::string_view text;  // its first kMaxRecordLine characters, in the reader's block
  LineExtent extent;      // where it stands in the file
  std::uint32_t number = 0;
};

// Where the characters of a mark's line as read are kept.
enum class MarkText : std::uint8_t {
  kInLineStore,  // a filed line: the last line of the line store
  kOwnCopy,      // any other line: a copy in QueryScan::unfiledMarkText, for the mark alone
};

// Notes the mark of an Announce line on the digit at `at` that the reader took for the units
// of its flags, unless the line has no such digit or its bit 0 is set already. The line's
// text holds the digit.
void NoteMark(Collecting& c, const LineRead& line, std::size_t at, MarkText kept) {
  const std::string_view text = line.text;
  if (at == kNoFlagsDigit || MarkedDigit(text[at]) == text[at]) return;
  const bool filed = kept == MarkText::kInLineStore;
  QueueMark mark{line.extent.start, line.number, static_cast<std::uint32_t>(at), 0, filed,
                 text[at]};
  if (filed) {
    mark.keptAt = static_cast<std::uint32_t>(c.scan.lineStore.lines.size() - 1);
  } else {
    if (!UnfiledMarkFits(c, at, line.number)) return;
    mark.keptAt = static_cast<std::uint32_t>(c.scan.unfiledMarkText.size());
    c.scan.unfiledMarkText.append(text.substr(0, at + 1));
  }
  c.scan.marks.push_back(mark);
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
    case Filing::kNotDue:
    case Filing::kFiled:
      break;
  }
  if (decision.area->name == kBadAreaName) return DueState::kBad;
  if (decision.area->name == kNewAreaName) return DueState::kNewArea;
  return DueState::kAnnounce;
}

// Shows the due line `fields` to the sink with what `decision` makes of it.
void ShowDueLine(DueLineSink& due, const Decision& decision, const AnnounceFields& fields,
                 std::uint32_t lineNumber) {
  if (decision.filing == Filing::kNotDue) return;
  const std::string_view area =
      decision.area != nullptr ? std::string_view(decision.area->name) : decision.target;
  due.Due({lineNumber, area, fields.fileName, fields.size, DueStateOf(decision)});
}

// Files the line read as `fields` as `decision` says, and notes its mark.
void FileAndMark(Collecting& c, const Decision& decision, const LineRead& line,
                 const AnnounceFields& fields) {
  const bool filed = decision.filing == Filing::kFiled;
  if (filed) {
    FileLine(*decision.area, fields, line.number);
    AppendQueueLine(c.scan.lineStore, line.number, line.text,
                    StoredFields{fields.byFields, fields.areaField, fields.description});
  }
  if ((filed || decision.filing == Filing::kDropped) && IsLineToMark(line.text)) {
    NoteMark(c, line, fields.flagsDigitAt, filed ? MarkText::kInLineStore : MarkText::kOwnCopy);
  }
}

// Collects one Announce line that the quick reading did not find announced before. A line
// that the quick reading reads alike as far as its filing key is read in full only when it
// is filed.
void CollectAnnounceLine(Collecting& c, const Selection& selection, const LineRead& line,
                         const QuickFields& quick) {
  if (!quick.filingAlike || selection.due != nullptr) {
    const AnnounceFields fields = ReadAnnounceFields(line.text, line.extent.length);
    const Decision decision =
        DecideFiling(c, selection.showNewArea, selection.areas, KeyOf(fields));
    if (selection.due != nullptr) ShowDueLine(*selection.due, decision, fields, line.number);
    FileAndMark(c, decision, line, fields);
    return;
  }
  const Decision decision = DecideFiling(c, selection.showNewArea, selection.areas, quick.key);
  if (decision.filing == Filing::kFiled) {
    FileAndMark(c, decision, line, ReadAnnounceFields(line.text, line.extent.length));
  } else if (decision.filing == Filing::kDropped && IsLineToMark(line.text)) {
    NoteMark(c, line, quick.flagsDigitAt, MarkText::kOwnCopy);
  }
}

}  // namespace

QueryFileAsRead FileAsRead(const QueryScan& scan) {
  return {scan.lineStore.lines, scan.unfiledMarkText};
}

std::string_view MarkAsRead(const QueryFileAsRead& file, const QueueMark& mark) {
  const std::string_view kept = mark.inLineStore ? file.filedLines[mark.keptAt].text
                                                 : file.unfiledMarkText.substr(mark.keptAt);
  return kept.substr(0, std::size_t{mark.digitAt} + 1);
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
  c.scan.lineStore.lines.reserve(kMaxAreas * kMaxEntries);
  c.scan.marks.reserve(kMaxAreas * kMaxEntries);

  const Selection lines{showNewArea, selection, due};
  LineRead line;  // its text in the reader's block: reading copies nothing per line
  while (file.ReadLineView(line.text, kMaxRecordLine, &line.extent)) {
    ++line.number;
    const QuickFields quick = ReadQuickFields(line.text);
    if (quick.flagsAlike && IsAnnouncedBefore(quick.flags)) continue;
    if (!IsAnnounceLine(line.text)) continue;
    CollectAnnounceLine(c, lines, line, quick);
  }
  file.Close();
  return std::move(c.scan);
}

}  // namespace kestrune
