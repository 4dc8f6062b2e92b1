// Area masks: "*" and "?" over the bytes of an area field, ASCII letters in either case.

#include "query/area_selection.h"

#include <algorithm>
#include <cstddef>

#include "common/text.h"

namespace kestrune {
namespace {

bool MatchesAny(const std::vector<std::string>& masks, std::string_view name) {
  return std::any_of(masks.begin(), masks.end(),
                     [&](const std::string& mask) { return MatchesMask(mask, name); });
}

}  // namespace

// Walks mask and name together. At a "*" it first lets the star match nothing and notes
// where; when a later character fails, the star takes one more character of the name and
// the walk resumes behind it. Only the last star needs to be remembered: what an earlier
// star could still take, the last one can take as well.
bool MatchesMask(std::string_view mask, std::string_view name) {
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t m = 0;
  std::size_t n = 0;
  std::size_t star = kNoStar;  // the last "*" met in the mask
  std::size_t starTaken = 0;   // where in the name the text that star takes ends
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      starTaken = n;
    } else if (m < mask.size() &&
               (mask[m] == '?' || UpperCaseLetter(mask[m]) == UpperCaseLetter(name[n]))) {
      ++m;
      ++n;
    } else if (star != kNoStar) {
      m = star + 1;
      n = ++starTaken;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool IsAreaSelectedByMasks(const AreaSelection& selection, std::string_view areaField) {
  if (!selection.announceAreas.empty() && !MatchesAny(selection.announceAreas, areaField)) {
    return false;
  }
  return !MatchesAny(selection.skipAreas, areaField);
}

bool IsWellFormedMask(std::string_view mask) {
  return !mask.empty() && std::all_of(mask.begin(), mask.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte != 127;
  });
}

}  // namespace kestrune
