// Field options, text and number fields, digit groups and the kilobyte form.

#include "writer/field_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "created_file.h"
#include "memory_platform.h"

namespace kestrune {
namespace {

using testing::CreateForWriting;
using testing::MemoryPlatform;

// Runs the field parser and the field writers over tables of inputs and compares the results with
// literal expectations. The parsing tests pass a position in and check both the options returned
// and where that position ends up. The writing tests hand a lambda to one shared helper, which
// gives it an open writer on an in-memory file and returns the file's content. They check the
// returned character count beside the text, because the two could disagree.
constexpr FieldAlignment kLeft = FieldAlignment::kLeft;
constexpr FieldAlignment kRight = FieldAlignment::kRight;
constexpr FieldAlignment kCentre = FieldAlignment::kCentre;
constexpr NumberStyle kPlain = NumberStyle::kPlain;
constexpr NumberStyle kGroups = NumberStyle::kDigitGroups;
constexpr NumberStyle kKilobytes = NumberStyle::kKilobytes;

// What a field writer puts into the output file.
std::string Written(const std::function<void(TextWriter&)>& write) {
  MemoryPlatform platform;
  TextWriter out;
  EXPECT_EQ(CreateForWriting(platform, "field.out", out), 0);
  write(out);
  out.Close();
  return platform.files["field.out"];
}

// One row: a text and what parsing it from position 0 must give. `end` is an index, not a length,
// so a code that consumes nothing but its letter ends at 0.
struct OptionCase {
  std::string text;  // the code letter comes first
  unsigned width;
  FieldAlignment alignment;
  NumberStyle numberStyle;
  std::size_t end;  // position of the last character the code consumed
};

TEST(ParseFieldFormatTest, ReadsEveryOptionForm) {
  // In "f,12,,K tail" the letter is at 0, the digits at 2 and 3, the commas at 1, 4 and 5, and the
  // K at 6, so `end` is 6. The empty alignment place leaves the field aligned left. For the width
  // 300, the low 8 bits are 300 - 256 = 44.
  const OptionCase cases[] = {
      {"f tail", 0, kLeft, kPlain, 0},
      {"f,12 tail", 12, kLeft, kPlain, 3},
      {"f,12,R tail", 12, kRight, kPlain, 5},
      {"f,12,c tail", 12, kCentre, kPlain, 5},
      {"f,12,R,S tail", 12, kRight, kGroups, 7},
      {"f,12,,K tail", 12, kLeft, kKilobytes, 6},
      {"f,,R tail", 0, kRight, kPlain, 3},
      {"f,,,k tail", 0, kLeft, kKilobytes, 4},
      {"a,R", 0, kLeft, kPlain, 1},          // one comma: the R is template text again
      {"f, x", 0, kLeft, kPlain, 1},         // a comma right behind the letter is always consumed
      {"f,300", 44, kLeft, kPlain, 4},       // only the low 8 bits of the width count
      {"f,256,r,s", 0, kRight, kGroups, 8},  // option letters in either case
      {"f,7,x,q", 7, kLeft, kPlain, 6},      // any other letter: left, plain
      {"f,7,L,D", 7, kLeft, kPlain, 6},
      {"f,,,", 0, kLeft, kPlain, 3},  // options that end with the text end there
      {"f,5,", 5, kLeft, kPlain, 3},
      {"f,5,R,", 5, kRight, kPlain, 5},
  };
  for (const OptionCase& c : cases) {
    std::size_t pos = 0;
    const FieldFormat format = ParseFieldFormat(c.text, pos);
    EXPECT_EQ(format.width, c.width) << c.text;
    EXPECT_EQ(format.alignment, c.alignment) << c.text;
    EXPECT_EQ(format.numberStyle, c.numberStyle) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
    // The number-only parser starts again from the letter with its own position. It must stop at
    // the same character as the full parser, even where it passes over an alignment or style that
    // it does not return; otherwise those letters would be left as template text.
    std::size_t numberPos = 0;
    EXPECT_EQ(ParseNumberOption(c.text, numberPos), c.width) << c.text;
    EXPECT_EQ(numberPos, c.end) << c.text;
  }
}

TEST(ParseFieldFormatTest, StartsAtTheCodeLetterInsideALine) {
  const std::string line = "Size: @s,9,r,S bytes";
  std::size_t pos = 7;  // the "s"
  const FieldFormat format = ParseFieldFormat(line, pos);
  EXPECT_EQ(format.width, 9);
  EXPECT_EQ(format.alignment, kRight);
  EXPECT_EQ(format.numberStyle, kGroups);
  // The position rests on the "S" at index 13, so the text that follows begins one further on.
  EXPECT_EQ(line.substr(pos + 1), " bytes");
}

struct TextFieldCase {
  std::string text;
  unsigned width;
  FieldAlignment alignment;
  std::string expected;
};

// Centring "abc" in 8 leaves 5 blanks, 2 before and 3 after. Text that is too long loses its end
// under every alignment tested, right included. With width 0, 300 characters still come out as
// 255, the most that the returned 8-bit count can hold.
TEST(WriteTextFieldTest, AlignsCutsAndReturnsTheCharactersWritten) {
  const TextFieldCase cases[] = {
      {"abc", 0, kLeft, "abc"},
      {"abc", 6, kLeft, "abc   "},
      {"abc", 6, kRight, "   abc"},
      {"abc", 8, kCentre, "  abc   "},  // the odd blank goes right
      {"abcd", 8, kCentre, "  abcd  "},
      {"abcdef", 4, kRight, "abcd"},
      {"abcdef", 4, kCentre, "abcd"},
      {"", 0, kLeft, ""},
      {"", 3, kCentre, "   "},
      {std::string(300, 'x'), 0, kLeft, std::string(255, 'x')},
  };
  for (const TextFieldCase& c : cases) {
    // No expected text is 99 characters long, so the count check passes only if the lambda has
    // stored a result.
    std::uint8_t written = 99;
    // The cast is required: braces do not allow an unsigned variable to narrow to the 8-bit width
    // implicitly.
    const FieldFormat format{static_cast<std::uint8_t>(c.width), c.alignment, kPlain};
    EXPECT_EQ(Written([&](TextWriter& out) {
                written = WriteTextField(out, format, c.text, TextMeasure::kBytes);
              }),
              c.expected)
        << c.text << " width " << c.width;
    EXPECT_EQ(written, c.expected.size()) << c.text;
  }
}

// The plain and kilobyte rows carry a separator too, and their expected texts show that it has no
// effect there.
struct NumberFieldCase {
  std::int64_t value;
  unsigned width;
  FieldAlignment alignment;
  NumberStyle numberStyle;
  char separator;
  std::string expected;
};

TEST(WriteNumberFieldTest, WritesPlainGroupedAndKilobyteForms) {
  // Separators count towards the width, which is why 5 characters of "1.234.567" are "1.234".
  // Kilobytes are units of 1024: 1535 is just under 1.5 and gives 1K, while 1536 is exactly 1.5
  // and gives 2K. A negative value that rounds to zero loses its sign. The two INT64 limits guard
  // the arithmetic: INT64_MIN has no positive counterpart in 64 bits, and adding 512 to INT64_MAX
  // before dividing would overflow.
  const NumberFieldCase cases[] = {
      {1234567, 0, kLeft, kPlain, ',', "1234567"},
      {1234567, 0, kLeft, kGroups, '.', "1.234.567"},
      {1234567, 5, kLeft, kGroups, '.', "1.234"},  // wide numbers keep their leftmost characters
      {1234567, 12, kRight, kGroups, ',', "   1,234,567"},
      {-1234567, 0, kLeft, kGroups, ',', "-1,234,567"},
      {0, 0, kLeft, kKilobytes, ',', "0K"},
      {1536000, 7, kRight, kKilobytes, ',', "  1500K"},
      {123456789012, 0, kLeft, kGroups, ',', "123,456,789,012"},  // sizes beyond 32 bits
      {123456789012, 0, kLeft, kKilobytes, ',', "120563271K"},
      {42, 6, kCentre, kPlain, ',', "  42  "},
      // Groups from the right, the sign in front of the first.
      {123456, 0, kLeft, kGroups, ',', "123,456"},
      {1000, 0, kLeft, kGroups, ',', "1,000"},
      {123, 0, kLeft, kGroups, ',', "123"},
      {12, 0, kLeft, kGroups, ',', "12"},
      {-1234, 0, kLeft, kGroups, ',', "-1,234"},
      {-123456, 0, kLeft, kGroups, ',', "-123,456"},
      {-123, 0, kLeft, kGroups, ',', "-123"},
      {9876543210, 0, kLeft, kGroups, ' ', "9 876 543 210"},
      {INT64_MIN, 0, kLeft, kGroups, ',', "-9,223,372,036,854,775,808"},
      // Kilobytes rounded with halves away from zero.
      {511, 0, kLeft, kKilobytes, ',', "0K"},
      {512, 0, kLeft, kKilobytes, ',', "1K"},
      {1535, 0, kLeft, kKilobytes, ',', "1K"},
      {1536, 0, kLeft, kKilobytes, ',', "2K"},
      {1048576, 0, kLeft, kKilobytes, ',', "1024K"},
      {-511, 0, kLeft, kKilobytes, ',', "0K"},
      {-512, 0, kLeft, kKilobytes, ',', "-1K"},
      {-1536, 0, kLeft, kKilobytes, ',', "-2K"},
      {5368709120, 0, kLeft, kKilobytes, ',', "5242880K"},  // 5 GiB, beyond the 32-bit range
      {INT64_MAX, 0, kLeft, kKilobytes, ',', "9007199254740992K"},
  };
  for (const NumberFieldCase& c : cases) {
    std::uint8_t written = 99;
    const FieldFormat format{static_cast<std::uint8_t>(c.width), c.alignment, c.numberStyle};
    EXPECT_EQ(Written([&](TextWriter& out) {
                written = WriteNumberField(out, format, c.separator, c.value);
              }),
              c.expected)
        << c.value;
    EXPECT_EQ(written, c.expected.size()) << c.value;
  }
}

TEST(WriteBlanksTest, WritesTheCount) {
  EXPECT_EQ(Written([](TextWriter& out) { WriteBlanks(out, 0); }), "");
  // 255 is the largest count the parameter can hold and takes the whole of the blank constant.
  EXPECT_EQ(Written([](TextWriter& out) { WriteBlanks(out, 255); }), std::string(255, ' '));
}

}  // namespace
}  // namespace kestrune
