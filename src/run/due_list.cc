// The due list: one tab-separated line per due Announce line, and the totals by state.

#include "run/due_list.h"

#include <cstddef>

#include "common/numbers.h"
#include "platform/console.h"

namespace kestrune {
namespace {

// The states in the order of the totals line.
constexpr std::array kStates = {DueState::kAnnounce,      DueState::kBad,
                                DueState::kNewArea,       DueState::kNewAreaDropped,
                                DueState::kNoRoom,        DueState::kNotSelected,
                                DueState::kCannotBeMarked};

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

DueList::DueList() : lines_("line\tarea\tfile\tsize\tstate\n") {}

void DueList::Due(const DueLine& line) {
  lines_.append(DecimalText(line.lineNumber))
      .append("\t")
      .append(MaskControlBytes(line.area))
      .append("\t")
      .append(MaskControlBytes(line.fileName))
      .append("\t")
      .append(DecimalText(line.size))
      .append("\t")
      .append(DueStateText(line.state))
      .append("\n");
  ++counts_[static_cast<std::size_t>(line.state)];
}

std::string DueList::Text() const {
  std::uint64_t due = 0;
  std::string states;
  for (const DueState state : kStates) {
    const std::uint64_t count = counts_[static_cast<std::size_t>(state)];
    due += count;
    if (count == 0) continue;
    if (!states.empty()) states += ", ";
    states +=
        DecimalText(static_cast<std::int64_t>(count)) + " " + std::string(DueStateText(state));
  }
  std::string totals = "total\t" + CountText(due, "due line");
  if (!states.empty()) totals += ": " + states;
  return lines_ + totals + "\n";
}

}  // namespace kestrune
