// Counting and ordering the areas of the table.
#pragma once

namespace kestrune {

struct RunState;

// Sets totals.areaCount to the number of used slots and, when SORTAREASBY asks for it, orders
// the areas by name, number of files or byte total (reversed by sortReversed).
void OrderAreas(RunState& state);

}  // namespace kestrune
