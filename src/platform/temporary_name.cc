// Temporary names: the suffix, its values, the cut of the name beside, and recognising a name
// of that form.

#include "platform/temporary_name.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace kestrune {
namespace {

constexpr std::string_view kCharacters =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsSuffixCharacter(char c) { return kCharacters.find(c) != std::string_view::npos; }

// The first value: the system's random source where it has one, mixed with the clock, so
// that two processes started at the same moment still begin apart.
std::uint64_t FirstValue() {
  std::uint64_t value =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    value ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No random source: the clock alone.
  }
  return value;
}

}  // namespace

std::string TemporarySuffix(std::uint64_t value) {
  std::string suffix(kTemporaryMark);
  for (std::size_t i = 0; i < kTemporaryCharacters; ++i) {
    suffix.push_back(kCharacters[value % kCharacters.size()]);
    value /= kCharacters.size();
  }
  return suffix;
}

// Steps of a 64-bit mixing function (splitmix64): every call a value far from the last.
std::uint64_t NextTemporaryValue() {
  static std::uint64_t state = FirstValue();
  std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

std::string TemporaryNamePrefix(std::string_view beside, std::size_t nameLimit) {
  const std::size_t kept =
      nameLimit > kTemporarySuffixLength ? nameLimit - kTemporarySuffixLength : 0;
  return std::string(beside.substr(0, std::min(beside.size(), kept)));
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix)) {
    return false;
  }
  const std::string_view suffix = name.substr(prefix.size());
  if (!suffix.starts_with(kTemporaryMark)) return false;
  for (const char c : suffix.substr(kTemporaryMark.size())) {
    if (!IsSuffixCharacter(c)) return false;
  }
  return true;
}

}  // namespace kestrune
