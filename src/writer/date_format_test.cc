// strftime patterns over fixed moments, and which patterns count as valid.

#include "writer/date_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

// Sunday, 3 March 2024, 14:05:09, one hour ahead of universal time.
const LocalTime kSunday{2024, 3, 3, 14, 5, 9, 60, "CET"};
// Friday, 1 January 2021, 00:00:07, behind universal time: ISO week 53 of 2020.
const LocalTime kNewYear{2021, 1, 1, 0, 0, 7, -330, ""};
// Monday, 31 December 2018, 12:59:59: ISO week 1 of 2019; a leap year's last day follows.
const LocalTime kYearEnd{2018, 12, 31, 12, 59, 59, 0, "UTC"};
const LocalTime kLeapYearEnd{2024, 12, 31, 23, 9, 60, 0, "UTC"};

struct DateCase {
  const LocalTime& moment;
  std::string pattern;
  std::string text;
};

TEST(DateFormatTest, WritesTheConversionsOfTheCLocale) {
  const std::vector<DateCase> cases = {
      {kSunday, "%Y-%m-%d", "2024-03-03"},
      {kSunday, "%d.%m.%y %H:%M:%S", "03.03.24 14:05:09"},
      {kSunday, "%a %A %b %B %h", "Sun Sunday Mar March Mar"},
      {kSunday, "%c", "Sun Mar  3 14:05:09 2024"},
      {kSunday, "%x|%X|%D|%F|%T|%R|%r",
       "03/03/24|14:05:09|03/03/24|2024-03-03|14:05:09|14:05|"
       "02:05:09 PM"},
      {kSunday, "[%e] %C %j %I%p", "[ 3] 20 063 02PM"},
      {kSunday, "%u %w %U %W %V %G %g", "7 0 09 09 09 2024 24"},
      {kSunday, "%z %Z", "+0100 CET"},
      {kSunday, "%Ec|%EY|%Od|%OH|%Ey", "Sun Mar  3 14:05:09 2024|2024|03|14|24"},
      {kSunday, "100%% %n%t", "100% \n\t"},
      {kSunday, "no conversion", "no conversion"},
      {kSunday, "", ""},
      {kNewYear, "%Y %j %u %w %U %W %V %G %g", "2021 001 5 5 00 00 53 2020 20"},
      {kNewYear, "%I:%M:%S %p %z [%Z]", "12:00:07 AM -0530 []"},
      {kYearEnd, "%Y %j %u %U %W %V %G %I%p", "2018 365 1 52 53 01 2019 12PM"},
      {kLeapYearEnd, "%j %S %V", "366 60 01"},
      // Not conversions of the standard: written as they stand.
      {kSunday, "%Q %-d %Ed %Oa %E", "%Q %-d %Ed %Oa %E"},
      {kSunday, "at %H:%M %", "at 14:05 %"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(FormatDate(c.pattern, c.moment), c.text) << c.pattern;
  }
}

TEST(DateFormatTest, ValidPatternsUseKnownConversionsOnly) {
  for (const char* pattern :
       {"%Y-%m-%d", "Posted %A, %e %B %Y at %H:%M %Z", "%%", "plain text",
        "%Ec %EC %Ex %EX %Ey %EY", "%Od %Oe %OH %OI %Om %OM %OS %Ou %OU", "%OV %Ow %OW %Oy",
        "%a%A%b%B%c%C%d%D%e%F%g%G%h%H%I%j%m%M%n%p", "%r%R%S%t%T%u%U%V%w%W%x%X%y%Y%z%Z"}) {
    EXPECT_TRUE(IsValidDateFormat(pattern)) << pattern;
  }
  for (const char* pattern :
       {"", "%", "%Y-%m-%", "%Q", "%-d", "%s", "%P", "%k", "%Ed", "%Oa", "%E", "%O", "%E%"}) {
    EXPECT_FALSE(IsValidDateFormat(pattern)) << pattern;
  }
}

// What a check names as unknown: each conversion as the pattern writes it, flags and widths of
// other runtimes with their letter, each once.
TEST(DateFormatTest, UnknownConversionsNamedAsWritten) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(UnknownDateConversions("%Y-%m-%d"), Texts{});
  EXPECT_EQ(UnknownDateConversions("%-d %k %P"), (Texts{"%-d", "%k", "%P"}));
  EXPECT_EQ(UnknownDateConversions("%_H:%10Y %Q %Q %Ed"), (Texts{"%_H", "%10Y", "%Q", "%Ed"}));
  EXPECT_EQ(UnknownDateConversions("100%"), Texts{"%"});
}

}  // namespace
}  // namespace kestrune
