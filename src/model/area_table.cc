// The derived figures of the area table: an area's byte total and the run totals.

#include "model/area_table.h"

#include "common/numbers.h"

namespace kestrune {

std::int64_t AreaByteTotal(const AreaRecord& area) {
  std::int64_t total = 0;
  for (const FileEntry& entry : area.entries) total = SaturatingAdd(total, entry.size);
  return total;
}

RunTotals CountRunTotals(const AreaTable& table, bool newAreaSeen) {
  RunTotals totals;
  totals.newAreaSeen = newAreaSeen;
  totals.areaCount = static_cast<std::uint32_t>(table.areas.size());
  for (const AreaRecord& area : table.areas) {
    totals.totalBytes = SaturatingAdd(totals.totalBytes, AreaByteTotal(area));
    totals.totalFiles += static_cast<std::uint32_t>(area.entries.size());
  }
  return totals;
}

}  // namespace kestrune
