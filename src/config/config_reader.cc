// Reading the configuration file: every recognised keyword line overwrites one setting, in
// file order, so that the last line of a keyword wins (the area lists, to which every line
// adds, excepted). Nothing here ends the run.

#include "config/config_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

std::string UnknownMethodText(std::string_view value, std::string_view keyword) {
  return "Unknown method " + std::string(value) + " on keyword \"" + std::string(keyword) + "\"";
}

constexpr std::array<std::pair<std::string_view, SortMethod>, 3> kSortMethods = {{
    {"NAME", SortMethod::kName},
    {"SIZE", SortMethod::kSize},
    {"FILES", SortMethod::kFiles},
}};
constexpr std::array<std::pair<std::string_view, FileNameRegister>, 3> kRegisterMethods = {{
    {"UP", FileNameRegister::kUp},
    {"DOWN", FileNameRegister::kDown},
    {"MIXED", FileNameRegister::kMixed},
}};

// The method of `methods` named `value` in any letter case, stored into `setting`; false,
// with the setting kept, for a value that names none.
template <typename Method, std::size_t N>
bool StoreMethod(const std::array<std::pair<std::string_view, Method>, N>& methods,
                 std::string_view value, Method& setting) {
  const std::string upper = UpperCaseText(value);
  for (const auto& [name, method] : methods) {
    if (name != upper) continue;
    setting = method;
    return true;
  }
  return false;
}

// SORTAREASBY: a leading "-" turns the reverse mark on for good, even when the method that
// follows is unknown; an unknown method keeps the setting.
std::string ReadSortMethod(const ConfigLine& line, Settings& settings) {
  std::string value = line.Word();
  if (!value.empty() && value.front() == '-') {
    settings.sortReversed = true;
    value.erase(0, 1);
  }
  if (StoreMethod(kSortMethods, value, settings.sortMethod)) return "";
  return UnknownMethodText(value, "SortAreasBy");
}

// FILENAMEREGISTER: an unknown method keeps the setting; a "-" means nothing here.
std::string ReadRegisterMethod(const ConfigLine& line, Settings& settings) {
  const std::string value = line.Word();
  if (StoreMethod(kRegisterMethods, value, settings.fileNameRegister)) return "";
  return UnknownMethodText(value, "FileNameRegister");
}

// SEPARATOR: the first character of the value; a line without a value keeps the separator.
std::string ReadSeparator(const ConfigLine& line, Settings& settings) {
  const std::string_view value = NthWord(line.text, 2);
  if (!value.empty()) settings.separator = value.front();
  return "";
}

// ANNOUNCEAREAS, SKIPAREAS: every word behind the keyword is one more mask of the list; a
// line without one adds nothing.
template <std::vector<std::string> Settings::*masks>
std::string AddMasks(const ConfigLine& line, Settings& settings) {
  for (std::uint32_t n = 2;; ++n) {
    const std::string_view mask = NthWord(line.text, n);
    if (mask.empty()) return "";
    (settings.*masks).emplace_back(mask);
  }
}

// DATEFORMAT: the line from the first character of its second word to its last character
// other than blank or tab, so that a pattern may hold blanks; a line without a value keeps
// the format.
std::string ReadDateFormat(const ConfigLine& line, Settings& settings) {
  const std::string_view value = NthWord(line.text, 2);
  if (value.empty()) return "";
  const std::string_view rest = line.text.substr(value.data() - line.text.data());
  std::size_t end = rest.size();
  while (IsWordSeparator(rest[end - 1])) --end;
  settings.dateFormat = std::string(rest.substr(0, end));
  return "";
}

// A rule that stores the line's second word into a setting: a file name, a character set.
template <std::string Settings::*field>
std::string StoreWord(const ConfigLine& line, Settings& settings) {
  settings.*field = line.Word();
  return "";
}

// Each keyword with the form of its value and what its line does to the settings; the
// result is a console line about the value, or empty. The reader knows exactly these.
struct KeywordRule {
  std::string_view keyword;
  ValueForm form;
  std::string (*apply)(const ConfigLine& line, Settings& settings);
  // The setting of a file-name keyword, which `apply` stores the name into; null for others.
  std::string Settings::*fileName = nullptr;
};

// The rule of a file-name keyword: the line's second word into `field`.
template <std::string Settings::*field>
constexpr KeywordRule FileNameRule(std::string_view keyword, ValueForm form) {
  return {keyword, form, StoreWord<field>, field};
}

// A rule that stores the line's switch value into a setting.
template <bool Settings::*field>
std::string StoreSwitch(const ConfigLine& line, Settings& settings) {
  settings.*field = line.Switch();
  return "";
}

std::string StoreRestOfLine(const ConfigLine& line, Settings& settings) {
  settings.badAreaName = line.RestOfLine();
  return "";
}

constexpr std::array kKeywordRules = {
    FileNameRule<&Settings::sourceFileName>("SRCFILENAME", ValueForm::kFileName),
    FileNameRule<&Settings::outputFileName>("OUTFILENAME", ValueForm::kFileName),
    FileNameRule<&Settings::templateFileName>("TPLFILENAME", ValueForm::kFileName),
    FileNameRule<&Settings::headerFileName>("HEADER", ValueForm::kOptionalFileName),
    FileNameRule<&Settings::footerFileName>("FOOTER", ValueForm::kOptionalFileName),
    KeywordRule{"SORTAREASBY", ValueForm::kSortMethod, ReadSortMethod},
    FileNameRule<&Settings::completionFlagName>("CREATEFLAGIFNEW", ValueForm::kOptionalFileName),
    KeywordRule{"SHOWNEWAREA", ValueForm::kSwitch, StoreSwitch<&Settings::showNewArea>},
    KeywordRule{"BADAREANAME", ValueForm::kRestOfLine, StoreRestOfLine},
    KeywordRule{"SEPARATOR", ValueForm::kCharacter, ReadSeparator},
    KeywordRule{"FILENAMEREGISTER", ValueForm::kRegisterMethod, ReadRegisterMethod},
    KeywordRule{"WRITEEMPTYANNOUNCES", ValueForm::kSwitch,
                StoreSwitch<&Settings::writeEmptyAnnounces>},
    KeywordRule{"ANNOUNCEAREAS", ValueForm::kMasks, AddMasks<&Settings::announceAreas>},
    KeywordRule{"SKIPAREAS", ValueForm::kMasks, AddMasks<&Settings::skipAreas>},
    KeywordRule{"DATEFORMAT", ValueForm::kDateFormat, ReadDateFormat},
    KeywordRule{"HEADERCODES", ValueForm::kSwitch, StoreSwitch<&Settings::headerCodes>},
    KeywordRule{"WORDWRAP", ValueForm::kSwitch, StoreSwitch<&Settings::wordWrap>},
    FileNameRule<&Settings::logFileName>("LOGFILE", ValueForm::kOptionalFileName),
    KeywordRule{"CHARSET", ValueForm::kCharacterSet, StoreWord<&Settings::queryCharset>},
    KeywordRule{"ANNOUNCECHARSET", ValueForm::kCharacterSet, StoreWord<&Settings::announceCharset>},
};

const KeywordRule* FindKeywordRule(std::string_view keyword) {
  const auto rule = std::find_if(kKeywordRules.begin(), kKeywordRules.end(),
                                 [&](const KeywordRule& r) { return r.keyword == keyword; });
  return rule == kKeywordRules.end() ? nullptr : &*rule;
}

}  // namespace

ConfigurationLine ReadConfigurationLine(std::string_view text, Settings& settings) {
  ConfigurationLine result;
  // Only a ";" in the very first column makes a comment.
  if (text.empty() || text.front() == ';') return result;
  const KeywordRule* rule = FindKeywordRule(UpperCaseText(NthWord(text, 1)));
  if (rule == nullptr) {
    result.kind = ConfigurationLine::Kind::kUnknownKeyword;
    return result;
  }
  result.kind = ConfigurationLine::Kind::kSetting;
  result.keyword = rule->keyword;
  result.form = rule->form;
  result.warning = rule->apply(ConfigLine{text}, settings);
  return result;
}

ConfigurationRead ReadConfiguration(TextReader& file) {
  ConfigurationRead read;
  // Every line counts, comments and empty lines too, so the number is the line's own.
  std::uint32_t lineNumber = 0;
  std::string text;
  try {
    while (file.ReadLine(text, kShortStringMax)) {
      ++lineNumber;
      const ConfigurationLine line = ReadConfigurationLine(text, read.settings);
      if (line.kind == ConfigurationLine::Kind::kUnknownKeyword) {
        read.warnings.push_back("? Unknown keyword on string " + DecimalText(lineNumber));
      } else if (!line.warning.empty()) {
        read.warnings.push_back(" ? " + line.warning);
      }
    }
  } catch (const IoErrorStop& stop) {
    read.stop = stop;
  }
  return read;
}

std::vector<std::string_view> MethodNames(ValueForm form) {
  std::vector<std::string_view> names;
  if (form == ValueForm::kSortMethod) {
    for (const auto& method : kSortMethods) names.push_back(method.first);
  } else if (form == ValueForm::kRegisterMethod) {
    for (const auto& method : kRegisterMethods) names.push_back(method.first);
  }
  return names;
}

std::string_view FileNameKeyword(std::string Settings::*field) {
  const auto rule = std::find_if(kKeywordRules.begin(), kKeywordRules.end(),
                                 [&](const KeywordRule& r) { return r.fileName == field; });
  return field == nullptr || rule == kKeywordRules.end() ? "" : rule->keyword;
}

std::vector<std::string_view> ConfigurationKeywords() {
  std::vector<std::string_view> keywords;
  for (const KeywordRule& rule : kKeywordRules) keywords.push_back(rule.keyword);
  return keywords;
}

}  // namespace kestrune
