// The query reader: one pass over the query file that picks out the due Announce lines and
// files each one under its area (or "<BAD>") in the area table, keeps the filed lines for
// their descriptions, and notes where every Announce line to mark holds its flags digit.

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
#include "query/queue_record.h"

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

// What the reader made of one line.
enum class Filing {
  kNotDue,   // no Announce line, announced before, or a "<NEW>" line passed over
  kFiled,    // filed in the table
  kLeftOut,  // due, but not taken: the table has no room for it, or its area is not selected
};

// Files one line (its first kShortStringMax characters) if it is a due Announce line.
Filing FileAnnounceLine(Platform& console, QueryScan& scan, bool showNewArea,
                        const AreaSelection& selection, std::string_view line,
                        std::uint32_t lineNumber) {
  if (NthWord(line, 1) != kAnnounceKeyword) return Filing::kNotDue;
  const std::string_view fields = line.substr(std::min(kAnnouncePrefixLength, line.size()));
  if (IsAnnounced(ReadNumber(NthWord(fields, kFlagsWord)))) return Filing::kNotDue;
  // A line of an area this configuration does not take is left for another configuration's
  // run, whatever the rules below would do with it: not filed, not marked, no room taken.
  if (!IsAreaSelected(selection, NthWord(fields, kAreaTagWord))) return Filing::kLeftOut;
  // Word 3 of the whole line is the area tag of a well-formed line.
  if (!showNewArea && NthWord(line, 3) == kNewAreaName) return Filing::kNotDue;

  const bool good = IsGood(fields);
  const std::string_view target = good ? NthWord(fields, kAreaTagWord) : kBadAreaName;
  AreaRecord* area = FindArea(console, scan, target, lineNumber);
  if (area == nullptr) return Filing::kLeftOut;
  if (good && area->name == kNewAreaName) scan.newAreaSeen = true;

  FileEntry& entry = area->entries.emplace_back();
  entry.fileName = NthWord(fields, kFileNameWord);
  entry.size = ReadNumber64(NthWord(fields, kSizeWord));
  entry.queueLine = lineNumber;
  entry.origin = CutTo(NthWord(fields, kOriginWord), kMaxOrigin);
  return Filing::kFiled;
}

// The marking looks for the keyword in a line's first 20 characters only.
constexpr std::size_t kMarkingPrefixLength = 20;

bool IsLineToMark(std::string_view line) {
  return NthWord(line.substr(0, kMarkingPrefixLength), 1) == kAnnounceKeyword;
}

// Notes the mark of an Announce line, unless it is set already. `line` holds the whole line
// when it is no longer than the codec's lines; a longer one was shown to `finder`.
void NoteMark(Platform& console, QueryScan& scan, std::string_view line, const LineExtent& extent,
              std::uint32_t lineNumber, const FlagsWordFinder& finder, bool filed,
              std::size_t& unfiledMarks) {
  QueueMark mark{0, extent.start, lineNumber, '0'};
  if (extent.length <= kMaxRecordLine) {
    const std::size_t at = MarkedDigitOf(line);
    if (at == kLineUnchanged) return;
    mark.offset = extent.start + at;
    mark.digit = line[at];
  } else {
    if (!finder.Found()) return;
    mark.offset = finder.DigitOffset();
    mark.digit = finder.Digit();
  }
  if (!filed && ++unfiledMarks > kMaxMarksOfUnfiledLines) {
    if (unfiledMarks == kMaxMarksOfUnfiledLines + 1) {
      console.WriteConsoleLine(" ? More than " + DecimalText(kMaxMarksOfUnfiledLines) +
                               " lines to mark announce nothing; from line " +
                               DecimalText(lineNumber) + " on they wait for a later run.");
    }
    return;
  }
  scan.marks.push_back(mark);
}

// A line that every reading agrees was announced before, told in one short scan (most lines
// of a query file are such lines): the common shape of an Announce line as far as its flags,
// no tab or second blank among the fields in front of them, so that the reader's words are
// the codec's fields, and flags that read as announced within the reader's 255 characters.
// The reader passes over such a line, and since its flags digit is odd, marking leaves it as
// it is, whichever rule finds the flags.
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

// The line end that every line of the file has when the file is marked in place.
LineEnd OwnLineEnd(bool lineFeedEnds) { return lineFeedEnds ? LineEnd::kLf : LineEnd::kCrLf; }

}  // namespace

QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea,
                        const AreaSelection& selection) {
  TextReader file(platform, CtrlZRule::kOnlyAsLastByte);
  if (file.OpenRegular(queryName) != 0) throw FatalEnd{"QIV/tz sourcefile not found", 2};
  QueryScan scan;
  scan.areaTable.areas.reserve(kMaxAreas);
  CheckIo(file.Identify(scan.file.identity), "identifying", queryName);
  scan.file.lineFeedEnds = file.HasLineFeedEnds();
  const LineEnd ownLineEnd = OwnLineEnd(scan.file.lineFeedEnds);

  std::string_view line;  // into the reader's block: reading copies nothing per line
  LineExtent extent;
  std::uint32_t lineNumber = 0;
  std::size_t unfiledMarks = 0;
  for (FlagsWordFinder finder; file.ReadLineView(line, kMaxRecordLine, &extent, &finder);
       finder = FlagsWordFinder()) {
    ++lineNumber;
    scan.file.uniformLineEnds = scan.file.uniformLineEnds && extent.end == ownLineEnd;
    if (IsPlainlyAnnouncedBefore(line, extent)) continue;
    const Filing filing = FileAnnounceLine(platform, scan, showNewArea, selection,
                                           line.substr(0, kShortStringMax), lineNumber);
    if (filing == Filing::kFiled) AppendQueueLine(scan.lineStore, lineNumber, line);
    if (filing != Filing::kLeftOut && IsLineToMark(line)) {
      NoteMark(platform, scan, line, extent, lineNumber, finder, filing == Filing::kFiled,
               unfiledMarks);
    }
  }
  scan.file.uniformLineEnds = scan.file.uniformLineEnds && !file.DroppedFinalCtrlZ();
  scan.file.size = file.BytesRead();
  file.Close();
  return scan;
}

}  // namespace kestrune
