// The announcement's three sections: header, body (the template once per area) and footer.
#pragma once

#include <string>

#include "common/text_file.h"
#include "config/settings.h"
#include "model/area_table.h"
#include "platform/platform.h"
#include "query/line_store.h"

namespace kestrune {

// Copies the file `headerName` into `out` unchanged; an empty name writes nothing, and a
// header that cannot be opened is only a warning on the console.
void WriteHeader(Platform& platform, const std::string& headerName, TextWriter& out);

// Renders the body template once for every area of `table`, in table order, taking each
// file's description from its line in `store`. A template that cannot be opened ends the
// run with status 3 when there is an area to write.
void WriteBody(Platform& platform, const Settings& settings, const AreaTable& table,
               const LineStore& store, TextWriter& out);

// Renders the footer file with the run totals; an empty name writes nothing, and a footer
// that cannot be opened is only a warning on the console.
void WriteFooter(Platform& platform, const Settings& settings, const RunTotals& totals,
                 TextWriter& out);

}  // namespace kestrune
