// Scanning a line's first characters for blanks and control characters.

#include "query/line_window.h"

#include <bit>
#include <cstring>

namespace kestrune {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;

// The eight characters at `at` as a number whose lowest byte is at[0].
std::uint64_t LoadEight(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
    word = swapped;
  }
  return word;
}

// The high bit of each byte of `word` that is `c`, and no other bit: the test of a byte for
// zero that carries nothing into the next byte.
std::uint64_t HighBitsWhereEqual(std::uint64_t word, char c) {
  constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t x = word ^ (kEveryByte * static_cast<unsigned char>(c));
  return ~(((x & kLowSeven) + kLowSeven) | x | kLowSeven);
}

// The eight high bits of `highBits` gathered into eight low bits, byte i's at place i: the
// multiplication moves byte i's bit to place 56 + i, and no two partial products meet.
std::uint64_t GatherHighBits(std::uint64_t highBits) {
  return (highBits * 0x0002040810204081) >> 56;
}

}  // namespace

WindowBits ScanLineWindowByWords(const char* window) {
  std::uint64_t blanks = 0;
  std::uint64_t control = 0;
  for (std::size_t i = 0; i < kLineWindow; i += 8) {
    const std::uint64_t word = LoadEight(window + i);
    blanks |= GatherHighBits(HighBitsWhereEqual(word, ' ')) << i;
    // Some byte of the word is below 32 exactly when this leaves a high bit set (a borrow
    // may set more, never fewer).
    control |= (word - kEveryByte * 32) & ~word & (kEveryByte * 0x80);
  }
  return {blanks, control != 0};
}

#if defined(__GNUC__) && defined(__x86_64__)
bool HasWideWindowScan() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}
#else
bool HasWideWindowScan() { return false; }
#endif

}  // namespace kestrune
