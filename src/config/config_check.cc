// The configuration check reads every line through the reader's own ReadConfigurationLine,
// so that it judges exactly what a run would make of the line, and adds what a run passes
// over in silence: values that read as something else than they seem, keywords given twice.

#include "config/config_check.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/numbers.h"
#include "common/text.h"
#include "config/config_reader.h"
#include "query/area_selection.h"
#include "writer/date_format.h"

namespace kestrune {
namespace {

// Why a line that the reader does not understand is none of its keywords.
std::string UnknownKeywordText(std::string_view line) {
  const std::string_view word = NthWord(line, 1);
  if (word.empty()) return "A line of blanks is no comment and no setting";
  if (word.front() == ';') return "A \";\" after blanks or tabs makes no comment";
  const std::size_t equals = word.find('=');
  if (equals != std::string_view::npos && equals > 0) {
    Settings scratch;
    const std::string keyword(word.substr(0, equals));
    if (ReadConfigurationLine(keyword, scratch).kind == ConfigurationLine::Kind::kSetting) {
      return "Unknown keyword " + QuotedText(word) +
             ": write the value after a blank, not after \"=\"";
    }
  }
  return "Unknown keyword " + QuotedText(word);
}

// The masks of an ANNOUNCEAREAS or SKIPAREAS line that are not well formed; empty when all
// are. A line without any mask selects nothing.
std::string MasksText(const std::string& keyword, std::string_view text) {
  if (NthWord(text, 2).empty()) return keyword + " without a mask adds none";
  for (std::uint32_t n = 2;; ++n) {
    const std::string_view mask = NthWord(text, n);
    if (mask.empty()) return "";
    if (!IsWellFormedMask(mask))
      return keyword + " mask " + QuotedText(mask) + " is not well formed";
  }
}

// What a run would make of a value that reads as something else than it seems; empty when
// the value is what it seems.
std::string ValueText(const ConfigurationLine& line, std::string_view text,
                      const Settings& settings) {
  const std::string_view value = NthWord(text, 2);
  const std::string keyword(line.keyword);
  switch (line.form) {
    case ValueForm::kFileName:
      return value.empty() ? keyword + " names no file" : "";
    case ValueForm::kSwitch: {
      const std::string upper = UpperCaseText(value);
      if (upper == "YES" || upper == "NO") return "";
      if (value.empty()) return keyword + " without a value is off";
      return keyword + " " + QuotedText(value) + " is neither YES nor NO: it is off";
    }
    case ValueForm::kCharacter:
      if (value.empty()) return keyword + " without a value leaves the separator as it is";
      if (value.size() > 1) {
        return keyword + " " + QuotedText(value) + ": only its first character " +
               QuotedText(value.substr(0, 1)) + " counts";
      }
      return "";
    case ValueForm::kMasks:
      return MasksText(keyword, text);
    case ValueForm::kDateFormat:
      if (value.empty()) return keyword + " without a value leaves the date format as it is";
      return IsValidDateFormat(settings.dateFormat)
                 ? ""
                 : keyword + " " + QuotedText(settings.dateFormat) +
                       " is no date format: a \"%\" that starts no conversion is written as it "
                       "stands";
    case ValueForm::kOptionalFileName:
    case ValueForm::kRestOfLine:
    case ValueForm::kSortMethod:
    case ValueForm::kRegisterMethod:
      break;  // the reader itself reports an unknown method
  }
  return "";
}

// A second line of a keyword: the reader takes the last one (a "-" of SORTAREASBY stays).
std::string RepeatedText(std::string_view keyword, std::uint32_t earlierLine) {
  std::string text = std::string(keyword) + " is set again (also on line " +
                     DecimalText(earlierLine) + "): the last line wins";
  if (keyword == "SORTAREASBY") text += ", and a \"-\" on any of them stays in effect";
  return text;
}

// The reader's own console line about a value, without its " ? " in front.
std::string WarningText(const std::string& warning) {
  const std::string_view prefix = " ? ";
  return warning.starts_with(prefix) ? warning.substr(prefix.size()) : warning;
}

}  // namespace

ConfigurationCheck CheckConfiguration(const std::string& fileName,
                                      const std::vector<std::string>& lines) {
  ConfigurationCheck check;
  const auto report = [&](std::uint32_t line, std::string problem) {
    check.findings.push_back(Finding{fileName, line, std::move(problem)});
  };
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const auto lineNumber = static_cast<std::uint32_t>(index + 1);
    const std::string& lineText = lines[index];
    const ConfigurationLine line = ReadConfigurationLine(lineText, check.settings);
    if (line.kind == ConfigurationLine::Kind::kUnknownKeyword) {
      report(lineNumber, UnknownKeywordText(lineText));
      continue;
    }
    if (line.kind != ConfigurationLine::Kind::kSetting) continue;
    if (!line.warning.empty()) report(lineNumber, WarningText(line.warning));
    if (std::string value = ValueText(line, lineText, check.settings); !value.empty()) {
      report(lineNumber, std::move(value));
    }
    // Masks add up over as many lines as needed.
    if (line.form == ValueForm::kMasks) continue;
    const auto [earlier, first] = check.keywordLines.try_emplace(line.keyword, lineNumber);
    if (!first) {
      report(lineNumber, RepeatedText(line.keyword, earlier->second));
      earlier->second = lineNumber;
    }
  }
  return check;
}

}  // namespace kestrune
