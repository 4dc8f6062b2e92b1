// The files that an interrupt removes before the process ends (the run's busy flag, its
// temporary files), each by the directory that holds it and its name there, kept where an
// interrupt handler can read them at any moment: fixed storage that is never allocated or
// freed, each entry published only once complete. The platforms' interrupt handlers read it;
// it holds no system code of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrune {

class InterruptNames {
 public:
  // How many files can be kept at once, and the longest name in bytes.
  static constexpr std::size_t kCapacity = 8;
  static constexpr std::size_t kMaxNameBytes = 4095;

  // Keeps the file `name` in `directory` (a value of the platform's: an open directory's
  // descriptor, or 0 where the name is whole), once however often it is added. False when it
  // cannot be kept: empty, holding a NUL byte (the system would take a shorter name, another
  // file), longer than kMaxNameBytes, or with every place taken; an interrupt then leaves
  // that file behind.
  bool Add(std::intptr_t directory, std::string_view name);
  // Takes the file off; nothing happens when it is not kept.
  void Remove(std::intptr_t directory, std::string_view name);
  bool Contains(std::intptr_t directory, std::string_view name) const;

  // Calls `visit` with every kept file, its name NUL-terminated. Allocates nothing and takes
  // no lock, so that an interrupt handler may call it; the caller keeps Add and Remove from
  // running at the same time (signals blocked, or a lock the handler takes).
  void ForEach(void (*visit)(std::intptr_t directory, const char* name)) const;

 private:
  struct Entry {
    std::atomic<bool> used{false};
    std::intptr_t directory = 0;
    char name[kMaxNameBytes + 1] = {};
  };
  int Find(std::intptr_t directory, std::string_view name) const;  // a kept file's index, or -1
  std::array<Entry, kCapacity> entries_{};
};

}  // namespace kestrune
