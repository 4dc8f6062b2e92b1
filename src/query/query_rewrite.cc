// The query rewrite.

#include "query/query_rewrite.h"

#include "run/run_state.h"

namespace kestrune {

void RewriteQueryFile(RunState& state) { (void)state; }

}  // namespace kestrune
