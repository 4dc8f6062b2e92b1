// strftime patterns over a LocalTime, written as the "C" locale writes them. The system's
// own strftime is not used: its conversions and texts differ between C runtimes, and some
// runtimes end the program on a conversion they do not know.

#include "writer/date_format.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace kestrune {
namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The conversion letters, and those that the "E" and "O" modifiers may precede.
constexpr std::string_view kConversions = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";
constexpr std::string_view kEConversions = "cCxXyY";
constexpr std::string_view kOConversions = "deHIMmSuUVwWy";

// One "%" conversion of a pattern, as written: its modifier ('E', 'O' or none), its letter
// (none when the pattern ends first) and its length from the "%" on.
struct Conversion {
  char modifier = 0;
  char letter = 0;
  std::size_t length = 1;
};

Conversion ReadConversion(std::string_view pattern, std::size_t percent) {
  Conversion conversion;
  std::size_t pos = percent + 1;
  if (pos < pattern.size() && (pattern[pos] == 'E' || pattern[pos] == 'O')) {
    conversion.modifier = pattern[pos++];
  }
  if (pos < pattern.size()) conversion.letter = pattern[pos++];
  conversion.length = pos - percent;
  return conversion;
}

bool IsKnown(const Conversion& conversion) {
  if (conversion.letter == 0) return false;
  const std::string_view letters = conversion.modifier == 'E'   ? kEConversions
                                   : conversion.modifier == 'O' ? kOConversions
                                                                : kConversions;
  return letters.find(conversion.letter) != std::string_view::npos;
}

// The calendar facts of a moment that its fields do not hold.
struct Calendar {
  const LocalTime& time;
  int weekday = 0;  // 0 Sunday to 6 Saturday
  int yearDay = 0;  // 0 for 1 January
  int isoYear = 0;  // the year of the ISO 8601 week
  int isoWeek = 0;  // 1 to 53
};

Calendar CalendarOf(const LocalTime& time) {
  using namespace std::chrono;
  const sys_days today{year{time.year} / month{static_cast<unsigned>(time.month)} /
                       day{static_cast<unsigned>(time.day)}};
  Calendar calendar{time};
  calendar.weekday = static_cast<int>(weekday{today}.c_encoding());
  calendar.yearDay = static_cast<int>((today - sys_days{year{time.year} / January / 1}).count());
  // An ISO week belongs to the year that holds its Thursday, and week 1 holds the year's
  // first Thursday.
  const sys_days thursday = today + days{3 - (calendar.weekday + 6) % 7};
  const year isoYear = year_month_day{thursday}.year();
  calendar.isoYear = static_cast<int>(isoYear);
  calendar.isoWeek = static_cast<int>((thursday - sys_days{isoYear / January / 1}).count() / 7) + 1;
  return calendar;
}

// The conversions that stand for a pattern of others.
constexpr std::array<std::pair<char, std::string_view>, 9> kCompositeConversions = {{
    {'c', "%a %b %e %H:%M:%S %Y"},
    {'D', "%m/%d/%y"},
    {'F', "%Y-%m-%d"},
    {'h', "%b"},
    {'r', "%I:%M:%S %p"},
    {'R', "%H:%M"},
    {'T', "%H:%M:%S"},
    {'x', "%m/%d/%y"},
    {'X', "%H:%M:%S"},
}};

// A number that a conversion writes, filled in front to at least `width` characters.
struct NumberField {
  long value = 0;
  std::size_t width = 2;
  char fill = '0';
};

// value mod 100, also for a year before year 0.
long LastTwoDigits(long value) { return (value % 100 + 100) % 100; }
long Century(long year) { return year >= 0 ? year / 100 : (year - 99) / 100; }

// The number of a numeric conversion letter; nothing for any other letter.
std::optional<NumberField> NumberOf(char letter, const Calendar& c) {
  const LocalTime& t = c.time;
  const int offset = std::abs(t.utcOffsetMinutes);
  switch (letter) {
    case 'C':
      return NumberField{Century(t.year)};
    case 'd':
      return NumberField{t.day};
    case 'e':
      return NumberField{t.day, 2, ' '};
    case 'g':
      return NumberField{LastTwoDigits(c.isoYear)};
    case 'G':
      return NumberField{c.isoYear, 0};
    case 'H':
      return NumberField{t.hour};
    case 'I':
      return NumberField{t.hour % 12 == 0 ? 12 : t.hour % 12};
    case 'j':
      return NumberField{c.yearDay + 1, 3};
    case 'm':
      return NumberField{t.month};
    case 'M':
      return NumberField{t.minute};
    case 'S':
      return NumberField{t.second};
    case 'u':
      return NumberField{c.weekday == 0 ? 7 : c.weekday, 1};
    case 'U':
      return NumberField{(c.yearDay + 7 - c.weekday) / 7};
    case 'V':
      return NumberField{c.isoWeek};
    case 'w':
      return NumberField{c.weekday, 1};
    case 'W':
      return NumberField{(c.yearDay + 7 - (c.weekday + 6) % 7) / 7};
    case 'y':
      return NumberField{LastTwoDigits(t.year)};
    case 'Y':
      return NumberField{t.year, 0};
    case 'z':  // the digits of +hhmm; the sign is written apart
      return NumberField{offset / 60 * 100 + offset % 60, 4};
    default:
      return std::nullopt;
  }
}

// The text of a conversion letter that writes names or single characters.
std::string TextOf(char letter, const Calendar& c) {
  const LocalTime& t = c.time;
  const std::string_view weekdayName = kWeekdayNames[static_cast<std::size_t>(c.weekday)];
  const std::string_view monthName =
      kMonthNames[static_cast<std::size_t>(((t.month - 1) % 12 + 12) % 12)];
  switch (letter) {
    case 'a':
      return std::string(weekdayName.substr(0, 3));
    case 'A':
      return std::string(weekdayName);
    case 'b':
      return std::string(monthName.substr(0, 3));
    case 'B':
      return std::string(monthName);
    case 'p':
      return t.hour < 12 ? "AM" : "PM";
    case 'n':
      return "\n";
    case 't':
      return "\t";
    case 'Z':
      return t.zoneName;
    default:  // '%'
      return "%";
  }
}

void AppendPattern(std::string& out, std::string_view pattern, const Calendar& calendar);

// Appends the value of a known conversion letter.
void AppendConversion(std::string& out, char letter, const Calendar& calendar) {
  for (const auto& [composite, pattern] : kCompositeConversions) {
    if (composite != letter) continue;
    AppendPattern(out, pattern, calendar);
    return;
  }
  const std::optional<NumberField> number = NumberOf(letter, calendar);
  if (!number) {
    out += TextOf(letter, calendar);
    return;
  }
  if (letter == 'z') out += calendar.time.utcOffsetMinutes < 0 ? '-' : '+';
  const std::string digits = std::to_string(number->value);
  if (digits.size() < number->width) out.append(number->width - digits.size(), number->fill);
  out += digits;
}

void AppendPattern(std::string& out, std::string_view pattern, const Calendar& calendar) {
  for (std::size_t pos = 0; pos < pattern.size();) {
    if (pattern[pos] != '%') {
      out += pattern[pos++];
      continue;
    }
    const Conversion conversion = ReadConversion(pattern, pos);
    if (IsKnown(conversion)) {
      AppendConversion(out, conversion.letter, calendar);
    } else {
      out += pattern.substr(pos, conversion.length);
    }
    pos += conversion.length;
  }
}

}  // namespace

std::string FormatDate(std::string_view pattern, const LocalTime& moment) {
  std::string text;
  AppendPattern(text, pattern, CalendarOf(moment));
  return text;
}

bool IsValidDateFormat(std::string_view pattern) {
  return !pattern.empty() && UnknownDateConversions(pattern).empty();
}

std::vector<std::string> UnknownDateConversions(std::string_view pattern) {
  std::vector<std::string> unknown;
  for (std::size_t pos = pattern.find('%'); pos != std::string_view::npos;
       pos = pattern.find('%', pos)) {
    const Conversion conversion = ReadConversion(pattern, pos);
    if (!IsKnown(conversion)) {
      // Flags and widths of other runtimes ("%-d", "%_H", "%10Y") are shown with the letter
      // they were meant for.
      constexpr std::string_view kFlagsAndWidth = "-_0^#123456789";
      std::size_t end = pos + conversion.length;
      if (pos + 1 < pattern.size() &&
          kFlagsAndWidth.find(pattern[pos + 1]) != std::string_view::npos) {
        const std::size_t letter = pattern.find_first_not_of(kFlagsAndWidth, pos + 1);
        end = letter == std::string_view::npos ? pattern.size() : letter + 1;
      }
      std::string text(pattern.substr(pos, end - pos));
      if (std::find(unknown.begin(), unknown.end(), text) == unknown.end()) {
        unknown.push_back(std::move(text));
      }
    }
    pos += conversion.length;
  }
  return unknown;
}

}  // namespace kestrune
