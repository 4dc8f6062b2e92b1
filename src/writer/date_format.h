// The date and time that "@D" writes: a strftime pattern (DATEFORMAT) applied to the run's
// moment, the same on every system the program is built for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

// `moment` written in `pattern`: the conversions of the C standard's strftime ("%Y", "%d",
// "%H", "%F", "%c", "%V", "%z", "%%" and the rest, the "E" and "O" modifiers included), as
// the "C" locale writes them (English names, "%c" like "Sun Mar  3 14:05:09 2024"). Every
// other character is written as it stands, and so is a conversion that is not one of those
// (say "%Q") or a "%" that ends the pattern. "%Z" is the zone's name, empty when the system
// gives none.
std::string FormatDate(std::string_view pattern, const LocalTime& moment);

// True when `pattern` is not empty and every "%" in it starts one of the conversions that
// FormatDate knows. A pattern that is not valid is still written as told above.
bool IsValidDateFormat(std::string_view pattern);

// Every "%" of `pattern` that starts no conversion FormatDate knows, as the pattern writes it
// through its letter: "%Q", "%-d" (a flag of some C runtimes), "%10Y" (a width), or "%" alone
// at the end. In pattern order, each text once.
std::vector<std::string> UnknownDateConversions(std::string_view pattern);

}  // namespace kestrune
