// Reading the configuration file.

#include "config/config_reader.h"

namespace kestrune {

void ReadConfiguration(TextReader& file, Settings& settings, Platform& console) {
  (void)file;
  (void)settings;
  (void)console;
}

}  // namespace kestrune
