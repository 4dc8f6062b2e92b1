// Writing the query file again with every Announce line marked as announced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

// Rewrites the query file `queryName` through "kestrune.tmp" with bit 0 of the flags set in
// every Announce line, except the lines numbered in `leftOutLines` (ascending). The query file is
// replaced in one atomic step: whatever fails, it holds either its old content or the whole new
// content. Every failed file operation stops the run (IoErrorStop) where it happens; after success
// no "kestrune.tmp" is left and the query file keeps its permission bits.
void RewriteQueryFile(Platform& platform, const std::string& queryName,
                      const std::vector<std::uint32_t>& leftOutLines);

}  // namespace kestrune
