// The "@" codes that each template section knows, with the options each acts on. Shared by
// the announce writer's tests, the template check and the test that checks the user guide
// against the program, so that a new code cannot be added without being documented and
// checked. A pair that is no code of its section is ordinary: in a body line it writes its
// letter, in a list pattern or in the footer nothing.
#pragma once

#include <array>
#include <string_view>

namespace kestrune {

// Which of the options behind its letter a code acts on. Every code that takes options reads
// all three alike (",width,alignment,style"); those it does not act on are read and ignored.
// A code that takes none reads no comma: what follows it is ordinary text.
enum class CodeOptions {
  kNone,
  kWidth,           // a width or count only ("@d", "@n")
  kWidthAlignment,  // text fields
  kField,           // number fields: width, alignment and number style
};

struct TemplateCode {
  std::string_view text;  // "@" and the code letter ("@l(" for the list)
  CodeOptions options;
};

// Body template lines: area name, byte total, file count, the list, the run's date, and
// "@@" for an "@".
inline constexpr std::array<TemplateCode, 6> kBodyCodes = {{
    {"@a", CodeOptions::kWidthAlignment},
    {"@T", CodeOptions::kField},
    {"@t", CodeOptions::kField},
    {"@l(", CodeOptions::kNone},
    {"@D", CodeOptions::kWidthAlignment},
    {"@@", CodeOptions::kNone},
}};
// Inside a list pattern "@l(...)": per-file codes.
inline constexpr std::array<TemplateCode, 6> kListCodes = {{
    {"@f", CodeOptions::kWidthAlignment},
    {"@s", CodeOptions::kField},
    {"@S", CodeOptions::kField},
    {"@O", CodeOptions::kWidthAlignment},
    {"@d", CodeOptions::kWidth},
    {"@n", CodeOptions::kWidth},
}};
// Footer lines (and header lines with HEADERCODES): run totals, the identification line and
// the run's date.
inline constexpr std::array<TemplateCode, 6> kFooterCodes = {{
    {"@A", CodeOptions::kField},
    {"@s", CodeOptions::kField},
    {"@S", CodeOptions::kField},
    {"@F", CodeOptions::kField},
    {"@V", CodeOptions::kNone},
    {"@D", CodeOptions::kWidthAlignment},
}};

}  // namespace kestrune
