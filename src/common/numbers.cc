// The number rule: sign, decimal or "$" hexadecimal, 0 for anything that does not fit.

#include "common/numbers.h"

#include <charconv>
#include <limits>

namespace kestrune {
namespace {

// Reads the whole text as a number within [min, max]; 0 when it is not one.
std::int64_t ReadWithin(std::string_view text, std::int64_t min, std::int64_t max) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  }
  const std::string_view digits = text.substr(pos);
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return 0;
  // The magnitude is read unsigned so that the most negative value fits.
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
  if (magnitude > limit) return 0;
  if (negative) return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::int32_t ReadNumber(std::string_view text) {
  return static_cast<std::int32_t>(ReadWithin(text, std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max()));
}

std::int64_t ReadNumber64(std::string_view text) {
  return ReadWithin(text, std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max());
}

std::string DecimalText(std::int64_t value) { return std::to_string(value); }

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}

std::string CountText(std::uint64_t count, std::string_view thing) {
  return DecimalText(static_cast<std::int64_t>(count)) + " " + std::string(thing) +
         (count == 1 ? "" : "s");
}

}  // namespace kestrune
