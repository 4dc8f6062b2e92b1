// The number rule and decimal writing.

#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kestrune {
namespace {

// Runs tables of texts through both widths of the number reader, comparing each result with the
// expected value, then tries saturating addition at and near the 64-bit ends.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// A negative number may have a magnitude one larger than a positive one, so "-$80000000" reads as
// the minimum while "$80000000" gives 0.
TEST(ReadNumberTest, ReadsSignedDecimalAndHexadecimal) {
  const struct {
    std::string text;
    // 0 stands both for a zero that was read and for a refused text, so a row expecting 0 cannot
    // tell the two apart.
    std::int32_t value;
  } cases[] = {
      {"0", 0},
      {"123", 123},
      {"00012", 12},
      {"   42", 42},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"$ff", 255},
      {"$FF", 255},
      {"$0aBc", 0xabc},
      {"-$10", -16},
      {"+$7fffffff", kMax32},
      {"2147483647", kMax32},
      {"-2147483648", kMin32},
      {"-$80000000", kMin32},
      // Everything else reads as 0.
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$80000000", 0},
      {"$FFFFFFFF", 0},
      {"99999999999999999999999", 0},
      {"", 0},
      {"   ", 0},
      {"12 ", 0},
      {"1 2", 0},
      {"\t5", 0},
      {"- 1", 0},
      {"+-1", 0},
      {"--1", 0},
      {"$", 0},
      {"-", 0},
      {"$-1", 0},
      {"$+1", 0},
      {"$$1", 0},
      {"0x10", 0},
      {"$g", 0},
      {"12a", 0},
      {"1.5", 0},
  };
  // The brackets make blanks visible in a failure message, as in "[12 ]".
  for (const auto& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << "[" << c.text << "]";
}

// 9223372036854775808 still fits the unsigned magnitude and is refused by the limit;
// 18446744073709551616 is 2^64, so the conversion itself fails.
TEST(ReadNumberTest, SixtyFourBitVariantHasItsOwnRange) {
  const struct {
    std::string text;
    std::int64_t value;
  } cases[] = {
      {"4294967296", 4294967296LL},
      {"-2147483649", -2147483649LL},
      {"9223372036854775807", kMax64},
      {"-9223372036854775808", kMin64},
      {"$7FFFFFFFFFFFFFFF", kMax64},
      {"-$8000000000000000", kMin64},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"$8000000000000000", 0},
      {"18446744073709551616", 0},
      {" 12", 12},
      {"12 ", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadNumber64(c.text), c.value) << "[" << c.text << "]";
}

TEST(SaturatingAddTest, StopsAtTheEndsOfTheRange) {
  EXPECT_EQ(SaturatingAdd(2, 3), 5);
  EXPECT_EQ(SaturatingAdd(-2, -3), -5);
  EXPECT_EQ(SaturatingAdd(kMax64, 1), kMax64);
  // The test a > kMax - b becomes kMax64 - 1 > 0, so the sum is never computed and cannot
  // overflow.
  EXPECT_EQ(SaturatingAdd(kMax64 - 1, kMax64), kMax64);
  EXPECT_EQ(SaturatingAdd(kMin64, -1), kMin64);
  // Operands of opposite sign cannot overflow, so the plain sum comes back.
  EXPECT_EQ(SaturatingAdd(kMin64, kMax64), -1);
}

}  // namespace
}  // namespace kestrune
