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
  const std::size_t lineCount = store.lineStarts.size() - 1;
  if (n == 0 || lineCount == 0) return {};
  const std::size_t number = n <= lineCount ? n : lineCount;
  const std::size_t begin = store.lineStarts[number - 1];
  return QueueLine{static_cast<std::uint32_t>(number),
                   std::string_view(store.text).substr(begin, store.lineStarts[number] - begin)};
}

}  // namespace kestrune
