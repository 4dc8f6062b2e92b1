// The fixed table of files that an interrupt removes.

#include "platform/interrupt_names.h"

#include <cstring>

namespace kestrune {

// A handler may touch nothing but lock-free atomics and data that they guard.
static_assert(std::atomic<bool>::is_always_lock_free);

int InterruptNames::Find(std::intptr_t directory, std::string_view name) const {
  for (std::size_t i = 0; i < kCapacity; ++i) {
    const Entry& entry = entries_[i];
    if (entry.used.load(std::memory_order_acquire) && entry.directory == directory &&
        name == entry.name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool InterruptNames::Add(std::intptr_t directory, std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.find('\0') != std::string_view::npos) {
    return false;
  }
  if (Find(directory, name) >= 0) return true;
  for (Entry& entry : entries_) {
    if (entry.used.load(std::memory_order_acquire)) continue;
    entry.directory = directory;
    std::memcpy(entry.name, name.data(), name.size());
    entry.name[name.size()] = '\0';
    // Published only now, complete: a handler never reads a half-written entry.
    entry.used.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

void InterruptNames::Remove(std::intptr_t directory, std::string_view name) {
  const int at = Find(directory, name);
  if (at >= 0) entries_[static_cast<std::size_t>(at)].used.store(false, std::memory_order_release);
}

bool InterruptNames::Contains(std::intptr_t directory, std::string_view name) const {
  return Find(directory, name) >= 0;
}

void InterruptNames::ForEach(void (*visit)(std::intptr_t directory, const char* name)) const {
  for (const Entry& entry : entries_) {
    if (entry.used.load(std::memory_order_acquire)) visit(entry.directory, entry.name);
  }
}

}  // namespace kestrune
