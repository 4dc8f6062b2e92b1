// The configuration keywords: the reader takes exactly these and reports every other one.
// Shared by the configuration reader and by the test that checks the user guide against the
// program, so that a new keyword cannot be added without being documented.
#pragma once

#include <array>
#include <string_view>

namespace kestrune {

inline constexpr std::array<std::string_view, 12> kKeywords = {
    "SRCFILENAME", "OUTFILENAME", "TPLFILENAME",      "HEADER",
    "FOOTER",      "SORTAREASBY", "CREATEFLAGIFNEW",  "SHOWNEWAREA",
    "BADAREANAME", "SEPARATOR",   "FILENAMEREGISTER", "WRITEEMPTYANNOUNCES"};

}  // namespace kestrune
