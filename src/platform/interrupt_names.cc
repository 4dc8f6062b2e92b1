// The fixed table of names that an interrupt removes.

#include "platform/interrupt_names.h"

#include <cstring>

namespace kestrune {

// A handler may touch nothing but lock-free atomics and data that they guard.
static_assert(std::atomic<bool>::is_always_lock_free);

int InterruptNames::Find(std::string_view name) const {
  for (std::size_t i = 0; i < kCapacity; ++i) {
    const Entry& entry = entries_[i];
    if (entry.used.load(std::memory_order_acquire) && name == entry.name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool InterruptNames::Add(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.find('\0') != std::string_view::npos) {
    return false;
  }
  if (Find(name) >= 0) return true;
  for (Entry& entry : entries_) {
    if (entry.used.load(std::memory_order_acquire)) continue;
    std::memcpy(entry.name, name.data(), name.size());
    entry.name[name.size()] = '\0';
    // Published only now, complete: a handler never reads a half-written name.
    entry.used.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

void InterruptNames::Remove(std::string_view name) {
  const int at = Find(name);
  if (at >= 0) entries_[static_cast<std::size_t>(at)].used.store(false, std::memory_order_release);
}

bool InterruptNames::Contains(std::string_view name) const { return Find(name) >= 0; }

void InterruptNames::ForEach(void (*visit)(const char* name)) const {
  for (const Entry& entry : entries_) {
    if (entry.used.load(std::memory_order_acquire)) visit(entry.name);
  }
}

}  // namespace kestrune
