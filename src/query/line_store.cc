// The line store: the parts of the filed lines that the announcement and the marks need.

#include "query/line_store.h"

#include <algorithm>

namespace kestrune {
namespace {

// A copy of `text` (at most kLineBlockSize characters) in the store's blocks.
std::string_view Keep(LineStore& store, std::string_view text) {
  if (store.blocks.empty() || store.blockLeft < text.size()) {
    store.blocks.push_back(std::make_unique_for_overwrite<char[]>(kLineBlockSize));
    store.blockLeft = kLineBlockSize;
  }
  char* const kept = store.blocks.back().get() + (kLineBlockSize - store.blockLeft);
  std::copy(text.begin(), text.end(), kept);
  store.blockLeft -= text.size();
  return {kept, text.size()};
}

}  // namespace

std::uint32_t AppendQueueLine(LineStore& store, std::string_view markText, std::string_view shown) {
  const std::string_view mark = Keep(store, markText.substr(0, kMaxRecordLine));
  const std::string_view text = Keep(store, shown.substr(0, kMaxKeptLine));
  store.lines.push_back({mark, text});
  return static_cast<std::uint32_t>(store.lines.size() - 1);
}

}  // namespace kestrune
