// The "@" codes that each template section knows. Shared by the announce writer and by the
// test that checks the user guide against the program, so that a new code cannot be added
// without being documented. A pair that is no code of its section is ordinary: in a body
// line it writes its letter, in a list pattern or in the footer nothing.
#pragma once

#include <array>
#include <string_view>

namespace kestrune {

// Body template lines: area name, byte total, file count, the list, the run's date, and
// "@@" for an "@".
inline constexpr std::array<std::string_view, 6> kBodyCodes = {"@a", "@T", "@t", "@l(", "@D", "@@"};
// Inside a list pattern "@l(...)": per-file codes.
inline constexpr std::array<std::string_view, 6> kListCodes = {"@f", "@s", "@S", "@O", "@d", "@n"};
// Footer lines (and header lines with HEADERCODES): run totals, the identification line and
// the run's date.
inline constexpr std::array<std::string_view, 6> kFooterCodes = {"@A", "@s", "@S",
                                                                 "@F", "@V", "@D"};

}  // namespace kestrune
