// Reading the configuration file: every recognised keyword line overwrites one setting, in
// file order, so that the last line of a keyword wins (the area lists, to which every line
// adds, excepted). Nothing here ends the run.

#include "config/config_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/numbers.h"
#include "common/text.h"

namespace kestrune {
namespace {

// A rest-of-line value starts this many characters behind the keyword's first character
// (the length of "BADAREANAME").
constexpr std::size_t kRestOfLineKeywordLength = 11;

// One configuration line, with the value forms its keyword may ask for.
struct ConfigLine {
  std::string_view text;

  std::string Word() const { return std::string(NthWord(text, 2)); }
  bool Switch() const { return UpperCaseText(NthWord(text, 2)) == "YES"; }
  // Everything behind the keyword, the separating blanks and trailing blanks included.
  // Blanks or tabs in front of the keyword do not shift the value into the keyword.
  std::string RestOfLine() const {
    std::size_t keywordStart = 0;
    while (keywordStart < text.size() && IsWordSeparator(text[keywordStart])) ++keywordStart;
    const std::size_t valueStart = keywordStart + kRestOfLineKeywordLength;
    if (valueStart >= text.size()) return {};
    return std::string(text.substr(valueStart));
  }
};

void ReportUnknownMethod(Platform& console, std::string_view value, std::string_view keyword) {
  console.WriteConsoleLine(" ? Unknown method " + std::string(value) + " on keyword \"" +
                           std::string(keyword) + "\"");
}

// SORTAREASBY: a leading "-" turns the reverse mark on for good, even when the method that
// follows is unknown; an unknown method keeps the setting.
void ReadSortMethod(const ConfigLine& line, Settings& settings, Platform& console) {
  std::string value = line.Word();
  if (!value.empty() && value.front() == '-') {
    settings.sortReversed = true;
    value.erase(0, 1);
  }
  const std::string method = UpperCaseText(value);
  if (method == "NAME") {
    settings.sortMethod = SortMethod::kName;
  } else if (method == "SIZE") {
    settings.sortMethod = SortMethod::kSize;
  } else if (method == "FILES") {
    settings.sortMethod = SortMethod::kFiles;
  } else {
    ReportUnknownMethod(console, value, "SortAreasBy");
  }
}

// FILENAMEREGISTER: an unknown method keeps the setting; a "-" means nothing here.
void ReadRegisterMethod(const ConfigLine& line, Settings& settings, Platform& console) {
  const std::string value = line.Word();
  const std::string method = UpperCaseText(value);
  if (method == "UP") {
    settings.fileNameRegister = FileNameRegister::kUp;
  } else if (method == "DOWN") {
    settings.fileNameRegister = FileNameRegister::kDown;
  } else if (method == "MIXED") {
    settings.fileNameRegister = FileNameRegister::kMixed;
  } else {
    ReportUnknownMethod(console, value, "FileNameRegister");
  }
}

// SEPARATOR: the first character of the value; a line without a value keeps the separator.
void ReadSeparator(const ConfigLine& line, Settings& settings) {
  const std::string_view value = NthWord(line.text, 2);
  if (!value.empty()) settings.separator = value.front();
}

// ANNOUNCEAREAS, SKIPAREAS: every word behind the keyword is one more mask of the list; a
// line without one adds nothing.
void AddMasks(const ConfigLine& line, std::vector<std::string>& masks) {
  for (std::uint32_t n = 2;; ++n) {
    const std::string_view mask = NthWord(line.text, n);
    if (mask.empty()) return;
    masks.emplace_back(mask);
  }
}

// DATEFORMAT: the line from the first character of its second word to its last character
// other than blank or tab, so that a pattern may hold blanks; a line without a value keeps
// the format.
void ReadDateFormat(const ConfigLine& line, Settings& settings) {
  const std::string_view value = NthWord(line.text, 2);
  if (value.empty()) return;
  const std::string_view rest = line.text.substr(value.data() - line.text.data());
  std::size_t end = rest.size();
  while (IsWordSeparator(rest[end - 1])) --end;
  settings.dateFormat = std::string(rest.substr(0, end));
}

// Each keyword with what its line does to the settings. The reader knows exactly these.
struct KeywordRule {
  std::string_view keyword;
  void (*apply)(const ConfigLine& line, Settings& settings, Platform& console);
};

constexpr std::array kKeywordRules = {
    KeywordRule{"SRCFILENAME",
                [](const ConfigLine& l, Settings& s, Platform&) { s.sourceFileName = l.Word(); }},
    KeywordRule{"OUTFILENAME",
                [](const ConfigLine& l, Settings& s, Platform&) { s.outputFileName = l.Word(); }},
    KeywordRule{"TPLFILENAME",
                [](const ConfigLine& l, Settings& s, Platform&) { s.templateFileName = l.Word(); }},
    KeywordRule{"HEADER",
                [](const ConfigLine& l, Settings& s, Platform&) { s.headerFileName = l.Word(); }},
    KeywordRule{"FOOTER",
                [](const ConfigLine& l, Settings& s, Platform&) { s.footerFileName = l.Word(); }},
    KeywordRule{"SORTAREASBY", ReadSortMethod},
    KeywordRule{"CREATEFLAGIFNEW", [](const ConfigLine& l, Settings& s,
                                      Platform&) { s.completionFlagName = l.Word(); }},
    KeywordRule{"SHOWNEWAREA",
                [](const ConfigLine& l, Settings& s, Platform&) { s.showNewArea = l.Switch(); }},
    KeywordRule{"BADAREANAME", [](const ConfigLine& l, Settings& s,
                                  Platform&) { s.badAreaName = l.RestOfLine(); }},
    KeywordRule{"SEPARATOR",
                [](const ConfigLine& l, Settings& s, Platform&) { ReadSeparator(l, s); }},
    KeywordRule{"FILENAMEREGISTER", ReadRegisterMethod},
    KeywordRule{"WRITEEMPTYANNOUNCES", [](const ConfigLine& l, Settings& s,
                                          Platform&) { s.writeEmptyAnnounces = l.Switch(); }},
    KeywordRule{"ANNOUNCEAREAS",
                [](const ConfigLine& l, Settings& s, Platform&) { AddMasks(l, s.announceAreas); }},
    KeywordRule{"SKIPAREAS",
                [](const ConfigLine& l, Settings& s, Platform&) { AddMasks(l, s.skipAreas); }},
    KeywordRule{"DATEFORMAT",
                [](const ConfigLine& l, Settings& s, Platform&) { ReadDateFormat(l, s); }},
    KeywordRule{"HEADERCODES",
                [](const ConfigLine& l, Settings& s, Platform&) { s.headerCodes = l.Switch(); }},
};

const KeywordRule* FindKeywordRule(std::string_view keyword) {
  const auto rule = std::find_if(kKeywordRules.begin(), kKeywordRules.end(),
                                 [&](const KeywordRule& r) { return r.keyword == keyword; });
  return rule == kKeywordRules.end() ? nullptr : &*rule;
}

}  // namespace

Settings ReadConfiguration(TextReader& file, Platform& console) {
  Settings settings;
  // Every line counts, comments and empty lines too, so the number is the line's own.
  std::uint32_t lineNumber = 0;
  std::string text;
  while (file.ReadLine(text, kShortStringMax)) {
    ++lineNumber;
    // Only a ";" in the very first column makes a comment.
    if (text.empty() || text.front() == ';') continue;
    const KeywordRule* rule = FindKeywordRule(UpperCaseText(NthWord(text, 1)));
    if (rule != nullptr) {
      rule->apply(ConfigLine{text}, settings, console);
    } else {
      console.WriteConsoleLine("? Unknown keyword on string " + DecimalText(lineNumber));
    }
  }
  return settings;
}

std::vector<std::string_view> ConfigurationKeywords() {
  std::vector<std::string_view> keywords;
  for (const KeywordRule& rule : kKeywordRules) keywords.push_back(rule.keyword);
  return keywords;
}

}  // namespace kestrune
