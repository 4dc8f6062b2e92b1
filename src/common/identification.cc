// The identification line, stored XOR-scrambled with a fixed key word. It is put together
// from the build's version at compile time and scrambled there, so that the program holds
// the line only in its scrambled form.

#include "common/identification.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/version.h"
#include "platform/platform.h"

namespace kestrune {
namespace {

// Only the low byte of the key word takes effect.
constexpr std::uint16_t kKey = 0x5A3C;

constexpr std::array<std::string_view, 3> kLineParts = {"Kestrune ", kVersion,
                                                        ", the file announcer"};

consteval std::size_t LineLength() {
  std::size_t length = 0;
  for (const std::string_view part : kLineParts) length += part.size();
  return length;
}

consteval std::array<char, LineLength()> Scramble() {
  std::array<char, LineLength()> result{};
  std::size_t at = 0;
  for (const std::string_view part : kLineParts) {
    for (const char c : part) result[at++] = static_cast<char>(c ^ static_cast<char>(kKey & 0xFF));
  }
  return result;
}

constexpr auto kScrambled = Scramble();

}  // namespace

std::string IdentificationLine() {
  std::string line;
  line.reserve(kScrambled.size());
  for (const char c : kScrambled)
    line.push_back(static_cast<char>(c ^ static_cast<char>(kKey & 0xFF)));
  return line;
}

std::string StartUpLine() { return IdentificationLine() + std::string(SystemVersionSuffix()); }

}  // namespace kestrune
