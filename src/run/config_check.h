// Checking a configuration file's lines without running: unknown keywords and values, and
// settings given twice.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/finding.h"
#include "config/settings.h"

namespace kestrune {

// What the check of a configuration file found.
struct ConfigurationCheck {
  // The settings exactly as a run reads them from these lines.
  Settings settings;
  // For each keyword that the file sets, the number of the line that set it last.
  std::map<std::string_view, std::uint32_t, std::less<>> keywordLines;
  // Every area mask of ANNOUNCEAREAS and SKIPAREAS with its keyword and line, in file order.
  struct MaskLine {
    std::string_view keyword;
    std::string mask;
    std::uint32_t line = 0;
  };
  std::vector<MaskLine> masks;
  std::vector<Finding> findings;
};

// Checks the lines of the configuration file `fileName` (each as the reader reads it, its
// first 255 characters), reading them as ReadConfiguration does. Each problem names its line
// and the text concerned.
ConfigurationCheck CheckConfiguration(const std::string& fileName,
                                      const std::vector<std::string>& lines);

}  // namespace kestrune
