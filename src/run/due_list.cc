// The due list: one tab-separated line per due Announce line, and the totals by state.

#include "run/due_list.h"

#include <cstddef>
#include <string>

#include "common/numbers.h"
#include "platform/console.h"

namespace kestrune {
namespace {

// The states in the order of the totals lines.
constexpr std::array kStates = {DueState::kAnnounce,      DueState::kBad,
                                DueState::kNewArea,       DueState::kNewAreaDropped,
                                DueState::kNoRoom,        DueState::kNotSelected,
                                DueState::kCannotBeMarked};
// WriteTotals visits only the states listed here, so one left out would also be missing from the
// "all" sums.
static_assert(kStates.size() == kDueStates, "every state has its totals line");

// "#total\t3 lines\t\t120000\tannounce".
std::string TotalLine(std::string_view lines, std::int64_t bytes, std::string_view state) {
  // The two tabs in a row leave the file column empty, which keeps the bytes in the fourth field,
  // where Due puts a file's size.
  return "#total\t" + std::string(lines) + "\t\t" + DecimalText(bytes) + "\t" + std::string(state) +
         "\n";
}

}  // namespace

std::string_view DueStateText(DueState state) {
  switch (state) {
    case DueState::kAnnounce:
      return "announce";
    case DueState::kBad:
      return "bad";
    case DueState::kNewArea:
      return "new area";
    case DueState::kNewAreaDropped:
      return "new area, dropped";
    case DueState::kNoRoom:
      return "no room";
    case DueState::kNotSelected:
      return "not selected";
    case DueState::kCannotBeMarked:
      return "cannot be marked";
  }
  // Reached only by a value that is none of the enumerators. Without a default case, compilers can
  // warn when a new state has no text.
  return "";
}

DueList::DueList(TextWriter& out, LoneHighBytes lone) : out_(out), lone_(lone) {
  // These names must stay in the order in which Due and TotalLine write their fields.
  out_.Write("#line\tarea\tfile\tsize\tstate\n");
}

void DueList::Due(const DueLine& line) {
  out_.Write(DecimalText(line.lineNumber));
  out_.Put('\t');
  out_.Write(MaskControlBytes(line.area, lone_));
  out_.Put('\t');
  out_.Write(MaskControlBytes(line.fileName, lone_));
  out_.Put('\t');
  out_.Write(DecimalText(line.size));
  out_.Put('\t');
  out_.Write(DueStateText(line.state));
  out_.Put('\n');
  // The state's numeric value is the index, so the enumerators must lie between 0 and kDueStates -
  // 1.
  StateTotal& total = totals_[static_cast<std::size_t>(line.state)];
  ++total.lines;
  total.bytes = SaturatingAdd(total.bytes, line.size);
}

void DueList::WriteTotals() {
  StateTotal all;
  for (const DueState state : kStates) {
    const StateTotal& total = totals_[static_cast<std::size_t>(state)];
    // When nothing was due, every state is passed over and the "all" line stands alone.
    if (total.lines == 0) continue;
    all.lines += total.lines;
    // Three lines of 120000 bytes in one state and two of 500 in another give 5 lines and 120500
    // bytes.
    all.bytes = SaturatingAdd(all.bytes, total.bytes);
    out_.Write(TotalLine(CountText(total.lines, "line"), total.bytes, DueStateText(state)));
  }
  out_.Write(TotalLine(CountText(all.lines, "due line"), all.bytes, "all"));
}

}  // namespace kestrune
