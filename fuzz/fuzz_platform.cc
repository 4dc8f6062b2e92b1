// What the fuzz build has in the place of a system platform: the fuzz targets reach files
// through the in-memory platform only, and their start-up lines name this build.

#include "platform/platform.h"

namespace kestrune {

std::string_view SystemVersionSuffix() { return " (Fuzz Version)"; }

std::string_view SystemLineEnd() { return "\n"; }

}  // namespace kestrune
