// The line store.

#include "query/line_store.h"

#include "run/run_state.h"

namespace kestrune {

void ClearLineStore(LineStore& store) {
  store.text.clear();
  store.lineStarts.assign(1, 0);
}

void LoadLineStore(RunState& state) { (void)state; }

QueueLine FindQueueLine(const LineStore& store, std::uint32_t n) {
  (void)store;
  (void)n;
  return {};
}

}  // namespace kestrune
