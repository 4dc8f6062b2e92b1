// The one read of the query file: the due Announce lines collected into the area table, the
// filed lines kept for their descriptions, and every mark that the marking will set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/area_table.h"
#include "platform/platform.h"
#include "query/area_selection.h"
#include "query/line_store.h"

namespace kestrune {

// One mark to set: the units digit of one line's flags, the digit that the line's reading
// took. The marking sets the digit only where the file still holds the line's characters as
// they were read, from its first to that digit (MarkAsRead).
struct QueueMark {
  std::uint64_t lineStart = 0;  // the offset of the line's first character
  std::uint32_t lineNumber = 0;
  std::uint32_t digitAt = 0;  // the digit's index in the line
  // Where the line's characters as read are kept: in the line store's line keptAt (counted
  // from 0) for a filed line, in QueryScan::unfiledMarkText from offset keptAt for any other.
  std::uint32_t keptAt = 0;
  bool inLineStore = false;
  char digit = '0';  // the digit as it was read, even
};

// The offset in the file of the digit that `mark` sets, and the digit as it was read.
inline std::uint64_t DigitOffset(const QueueMark& mark) { return mark.lineStart + mark.digitAt; }
inline char DigitAsRead(const QueueMark& mark) { return mark.digit; }

// Why due lines found no room in the area table.
enum class NoRoomReason : std::uint8_t {
  kAreaFull,   // their area holds kMaxEntries files already
  kTableFull,  // the table holds kMaxAreas areas already, theirs not among them
};

// The due lines whose reading found no flags digit that a mark could set: flags that are
// not two decimal digits, or whose units digit is odd already. Such a line is neither filed
// nor marked, since a run that announced it could not keep the next run from announcing it
// again.
struct UnmarkableLines {
  std::vector<std::uint32_t> firstLines;  // the numbers of the first kListedUnmarkableLines
  std::uint64_t count = 0;                // how many there are
};

// The unmarkable lines that the console names one by one; the rest are counted.
inline constexpr std::size_t kListedUnmarkableLines = 10;

// The console warnings for `lines`, one per line named and one for the rest: " ? Line 7
// cannot be marked (its flags are not two digits with bit 0 clear), so it is not
// announced.", " ? 3 more lines cannot be marked, so they are not announced."
std::vector<std::string> UnmarkableWarnings(const UnmarkableLines& lines);

// The due lines of one area that found no room, counted for one warning. They are neither
// filed nor marked, so that a later run announces them.
struct LeftOutLines {
  std::string areaName;     // the area as the lines name it; empty for otherAreas
  bool otherAreas = false;  // the lines of every area beyond the kMaxNamedLeftOutAreas named
  NoRoomReason reason = NoRoomReason::kAreaFull;
  std::uint64_t lines = 0;
};

// What the reader leaves for the later steps.
struct QueryScan {
  // The due Announce lines by area, bad lines under "<BAD>", areas in order of their first
  // files.
  AreaTable areaTable;
  // A good line was filed under "<NEW>".
  bool newAreaSeen = false;
  // The lines of the filed files, for their descriptions and their marks.
  LineStore lineStore;
  // The marks in file order: one for each filed line and each "<NEW>" line passed over
  // (SHOWNEWAREA off) whose flags are two decimal digits with bit 0 clear, on the digit that
  // its reading took for the units of its flags. Every filed line has one: a due line without
  // such a digit is not filed (QueryScan::unmarkable). A due line that found no room in the
  // table has none, nor has a due line whose area the selection leaves to another
  // configuration, so that a later run announces it.
  std::vector<QueueMark> marks;
  // The characters as read of the marks of lines that were not filed, one after the other.
  std::string unfiledMarkText;
  // The due lines without room, by area and reason, in the order of each one's first line.
  std::vector<LeftOutLines> leftOut;
  // The due lines that cannot be marked, left out.
  UnmarkableLines unmarkable;
  // The first line whose mark did not fit the bound on the marks of lines that announce
  // nothing (kMaxMarkBytesOfUnfiledLines); 0 when every such mark fit.
  std::uint32_t unfiledMarksWaitFrom = 0;
};

// The query file as it was read, as far as the marking compares it with the file as it is:
// the characters of each mark's line from its first to its digit, kept with the filed lines
// for a filed line and in unfiledMarkText for any other. It views a QueryScan, which
// outlives it.
struct QueryFileAsRead {
  std::span<const QueueLine> filedLines;  // QueryScan::lineStore's lines
  std::string_view unfiledMarkText;
};

// The file as `scan` read it.
QueryFileAsRead FileAsRead(const QueryScan& scan);

// The characters of the line of `mark` as `file` holds them, from its first to the digit,
// which is the last.
std::string_view MarkAsRead(const QueryFileAsRead& file, const QueueMark& mark);

// The marks of lines that announce nothing ("<NEW>" lines passed over) hold at most this
// many bytes, each counted as sizeof(QueueMark) and its line's characters; the rest wait,
// unmarked, for a later run, which the console is told.
inline constexpr std::size_t kMaxMarkBytesOfUnfiledLines = std::size_t{16} << 20;

// The console warning for the marks that wait from line `lineNumber` on
// (QueryScan::unfiledMarksWaitFrom): " ? The marks of lines that announce nothing fill 16 MiB;
// from line N on they wait for a later run."
std::string UnfiledMarksWarning(std::uint32_t lineNumber);

// Areas beyond the table whose lines without room are counted by name; the lines of any
// further areas are counted together, so that memory stays bounded whatever the file holds.
inline constexpr std::size_t kMaxNamedLeftOutAreas = 1000;

// What a run does with a due Announce line.
enum class DueState : std::uint8_t {
  kAnnounce,        // filed in its own area: the next run announces it
  kBad,             // filed under "<BAD>"
  kNewArea,         // filed under "<NEW>"
  kNewAreaDropped,  // a "<NEW>" line passed over (SHOWNEWAREA off), marked all the same
  kNoRoom,          // the table has no room for it: left for a later run
  kNotSelected,     // its area is left to another configuration (ANNOUNCEAREAS, SKIPAREAS)
  kCannotBeMarked,  // its reading found no flags digit that a mark could set: left out
};
// How many states there are: the last one above, plus one.
inline constexpr std::size_t kDueStates = static_cast<std::size_t>(DueState::kCannotBeMarked) + 1;

// One due Announce line as the reader takes it; the views last until the sink returns.
struct DueLine {
  std::uint32_t lineNumber = 0;
  std::string_view area;  // as filed: its area, "<BAD>", "<NEW>", or the area without room
  std::string_view fileName;
  std::int64_t size = 0;
  DueState state = DueState::kAnnounce;
};

// Receives every due Announce line, in file order, while the reader reads.
class DueLineSink {
 public:
  virtual void Due(const DueLine& line) = 0;

 protected:
  ~DueLineSink() = default;
};

// The console warning for `left`: " ? No room for 3 lines in area UTIL (150 files already),
// left for a later run.", "1 line" for one.
std::string NoRoomWarning(const LeftOutLines& left);

// Reads the query file `queryName` once, to its end, each line by its one reading
// (ReadQueryLine). Files every due Announce line whose area `selection` takes and whose
// flags a mark can set; with `showNewArea` off, "<NEW>" lines are passed over. A line not
// selected is only left out; the lines that cannot be marked or find no room are left out
// and counted in QueryScan::unmarkable and QueryScan::leftOut, for the caller to report. Every due
// line is also shown to `due`, when given, with what becomes of it. Ends the run with status 2 when
// the file cannot be opened or is no regular file; read and close failures stop the run.
QueryScan ReadQueryFile(Platform& platform, const std::string& queryName, bool showNewArea,
                        const AreaSelection& selection = {}, DueLineSink* due = nullptr);

}  // namespace kestrune
