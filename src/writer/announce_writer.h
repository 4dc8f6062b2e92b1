// The announcement's three sections: header, body (the template once per area) and footer.
#pragma once

#include <string>
#include <string_view>

#include "common/text_file.h"
#include "config/settings.h"
#include "model/area_table.h"
#include "platform/platform.h"
#include "query/line_store.h"
#include "writer/text_conversion.h"

namespace kestrune {

// Copies the file settings.headerFileName into `out` unchanged, or with HEADERCODES renders
// its lines with the footer's codes (`totals`, `dateText` for "@D"); an empty name writes
// nothing, and a header that cannot be opened or is no regular file (a pipe, a device, a
// directory: nothing waits for a writer) is only a warning. Returns the console's warning
// line (" ? Header not found."), or nothing.
[[nodiscard]] std::string WriteHeader(Platform& platform, const Settings& settings,
                                      const RunTotals& totals, std::string_view dateText,
                                      TextWriter& out);

// What the body announces: the ordered areas and the store that holds the Announce line of
// each of their files, where the descriptions are found.
struct AnnouncedAreas {
  const AreaTable& table;
  const LineStore& store;
};

// Renders the body template once for every area of `areas.table`, in table order, taking
// each file's description from its line in `areas.store` and writing `dateText` for "@D".
// What comes from the query file (file names, descriptions, area names, origins; not the
// name BADAREANAME gives) is written through `conversion`; the template's own text as it
// stands. The template is read once; when the table holds no area it is not opened, and a
// template that cannot be opened or is no regular file ends the run with status 3. Returns
// the console's warning line of the characters that had no counterpart in the announcement's
// character set, or nothing.
[[nodiscard]] std::string WriteBody(Platform& platform, const Settings& settings,
                                    const AnnouncedAreas& areas, const TextConversion& conversion,
                                    std::string_view dateText, TextWriter& out);

// Renders the footer file with the run totals and `dateText` for "@D"; an empty name writes
// nothing, and a footer that cannot be opened or is no regular file is only a warning.
// Returns the console's warning line (" ? Footer not found."), or nothing.
[[nodiscard]] std::string WriteFooter(Platform& platform, const Settings& settings,
                                      const RunTotals& totals, std::string_view dateText,
                                      TextWriter& out);

}  // namespace kestrune
