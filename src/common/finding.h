// A problem that a check of the configuration found, and the line that reports it.
#pragma once

#include <cstdint>
#include <string>

#include "common/numbers.h"

namespace kestrune {

// Whether a finding fails the check.
enum class FindingKind {
  kProblem,
  kNote,  // may well be intended: shown, but no problem that fails the check
};

struct Finding {
  std::string fileName;
  std::uint32_t line = 0;  // from 1; 0 when the problem concerns the file as a whole
  std::string text;        // what is wrong, naming the text concerned
  FindingKind kind = FindingKind::kProblem;
};

// "name:line: text", or "name: text" for a problem of the whole file; a note says so in front
// of its text ("name:line: note: text").
inline std::string FindingLine(const Finding& finding) {
  std::string line = finding.fileName;
  if (finding.line != 0) line.append(":").append(DecimalText(finding.line));
  line.append(": ");
  if (finding.kind == FindingKind::kNote) line.append("note: ");
  return line.append(finding.text);
}

}  // namespace kestrune
