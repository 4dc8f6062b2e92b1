// The template check scans a line with the writer's own scanner and code tables
// (template_codes.h: an "@" and the next character make a pair, a list runs to the next ")"),
// finds a code's options with the writer's own ScanFieldOptions, and judges each pair.

#include "writer/template_check.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "writer/field_format.h"
#include "writer/template_codes.h"

namespace kestrune {
namespace {

// Where a pair stands: the body's list pattern is a section of its own.
enum class Scope { kBody, kList, kFooter };

std::span<const TemplateCode> CodesOf(Scope scope) {
  switch (scope) {
    case Scope::kBody:
      return kBodyCodes;
    case Scope::kList:
      return kListCodes;
    case Scope::kFooter:
      return kFooterCodes;
  }
  return {};
}

const TemplateCode* FindCode(Scope scope, char letter) {
  return CodeOfLetter(CodesOf(scope), letter);
}

std::string_view WhereIn(Scope scope) {
  switch (scope) {
    case Scope::kBody:
      return "in the body template";
    case Scope::kList:
      return "inside a list";
    case Scope::kFooter:
      return "in the footer";
  }
  return "";
}

// What a pair that is no code of its scope writes.
std::string NoCodeWrites(Scope scope, char letter) {
  return scope == Scope::kBody ? "writes " + QuotedText(std::string(1, letter)) : "writes nothing";
}

// A pair that is no code here: say which section it belongs to, if any.
std::string NoCodeText(Scope scope, char letter) {
  const std::string pair = std::string("@") + letter;
  const std::string writes = NoCodeWrites(scope, letter);
  const TemplateCode* bodyCode = FindCode(Scope::kBody, letter);
  if (scope == Scope::kList && bodyCode != nullptr && bodyCode->value == CodeValue::kList) {
    return QuotedText(pair) + " inside a list " + writes + ": lists do not nest";
  }
  const std::string_view where = WhereIn(scope);
  const struct {
    Scope scope;
    std::string_view name;
  } others[] = {
      {Scope::kList, "list code"}, {Scope::kBody, "body code"}, {Scope::kFooter, "footer code"}};
  for (const auto& other : others) {
    if (other.scope == scope || FindCode(other.scope, letter) == nullptr) continue;
    if (scope == Scope::kBody && other.scope == Scope::kList) {
      return QuotedText(pair) + " is a list code: outside a list it " + writes;
    }
    return QuotedText(pair) + " is a " + std::string(other.name) + ": " + std::string(where) +
           " it " + writes;
  }
  return QuotedText(pair) + " is no code: " + std::string(where) + " it " + writes;
}

// True when a width's digits give more than kShortStringMax, which a width cannot hold.
bool WidthBeyondLimit(std::string_view digits) {
  std::size_t value = 0;
  for (const char digit : digits) {
    value = value * 10 + static_cast<std::size_t>(digit - '0');
    if (value > kShortStringMax) return true;
  }
  return false;
}

// The letter that asks for the default alignment or number style, in either case.
bool IsDefaultLetter(char letter) { return UpperCaseLetter(letter) == kDefaultOptionLetter; }

bool ActsOnAlignment(CodeOptions options) {
  return options == CodeOptions::kWidthAlignment || options == CodeOptions::kField;
}

// A code as a line writes it: text[at] is its "@", text[end] the last character it takes.
struct CodeInLine {
  const TemplateCode& code;
  std::string_view text;
  std::size_t at = 0;
  std::size_t end = 0;

  std::string Written() const { return QuotedText(text.substr(at, end - at + 1)); }
  std::string Name() const { return QuotedText(code.text); }
};

// Digits right behind the letter of a code that takes options: without a comma they are text.
void CheckCommaBeforeDigits(const CodeInLine& code, std::vector<std::string>& problems) {
  const std::string_view text = code.text;
  const std::size_t letter = code.at + 1;
  if (letter + 1 >= text.size() || !IsDigit(text[letter + 1])) return;
  std::size_t digits = letter + 1;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  const std::string_view number = text.substr(letter + 1, digits - letter - 1);
  problems.push_back(QuotedText(text.substr(code.at, digits - code.at)) +
                     ": options need a comma (" +
                     QuotedText(std::string(code.code.text) + "," + std::string(number)) + "); " +
                     QuotedText(number) + " is written as text");
}

// One comma and nothing the options take behind it: the comma is consumed, and an alignment
// letter right behind it is written as text.
void CheckLoneComma(const CodeInLine& code, std::vector<std::string>& problems) {
  const char next = code.end + 1 < code.text.size() ? code.text[code.end + 1] : '\0';
  if (ActsOnAlignment(code.code.options) && AlignmentNamed(next)) {
    problems.push_back(code.Written() + ": the alignment needs two commas (" +
                       QuotedText(std::string(code.code.text) + ",," + next) + "); " +
                       QuotedText(std::string(1, next)) + " is written as text");
  } else {
    problems.push_back(code.Written() + ": the comma belongs to " + code.Name() +
                       " and is not written");
  }
}

void CheckWidth(const CodeInLine& code, std::string_view width,
                std::vector<std::string>& problems) {
  if (!WidthBeyondLimit(width)) return;
  const std::string_view what = code.code.value == CodeValue::kDescription ? "a description width"
                                : code.code.value == CodeValue::kLineEnds  ? "a count"
                                                                           : "a field width";
  // What the writer makes of it: the digits read as the writer reads them.
  problems.push_back(code.Written() + ": " + std::string(what) + " goes up to " +
                     std::to_string(kShortStringMax) + "; " + std::string(width) + " acts as " +
                     std::to_string(WidthValue(width)));
}

void CheckAlignment(const CodeInLine& code, char value, std::vector<std::string>& problems) {
  const std::string shown = QuotedText(std::string(1, value));
  if (!ActsOnAlignment(code.code.options)) {
    problems.push_back(code.Written() + ": " + code.Name() + " takes only a width; the alignment " +
                       shown + " is ignored");
  } else if (!AlignmentNamed(value) && !IsDefaultLetter(value)) {
    problems.push_back(code.Written() + ": the alignment " + shown +
                       " is neither R nor C; the field is aligned left");
  }
}

void CheckNumberStyle(const CodeInLine& code, char value, std::vector<std::string>& problems) {
  const std::string shown = QuotedText(std::string(1, value));
  if (code.code.options != CodeOptions::kField) {
    problems.push_back(code.Written() + ": " + code.Name() + " takes no number style; " + shown +
                       " is ignored");
  } else if (!NumberStyleNamed(value) && !IsDefaultLetter(value)) {
    problems.push_back(code.Written() + ": the number style " + shown +
                       " is neither S nor K; the number is written in plain decimal");
  }
}

// Judges the options of a code that takes them, as ScanFieldOptions found them.
void CheckOptions(const CodeInLine& code, const FieldOptionsText& options,
                  std::vector<std::string>& problems) {
  if (!options.opened) {
    CheckCommaBeforeDigits(code, problems);
    return;
  }
  if (options.width.empty() && !options.secondComma) CheckLoneComma(code, problems);
  CheckWidth(code, options.width, problems);
  if (options.alignment) CheckAlignment(code, *options.alignment, problems);
  if (options.numberStyle) CheckNumberStyle(code, *options.numberStyle, problems);
}

// What follows a code that takes no options and looks like options to it: a comma with a
// digit or another comma behind it.
void CheckNoOptions(const TemplateCode& code, std::string_view text, std::size_t letter,
                    std::vector<std::string>& problems) {
  const std::size_t comma = letter + 1;
  if (comma + 1 >= text.size() || text[comma] != ',') return;
  if (!IsDigit(text[comma + 1]) && text[comma + 1] != ',') return;
  std::size_t end = comma;
  while (end < text.size() && (IsDigit(text[end]) || text[end] == ',')) ++end;
  problems.push_back(QuotedText(code.text) + " takes no options: " +
                     QuotedText(text.substr(comma, end - comma)) + " is written as text");
}

void CheckText(Scope scope, std::string_view text, std::vector<std::string>& problems);

// The list that "@l" at text[letter] opens, its pattern found as the writer finds it.
// Returns the position of the ")" that ends it (the text's end when there is none).
std::size_t CheckList(std::string_view text, std::size_t letter,
                      std::vector<std::string>& problems) {
  if (letter + 1 < text.size() && text[letter + 1] != '(') {
    problems.push_back(QuotedText(text.substr(letter - 1, 3)) +
                       " opens a list all the same, after " +
                       QuotedText(text.substr(letter + 1, 1)) + ": write \"@l(\"");
  }
  const ListPattern list = FindListPattern(text, letter);
  if (list.close == text.size()) {
    problems.push_back("The list of \"@l(\" has no \")\": it runs to the end of the line");
  }
  const std::string_view pattern = list.pattern;
  if (pattern.size() > 1 && pattern[0] == ',' && (IsDigit(pattern[1]) || pattern[1] == ',')) {
    std::size_t end = 0;
    while (end < pattern.size() && (IsDigit(pattern[end]) || pattern[end] == ',')) ++end;
    problems.push_back("\"@l(\" takes no options: " + QuotedText(pattern.substr(0, end)) +
                       " is text of the list pattern");
  }
  CheckText(Scope::kList, pattern, problems);
  return list.close;
}

// The problems of each pair of a text of `scope`, met as ScanTemplateText meets them.
struct TextCheck {
  Scope scope;
  std::vector<std::string>& problems;

  void Plain(std::string_view) {}
  void NoCode(char letter) { problems.push_back(NoCodeText(scope, letter)); }
  void LoneAt() {
    problems.push_back(std::string("\"@\" at the end of ") +
                       (scope == Scope::kList ? "the list pattern" : "the line") +
                       " writes nothing");
  }

  void Code(const TemplateCode& code, std::string_view text, std::size_t& pos) {
    if (code.value == CodeValue::kList) {
      pos = CheckList(text, pos, problems);
    } else if (code.options == CodeOptions::kNone) {
      CheckNoOptions(code, text, pos, problems);
    } else {
      const std::size_t at = pos - 1;
      const FieldOptionsText options = ScanFieldOptions(text, pos);
      CheckOptions({code, text, at, pos}, options, problems);
    }
  }
};

void CheckText(Scope scope, std::string_view text, std::vector<std::string>& problems) {
  TextCheck check{scope, problems};
  ScanTemplateText(text, CodesOf(scope), check);
}

// The footer codes of a line, as a rendered header's line would meet them.
struct FooterCodeList {
  std::vector<std::string_view> codes;

  void Plain(std::string_view) {}
  void NoCode(char) {}
  void LoneAt() {}
  void Code(const TemplateCode& code, std::string_view text, std::size_t& pos) {
    codes.push_back(code.text);
    if (code.options != CodeOptions::kNone) ScanFieldOptions(text, pos);
  }
};

}  // namespace

std::vector<std::string> CheckTemplateLine(TemplateSection section, std::string_view line) {
  std::vector<std::string> problems;
  CheckText(section == TemplateSection::kBody ? Scope::kBody : Scope::kFooter, line, problems);
  return problems;
}

std::vector<std::string_view> FooterCodesInCopiedLine(std::string_view line) {
  FooterCodeList list;
  ScanTemplateText(line, kFooterCodes, list);
  return list.codes;
}

}  // namespace kestrune
