// Ordering the areas of the table for the announcement.
#pragma once

#include "config/settings.h"
#include "model/area_table.h"

namespace kestrune {

// The table with its areas ordered by `method`: by name, number of files or byte total, the
// greater key first, or the smaller first when `reversed`. kNone keeps the order in which
// the areas' first files stood in the query file. Each area moves whole, its files with it.
AreaTable OrderAreas(AreaTable table, SortMethod method, bool reversed);

}  // namespace kestrune
