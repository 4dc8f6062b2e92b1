// The line store: the filed lines in ascending order, found by their numbers.

#include "query/line_store.h"

#include <algorithm>

namespace kestrune {

void AppendQueueLine(LineStore& store, std::uint32_t lineNumber, std::string_view line,
                     const StoredFields& fields) {
  line = line.substr(0, kMaxStoredLine);
  // The test for no blocks is needed on its own: an empty line appended to a new store compares 0
  // < 0, and back() below would have no block to return. A line too long for the rest of the last
  // block leaves that rest unused.
  if (store.blocks.empty() || store.blockLeft < line.size()) {
    store.blocks.push_back(std::make_unique_for_overwrite<char[]>(kLineBlockSize));
    store.blockLeft = kLineBlockSize;
  }
  char* const text = store.blocks.back().get() + (kLineBlockSize - store.blockLeft);
  std::copy(line.begin(), line.end(), text);
  store.blockLeft -= line.size();
  store.lines.push_back({lineNumber, std::string_view(text, line.size()), fields});
}

const QueueLine& FindQueueLine(const LineStore& store, std::uint32_t n) {
  // Static, since the caller gets a reference to it that must outlive the call.
  static const QueueLine kNoLine;
  const auto found = std::lower_bound(
      store.lines.begin(), store.lines.end(), n,
      [](const QueueLine& line, std::uint32_t number) { return line.lineNumber < number; });
  return found != store.lines.end() && found->lineNumber == n && n != 0 ? *found : kNoLine;
}

}  // namespace kestrune
