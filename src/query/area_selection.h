// Which Announce lines a configuration takes, by the area field: the masks of ANNOUNCEAREAS
// and SKIPAREAS. A line of an area that is not selected is left to another configuration's
// run: it is neither filed nor marked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Two lists of area masks ("*" any run of characters, "?" any one character, other
// characters themselves, ASCII letters compared without regard to case). An empty
// `announceAreas` takes every area.
struct AreaSelection {
  std::vector<std::string> announceAreas;  // ANNOUNCEAREAS: the areas taken
  std::vector<std::string> skipAreas;      // SKIPAREAS: never taken, even when announced

  bool operator==(const AreaSelection&) const = default;
};

// True when the whole of `name` matches `mask`.
bool MatchesMask(std::string_view mask, std::string_view name);

// IsAreaSelected for a selection with masks.
bool IsAreaSelectedByMasks(const AreaSelection& selection, std::string_view areaField);

// True when `areaField` (the area field as the query reader reads it) is taken: it matches a
// mask of announceAreas (or that list is empty) and no mask of skipAreas. The reader asks
// for nearly every due line, mostly of a selection without masks, which takes every area.
inline bool IsAreaSelected(const AreaSelection& selection, std::string_view areaField) {
  return (selection.announceAreas.empty() && selection.skipAreas.empty()) ||
         IsAreaSelectedByMasks(selection, areaField);
}

// True when `mask` can stand in an area list: not empty and made of printable characters
// only (no control character, no blank or tab). Every mask is used as it stands all the
// same; this is for reporting a mask that cannot be meant.
bool IsWellFormedMask(std::string_view mask);

}  // namespace kestrune
