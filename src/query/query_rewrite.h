// Writing the query file again with every Announce line marked as announced.
#pragma once

namespace kestrune {

struct RunState;

// Rewrites the query file (SRCFILENAME) through "kestrune.tmp" with bit 0 of the flags set in
// every Announce line, except those in leftOutLines. The query file is replaced in one atomic
// step: whatever fails, it holds either its old content or the whole new content. Every
// failed file operation stops the run (IoErrorStop) where it happens; after success no
// "kestrune.tmp" is left and the query file keeps its permission bits.
void RewriteQueryFile(RunState& state);

}  // namespace kestrune
