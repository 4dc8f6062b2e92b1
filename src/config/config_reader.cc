// Reading the configuration file: every recognised keyword line overwrites one setting, in
// file order, so that the last line of a keyword wins. Nothing here ends the run.

#include "config/config_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/numbers.h"
#include "common/text.h"
#include "config/keywords.h"

namespace kestrune {
namespace {

// Only the first 255 characters of a configuration line count.
constexpr std::size_t kLineCap = 255;
// A rest-of-line value starts this many characters behind the keyword's first character
// (the length of "BADAREANAME").
constexpr std::size_t kRestOfLineKeywordLength = 11;

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// One configuration line, with the value forms its keyword may ask for.
struct ConfigLine {
  std::string_view text;

  std::string Word() const { return std::string(NthWord(text, 2)); }
  bool Switch() const { return UpperCaseText(NthWord(text, 2)) == "YES"; }
  // Everything behind the keyword, the separating blanks and trailing blanks included.
  // Blanks or tabs in front of the keyword do not shift the value into the keyword.
  std::string RestOfLine() const {
    std::size_t keywordStart = 0;
    while (keywordStart < text.size() && IsSeparator(text[keywordStart])) ++keywordStart;
    const std::size_t valueStart = keywordStart + kRestOfLineKeywordLength;
    if (valueStart >= text.size()) return {};
    return std::string(text.substr(valueStart));
  }
};

void ReportUnknownMethod(Platform& console, std::string_view value, std::string_view keyword) {
  std::string line = " ? Unknown method ";
  line.append(value);
  line.append(" on keyword \"");
  line.append(keyword);
  line.append("\"");
  console.WriteConsoleLine(line);
}

// SORTAREASBY: a leading "-" turns the reverse mark on for good, even when the method that
// follows is unknown; a known method is stored in upper case.
void ReadSortMethod(const ConfigLine& line, Settings& settings, Platform& console) {
  std::string value = line.Word();
  if (!value.empty() && value.front() == '-') {
    settings.sortReversed = true;
    value.erase(0, 1);
  }
  const std::string method = UpperCaseText(value);
  if (method == "NAME" || method == "SIZE" || method == "FILES") {
    settings.SORTAREASBY = method;
  } else {
    ReportUnknownMethod(console, value, "SortAreasBy");
  }
}

// FILENAMEREGISTER: a known method is stored in upper case; anything else keeps the setting.
void ReadRegisterMethod(const ConfigLine& line, Settings& settings, Platform& console) {
  const std::string value = line.Word();
  const std::string method = UpperCaseText(value);
  if (method == "UP" || method == "DOWN" || method == "MIXED") {
    settings.FILENAMEREGISTER = method;
  } else {
    ReportUnknownMethod(console, value, "FileNameRegister");
  }
}

// SEPARATOR: the first character of the value; a line without a value keeps the separator.
void ReadSeparator(const ConfigLine& line, Settings& settings) {
  const std::string_view value = NthWord(line.text, 2);
  if (!value.empty()) settings.SEPARATOR = value.front();
}

bool IsKeyword(std::string_view word) {
  return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

// Acts on one line whose keyword is `keyword`, one of kKeywords.
void ApplyKeyword(std::string_view keyword, const ConfigLine& line, Settings& settings,
                  Platform& console) {
  if (keyword == "SRCFILENAME") {
    settings.SRCFILENAME = line.Word();
  } else if (keyword == "OUTFILENAME") {
    settings.OUTFILENAME = line.Word();
  } else if (keyword == "SHOWNEWAREA") {
    settings.SHOWNEWAREA = line.Switch();
  } else if (keyword == "TPLFILENAME") {
    settings.TPLFILENAME = line.Word();
  } else if (keyword == "HEADER") {
    settings.HEADER = line.Word();
  } else if (keyword == "FOOTER") {
    settings.FOOTER = line.Word();
  } else if (keyword == "SORTAREASBY") {
    ReadSortMethod(line, settings, console);
  } else if (keyword == "CREATEFLAGIFNEW") {
    settings.CREATEFLAGIFNEW = line.Word();
  } else if (keyword == "SEPARATOR") {
    ReadSeparator(line, settings);
  } else if (keyword == "FILENAMEREGISTER") {
    ReadRegisterMethod(line, settings, console);
  } else if (keyword == "BADAREANAME") {
    settings.BADAREANAME = line.RestOfLine();
  } else if (keyword == "WRITEEMPTYANNOUNCES") {
    settings.WRITEEMPTYANNOUNCES = line.Switch();
  }
}

}  // namespace

void ReadConfiguration(TextReader& file, Settings& settings, Platform& console) {
  // Every line counts, comments and empty lines too, so the number is the line's own.
  std::uint32_t lineNumber = 0;
  std::string text;
  while (file.ReadLine(text, kLineCap)) {
    ++lineNumber;
    // Only a ";" in the very first column makes a comment.
    if (text.empty() || text.front() == ';') continue;
    const ConfigLine line{text};
    const std::string keyword = UpperCaseText(NthWord(text, 1));
    if (IsKeyword(keyword)) {
      ApplyKeyword(keyword, line, settings, console);
    } else {
      console.WriteConsoleLine("? Unknown keyword on string " + DecimalText(lineNumber));
    }
  }
}

}  // namespace kestrune
