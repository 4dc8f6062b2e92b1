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

// "#total\t3 lines\t\t120000\tannounce".
std::string TotalLine(std::string_view lines, std::int64_t bytes, std::string_view state) {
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
  return "";
}

DueList::DueList(LoneHighBytes lone) : lines_("#line\tarea\tfile\tsize\tstate\n"), lone_(lone) {}

void DueList::Due(const DueLine& line) {
  lines_.append(DecimalText(line.lineNumber))
      .append("\t")
      .append(MaskControlBytes(line.area, lone_))
      .append("\t")
      .append(MaskControlBytes(line.fileName, lone_))
      .append("\t")
      .append(DecimalText(line.size))
      .append("\t")
      .append(DueStateText(line.state))
      .append("\n");
  StateTotal& total = totals_[static_cast<std::size_t>(line.state)];
  ++total.lines;
  total.bytes = SaturatingAdd(total.bytes, line.size);
}

std::string DueList::Text() const {
  StateTotal all;
  std::string totals;
  for (const DueState state : kStates) {
    const StateTotal& total = totals_[static_cast<std::size_t>(state)];
    if (total.lines == 0) continue;
    all.lines += total.lines;
    all.bytes = SaturatingAdd(all.bytes, total.bytes);
    totals += TotalLine(CountText(total.lines, "line"), total.bytes, DueStateText(state));
  }
  return lines_ + totals + TotalLine(CountText(all.lines, "due line"), all.bytes, "all");
}

}  // namespace kestrune
