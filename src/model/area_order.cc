// The area ordering: counts the used slots and, when asked, orders the areas by name, number
// of files or byte total with a fixed exchange procedure whose treatment of equal keys is
// part of the announcement's look.

#include "model/area_order.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/run_state.h"

namespace kestrune {
namespace {

enum class SortKey { kNone, kName, kFiles, kSize };

SortKey SortKeyOf(const std::string& method) {
  if (method == "NAME") return SortKey::kName;
  if (method == "FILES") return SortKey::kFiles;
  if (method == "SIZE") return SortKey::kSize;
  return SortKey::kNone;
}

// True when the key of `a` is strictly greater than that of `b`. Names compare byte by byte
// as unsigned values (std::char_traits<char> compares as unsigned char), a longer name being
// greater than its own beginning; byte totals compare as signed 64-bit numbers.
bool KeyGreater(SortKey key, const AreaRecord& a, const AreaRecord& b) {
  switch (key) {
    case SortKey::kName:
      return std::string_view(a.name).compare(b.name) > 0;
    case SortKey::kFiles:
      return a.entries.size() > b.entries.size();
    case SortKey::kSize:
      return AreaByteTotal(a) > AreaByteTotal(b);
    case SortKey::kNone:
      break;
  }
  return false;
}

// m passes over neighbouring slots; a pair is exchanged whenever "greater" differs from the
// reverse mark. Without the mark equal keys never move; with it they are exchanged on every
// comparison, and the outcome is whatever the passes leave.
void ExchangeSort(std::vector<AreaRecord>& areas, SortKey key, bool reversed) {
  const std::size_t m = areas.size();
  for (std::size_t pass = 0; pass < m; ++pass) {
    for (std::size_t k = 1; k < m; ++k) {
      const bool greater = KeyGreater(key, areas[k], areas[k - 1]);
      if (greater != reversed) std::swap(areas[k - 1], areas[k]);
    }
  }
}

}  // namespace

void OrderAreas(RunState& state) {
  std::vector<AreaRecord>& areas = state.areaTable.areas;
  state.totals.areaCount = static_cast<std::uint32_t>(areas.size());
  const SortKey key = SortKeyOf(state.settings.SORTAREASBY);
  if (key == SortKey::kNone) return;
  ExchangeSort(areas, key, state.settings.sortReversed);
}

}  // namespace kestrune
