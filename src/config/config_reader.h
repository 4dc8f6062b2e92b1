// Reading the configuration file: each recognised line overwrites one setting.
#pragma once

#include "common/text_file.h"
#include "config/settings.h"
#include "platform/platform.h"

namespace kestrune {

// Reads `file` (open) to its end and updates `settings`. Unknown keywords and methods are
// reported on the console; no line ends the run. The caller closes the file.
void ReadConfiguration(TextReader& file, Settings& settings, Platform& console);

}  // namespace kestrune
