// The line store: every line of the query file packed into one buffer, found by its number
// in constant time.

#include "query/line_store.h"

#include <algorithm>
#include <string>

#include "common/text_file.h"
#include "run/run_state.h"

namespace kestrune {

void ClearLineStore(LineStore& store) {
  store.text.clear();
  store.lineStarts.assign(1, 0);
}

void LoadLineStore(RunState& state) {
  LineStore& store = state.lineStore;
  ClearLineStore(store);
  TextReader file(state.platform);
  file.OpenGuarded(state.settings.SRCFILENAME);
  std::string line;  // reused for every line
  line.reserve(kMaxStoredLine);
  while (file.ReadLine(line, kMaxStoredLine)) {
    store.text.append(line);
    store.lineStarts.push_back(store.text.size());
  }
  file.Close();
}

QueueLine FindQueueLine(const LineStore& store, std::uint32_t n) {
  const std::size_t lineCount = store.lineStarts.size() - 1;
  if (n == 0 || lineCount == 0) return {};
  const std::size_t number = std::min<std::size_t>(n, lineCount);
  const std::size_t start = store.lineStarts[number - 1];
  const std::size_t length = store.lineStarts[number] - start;
  return {static_cast<std::uint32_t>(number), std::string_view(store.text).substr(start, length)};
}

}  // namespace kestrune
