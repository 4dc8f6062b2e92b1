// The area ordering: when asked, orders the areas by name, number of files or byte total
// with a fixed exchange procedure whose treatment of equal keys is part of the
// announcement's look.

#include "model/area_order.h"

#include <string_view>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

// True when the key of `a` is strictly greater than that of `b`. Names compare byte by byte
// as unsigned values (std::char_traits<char> compares as unsigned char), a longer name being
// greater than its own beginning; byte totals compare as signed 64-bit numbers.
bool KeyGreater(SortMethod key, const AreaRecord& a, const AreaRecord& b) {
  switch (key) {
    case SortMethod::kName:
      return std::string_view(a.name).compare(b.name) > 0;
    case SortMethod::kFiles:
      return a.entries.size() > b.entries.size();
    case SortMethod::kSize:
      return AreaByteTotal(a) > AreaByteTotal(b);
    case SortMethod::kNone:
      break;
  }
  return false;
}

// As many passes over neighbouring slots as there are areas; a pair is exchanged whenever
// "greater" differs from the reverse mark. Without the mark equal keys never move; with it they are
// exchanged on every comparison, and the outcome is whatever the passes leave.
void ExchangeSort(std::vector<AreaRecord>& areas, SortMethod key, bool reversed) {
  const std::size_t count = areas.size();
  for (std::size_t pass = 0; pass < count; ++pass) {
    for (std::size_t k = 1; k < count; ++k) {
      const bool greater = KeyGreater(key, areas[k], areas[k - 1]);
      if (greater != reversed) std::swap(areas[k - 1], areas[k]);
    }
  }
}

}  // namespace

AreaTable OrderAreas(AreaTable table, SortMethod method, bool reversed) {
  if (method != SortMethod::kNone) ExchangeSort(table.areas, method, reversed);
  return table;
}

}  // namespace kestrune
