// The configuration check reads every line through the reader's own ReadConfigurationLine,
// so that it judges exactly what a run would make of the line, and adds what a run passes
// over in silence: values that read as something else than they seem, keywords given twice.

#include "run/config_check.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/numbers.h"
#include "common/text.h"
#include "config/config_reader.h"
#include "query/area_selection.h"
#include "writer/date_format.h"
#include "writer/text_conversion.h"

namespace kestrune {
namespace {

// The number of single-character edits (insert, delete, replace, swap two neighbours) that
// turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replace});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The known keyword nearest to `word` in any letter case, when it is near enough to be a
// slip of the pen (at most two edits, and fewer than half of the keyword); empty otherwise.
std::string_view NearestKeyword(std::string_view word) {
  const std::string upper = UpperCaseText(word);
  std::string_view nearest;
  std::size_t best = 3;
  for (const std::string_view keyword : ConfigurationKeywords()) {
    const std::size_t distance = EditDistance(upper, keyword);
    if (distance < best && distance * 2 < keyword.size()) {
      best = distance;
      nearest = keyword;
    }
  }
  return nearest;
}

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
  const std::string_view nearest = NearestKeyword(word);
  if (!nearest.empty()) {
    return "Unknown keyword " + QuotedText(word) + ": did you mean " + std::string(nearest) + "?";
  }
  return "Unknown keyword " + QuotedText(word);
}

// "A, B and C".
std::string ListText(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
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

// Masks that hold a comma or a double quote: allowed, and matched as they stand, but mostly
// meant as a list or a quoted name. Empty when there is none.
std::string MaskPunctuationText(const std::string& keyword, std::string_view text) {
  for (std::uint32_t n = 2;; ++n) {
    const std::string_view mask = NthWord(text, n);
    if (mask.empty()) return "";
    if (mask.find_first_of(",\"") == std::string_view::npos) continue;
    return keyword + " mask " + QuotedText(mask) +
           " holds a comma or a double quote, which are matched as they stand: masks are "
           "separated by blanks and take no quotes";
  }
}

// A DATEFORMAT that holds conversions the program does not know, each named; empty for a
// sound one.
std::string DateFormatText(const std::string& keyword, const std::string& pattern) {
  const std::vector<std::string> unknown = UnknownDateConversions(pattern);
  if (unknown.empty()) return "";
  std::vector<std::string> quoted;
  for (const std::string& conversion : unknown) quoted.push_back(QuotedText(conversion));
  const std::vector<std::string_view> names(quoted.begin(), quoted.end());
  return keyword + " " + QuotedText(pattern) + ": " + ListText(names) +
         (unknown.size() == 1 ? " is no conversion of the C standard and is written as it stands"
                              : " are no conversions of the C standard and are written as they "
                                "stand");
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
    case ValueForm::kOptionalFileName:
      return value.empty() ? keyword + " names no file, so none is used" : "";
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
      return DateFormatText(keyword, settings.dateFormat);
    case ValueForm::kCharacterSet:
      if (value.empty())
        return keyword + " without a value names no character set, so none is used";
      return UnknownCharacterSetText(keyword, value);
    case ValueForm::kRestOfLine:
    case ValueForm::kSortMethod:
    case ValueForm::kRegisterMethod:
      break;  // the reader itself reports an unknown method
  }
  return "";
}

// A second line of a keyword: the reader takes the last one (a "-" of a sort method stays).
std::string RepeatedText(const ConfigurationLine& line, std::uint32_t earlierLine) {
  std::string text = std::string(line.keyword) + " is set again (also on line " +
                     DecimalText(earlierLine) + "): the last line wins";
  if (line.form == ValueForm::kSortMethod) text += ", and a \"-\" on any of them stays in effect";
  return text;
}

// What the reader warns of about a value, and for an unknown method the methods there are.
std::string WarningText(const ConfigurationLine& line) {
  std::string text = line.warning;
  const std::vector<std::string_view> methods = MethodNames(line.form);
  if (!methods.empty()) {
    text += ": the methods are " + ListText(methods);
    if (line.form == ValueForm::kSortMethod) text += ", each with an optional \"-\" in front";
  }
  return text;
}

// A value written as "KEYWORD =value" or "KEYWORD = value": the "=" becomes part of it.
std::string EqualsSignText(const ConfigurationLine& line, std::string_view text) {
  if (!NthWord(text, 2).starts_with('=')) return "";
  return std::string(line.keyword) + " " + QuotedText(NthWord(text, 2)) +
         ": the \"=\" is part of the value; write the value after a blank, without \"=\"";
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
    if (!line.warning.empty()) report(lineNumber, WarningText(line));
    if (std::string equals = EqualsSignText(line, lineText); !equals.empty()) {
      report(lineNumber, std::move(equals));
    } else if (std::string value = ValueText(line, lineText, check.settings); !value.empty()) {
      report(lineNumber, std::move(value));
    }
    if (line.form == ValueForm::kMasks) {
      for (std::uint32_t n = 2; !NthWord(lineText, n).empty(); ++n) {
        check.masks.push_back({line.keyword, std::string(NthWord(lineText, n)), lineNumber});
      }
      if (std::string punctuation = MaskPunctuationText(std::string(line.keyword), lineText);
          !punctuation.empty()) {
        check.findings.push_back(
            Finding{fileName, lineNumber, std::move(punctuation), FindingKind::kNote});
      }
    }
    // Masks add up over as many lines as needed.
    if (line.form == ValueForm::kMasks) continue;
    const auto [earlier, first] = check.keywordLines.try_emplace(line.keyword, lineNumber);
    if (!first) {
      report(lineNumber, RepeatedText(line, earlier->second));
      earlier->second = lineNumber;
    }
  }
  if (!check.settings.announceCharset.empty() && check.settings.queryCharset.empty()) {
    report(check.keywordLines["ANNOUNCECHARSET"], AnnounceCharsetWithoutCharsetText());
  }
  return check;
}

}  // namespace kestrune
