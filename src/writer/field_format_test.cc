// Field options, text and number fields, digit groups and the kilobyte form.

#include "writer/field_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/settings.h"
#include "memory_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;

// What a field writer puts into the output file.
std::string Written(const Settings& settings, FieldFormat format,
                    const std::function<void(WriterContext&)>& write,
                    std::uint8_t* widthAfter = nullptr) {
  MemoryPlatform platform;
  TextWriter out(platform);
  out.CreateGuarded("field.out");
  WriterContext context{out, settings, format, 0};
  write(context);
  out.Close();
  if (widthAfter != nullptr) *widthAfter = context.format.width;
  return platform.files["field.out"];
}

struct OptionCase {
  std::string text;  // the code letter comes first
  unsigned width;
  char alignment;
  char numberStyle;
  std::size_t end;  // position of the last character the code consumed
};

TEST(ParseFieldFormatTest, ReadsEveryOptionForm) {
  const OptionCase cases[] = {
      {"f tail", 0, 'D', 'D', 0},
      {"f,12 tail", 12, 'D', 'D', 3},
      {"f,12,R tail", 12, 'R', 'D', 5},
      {"f,12,c tail", 12, 'C', 'D', 5},
      {"f,12,R,S tail", 12, 'R', 'S', 7},
      {"f,12,,K tail", 12, 'D', 'K', 6},
      {"f,,R tail", 0, 'R', 'D', 3},
      {"f,,,k tail", 0, 'D', 'K', 4},
      {"a,R", 0, 'D', 'D', 1},        // one comma: the R is template text again
      {"f, x", 0, 'D', 'D', 1},       // a comma right behind the letter is always consumed
      {"f,300", 44, 'D', 'D', 4},     // only the low 8 bits of the width count
      {"f,256,r,s", 0, 'R', 'S', 8},  // option letters in either case
      {"f,7,x,q", 7, 'X', 'Q', 6},    // any letter is stored, upper-cased
      {"f,,,", 0, 'D', 'D', 3},       // options that end with the text end there
      {"f,5,", 5, 'D', 'D', 3},
      {"f,5,R,", 5, 'R', 'D', 5},
  };
  for (const OptionCase& c : cases) {
    std::size_t pos = 0;
    const FieldFormat format = ParseFieldFormat(c.text, pos);
    EXPECT_EQ(format.width, c.width) << c.text;
    EXPECT_EQ(format.alignment, c.alignment) << c.text;
    EXPECT_EQ(format.numberStyle, c.numberStyle) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

TEST(ParseFieldFormatTest, StartsAtTheCodeLetterInsideALine) {
  const std::string line = "Size: @s,9,r,S bytes";
  std::size_t pos = 7;  // the "s"
  const FieldFormat format = ParseFieldFormat(line, pos);
  EXPECT_EQ(format.width, 9);
  EXPECT_EQ(format.alignment, 'R');
  EXPECT_EQ(format.numberStyle, 'S');
  EXPECT_EQ(line.substr(pos + 1), " bytes");
}

struct TextFieldCase {
  std::string text;
  unsigned width;
  char alignment;
  std::string expected;
};

TEST(WriteTextFieldTest, AlignsCutsAndLeavesTheWidthWritten) {
  const TextFieldCase cases[] = {
      {"abc", 0, 'D', "abc"},       {"abc", 6, 'D', "abc   "},
      {"abc", 6, 'X', "abc   "},                                  // any other letter aligns left
      {"abc", 6, 'R', "   abc"},    {"abc", 8, 'C', "  abc   "},  // the odd blank goes right
      {"abcd", 8, 'C', "  abcd  "}, {"abcdef", 4, 'R', "abcd"},
      {"abcdef", 4, 'C', "abcd"},   {"", 0, 'D', ""},
      {"", 3, 'C', "   "},
  };
  Settings settings;
  for (const TextFieldCase& c : cases) {
    std::uint8_t widthAfter = 99;
    FieldFormat format;
    format.width = static_cast<std::uint8_t>(c.width);
    format.alignment = c.alignment;
    EXPECT_EQ(
        Written(
            settings, format, [&](WriterContext& w) { WriteTextField(w, c.text); }, &widthAfter),
        c.expected)
        << c.text << " width " << c.width << " " << c.alignment;
    EXPECT_EQ(widthAfter, c.expected.size()) << c.text;
  }
}

struct NumberFieldCase {
  std::int64_t value;
  unsigned width;
  char alignment;
  char numberStyle;
  char separator;
  std::string expected;
};

TEST(WriteNumberFieldTest, WritesPlainGroupedAndKilobyteForms) {
  const NumberFieldCase cases[] = {
      {1234567, 0, 'D', 'D', ',', "1234567"},
      {1234567, 0, 'D', 'S', '.', "1.234.567"},
      {1234567, 5, 'D', 'S', '.', "1.234"},  // wide numbers keep their leftmost characters
      {1234567, 12, 'R', 'S', ',', "   1,234,567"},
      {-1234567, 0, 'D', 'S', ',', "-1,234,567"},
      {0, 0, 'D', 'K', ',', "0K"},
      {1536000, 0, 'D', 'k', ',', "1536000"},  // styles are stored upper-cased by the parser
      {1536000, 7, 'R', 'K', ',', "  1500K"},
      {123456789012, 0, 'D', 'S', ',', "123,456,789,012"},  // sizes beyond 32 bits
      {123456789012, 0, 'D', 'K', ',', "120563271K"},
      {42, 6, 'C', 'D', ',', "  42  "},
  };
  for (const NumberFieldCase& c : cases) {
    Settings settings;
    settings.separator = c.separator;
    FieldFormat format;
    format.width = static_cast<std::uint8_t>(c.width);
    format.alignment = c.alignment;
    format.numberStyle = c.numberStyle;
    EXPECT_EQ(Written(settings, format, [&](WriterContext& w) { WriteNumberField(w, c.value); }),
              c.expected)
        << c.value << " " << c.numberStyle;
  }
}

TEST(GroupDigitsTest, GroupsFromTheRightAndKeepsTheSignInFront) {
  const std::pair<std::string, std::string> cases[] = {
      {"1234567", "1,234,567"},
      {"123456", "123,456"},
      {"1000", "1,000"},
      {"123", "123"},
      {"12", "12"},
      {"", ""},
      {"-1234", "-1,234"},
      {"-123456", "-123,456"},
      {"-123", "-123"},
      {"-", "-"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(GroupDigits(',', text), expected) << text;
  EXPECT_EQ(GroupDigits(' ', "9876543210"), "9 876 543 210");
}

TEST(KilobyteTextTest, RoundsHalvesAwayFromZero) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "0K"},
      {511, "0K"},
      {512, "1K"},
      {1535, "1K"},
      {1536, "2K"},
      {1048576, "1024K"},
      {-511, "0K"},
      {-512, "-1K"},
      {-1536, "-2K"},
      {5368709120, "5242880K"},  // 5 GiB, beyond the 32-bit range
      {INT64_MAX, "9007199254740992K"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(KilobyteText(value), expected) << value;
}

TEST(WriteBlanksTest, WritesTheCount) {
  Settings settings;
  EXPECT_EQ(Written(settings, {}, [](WriterContext& w) { WriteBlanks(w.out, 0); }), "");
  EXPECT_EQ(Written(settings, {}, [](WriterContext& w) { WriteBlanks(w.out, 255); }),
            std::string(255, ' '));
}

}  // namespace
}  // namespace kestrune
