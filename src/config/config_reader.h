// Reading the configuration file: each recognised line overwrites one setting.
#pragma once

#include <string_view>
#include <vector>

#include "common/text_file.h"
#include "config/settings.h"
#include "platform/platform.h"

namespace kestrune {

// Reads `file` (open) to its end over the defaults and returns the settings. Unknown keywords
// and methods are reported on the console; no line ends the run. The caller closes the file.
Settings ReadConfiguration(TextReader& file, Platform& console);

// Every keyword the reader knows, in upper case, as the user guide documents them.
std::vector<std::string_view> ConfigurationKeywords();

}  // namespace kestrune
