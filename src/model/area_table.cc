// Clearing the area table and the derived per-area byte total.

#include "model/area_table.h"

#include "common/numbers.h"

namespace kestrune {

void ClearAreaTable(AreaTable& table, RunTotals& totals) {
  table.areas.clear();
  table.areas.reserve(kMaxAreas);
  totals.areaCount = 0;
  totals.totalBytes = 0;
  totals.totalFiles = 0;
}

std::int64_t AreaByteTotal(const AreaRecord& area) {
  std::int64_t total = 0;
  for (const FileEntry& entry : area.entries) total = SaturatingAdd(total, entry.size);
  return total;
}

}  // namespace kestrune
