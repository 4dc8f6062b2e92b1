// The identification line, stored XOR-scrambled with a fixed key word.

#include "common/identification.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrune {
namespace {

// Only the low byte of the key word takes effect.
constexpr std::uint16_t kKey = 0x5A3C;

template <std::size_t N>
consteval std::array<char, N - 1> Scramble(const char (&text)[N]) {
  std::array<char, N - 1> result{};
  for (std::size_t i = 0; i + 1 < N; ++i) {
    result[i] = static_cast<char>(text[i] ^ static_cast<char>(kKey & 0xFF));
  }
  return result;
}

constexpr auto kScrambled = Scramble("Kestrune 1.0.0, the file announcer");

}  // namespace

std::string IdentificationLine() {
  std::string line;
  line.reserve(kScrambled.size());
  for (const char c : kScrambled)
    line.push_back(static_cast<char>(c ^ static_cast<char>(kKey & 0xFF)));
  return line;
}

}  // namespace kestrune
