// Reading and writing numbers the one way the program knows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

// Reads a number: leading blanks skipped, an optional "+" or "-", then decimal digits or "$"
// and hexadecimal digits (either case). Anything else left over, an empty text or a value
// outside the signed 32-bit range reads as 0.
std::int32_t ReadNumber(std::string_view text);

// The same rule with the signed 64-bit range, for file sizes.
std::int64_t ReadNumber64(std::string_view text);

// Decimal text: a minus sign for negative values, no leading zeros.
std::string DecimalText(std::int64_t value);

// "1 file", "2 files": the count and the thing, with an "s" for any count but one.
std::string CountText(std::uint64_t count, std::string_view thing);

// a + b, stopping at the ends of the 64-bit range instead of overflowing.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b);

}  // namespace kestrune
