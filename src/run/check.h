// --check: the configuration and every file it names, read and judged without a run.
#pragma once

#include <string>
#include <vector>

#include "common/finding.h"
#include "platform/platform.h"

namespace kestrune {

// Reads the configuration file `configurationName` and every file it names for reading (query
// file, template, header, footer) and returns every problem found, file by file and line by
// line. Changes nothing, creates nothing and takes no busy flag; a file that cannot be read is
// a problem like any other, never a reason to stop.
std::vector<Finding> CheckConfigurationFiles(Platform& platform,
                                             const std::string& configurationName);

}  // namespace kestrune
