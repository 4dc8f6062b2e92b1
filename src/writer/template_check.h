// Checking template lines without rendering them: pairs that are no code of their section,
// options that a code does not take, widths beyond what a width holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// The sections whose lines hold codes.
enum class TemplateSection { kBody, kFooter };

// The problems of one template line (its first 255 characters, as the writer reads it),
// scanned as the writer scans it. Each text names the code as the line writes it.
std::vector<std::string> CheckTemplateLine(TemplateSection section, std::string_view line);

// The footer codes in a header line that is copied as it stands (no HEADERCODES), in line
// order, found as the writer would find them with HEADERCODES: each is written as its "@"
// and letter, which may not be what the line means.
std::vector<std::string_view> FooterCodesInCopiedLine(std::string_view line);

}  // namespace kestrune
