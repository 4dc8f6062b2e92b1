// The template check scans a line as the writer does (an "@" and the next character make a
// pair, a code's options are found by the writer's own ScanFieldOptions, a list runs to the
// next ")") and judges each pair against the code tables of template_codes.h.

#include "writer/template_check.h"

#include <algorithm>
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
  const std::span<const TemplateCode> codes = CodesOf(scope);
  const auto code = std::find_if(codes.begin(), codes.end(),
                                 [&](const TemplateCode& c) { return c.text[1] == letter; });
  return code == codes.end() ? nullptr : &*code;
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
  if (scope == Scope::kList && letter == 'l') {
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

// True when a width's digits give more than 255, which a width cannot hold.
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

// Judges the options of a code that takes them. `at` is the "@", `end` the last character
// the options took.
void CheckOptions(const TemplateCode& code, std::string_view line, std::size_t at, std::size_t end,
                  const FieldOptionsText& options, std::vector<std::string>& problems) {
  const std::string written = QuotedText(line.substr(at, end - at + 1));
  const std::string name = QuotedText(code.text);
  const std::size_t letter = at + 1;
  if (!options.opened) {
    if (letter + 1 < line.size() && IsDigit(line[letter + 1])) {
      std::size_t digits = letter + 1;
      while (digits < line.size() && IsDigit(line[digits])) ++digits;
      const std::string_view number = line.substr(letter + 1, digits - letter - 1);
      problems.push_back(QuotedText(line.substr(at, digits - at)) + ": options need a comma (" +
                         QuotedText(std::string(code.text) + "," + std::string(number)) + "); " +
                         QuotedText(number) + " is written as text");
    }
    return;
  }
  if (options.width.empty() && !options.secondComma) {
    const char next = end + 1 < line.size() ? line[end + 1] : '\0';
    if (ActsOnAlignment(code.options) && AlignmentNamed(next)) {
      problems.push_back(written + ": the alignment needs two commas (" +
                         QuotedText(std::string(code.text) + ",," + next) + "); " +
                         QuotedText(std::string(1, next)) + " is written as text");
    } else {
      problems.push_back(written + ": the comma belongs to " + name + " and is not written");
    }
  }
  if (WidthBeyondLimit(options.width)) {
    const std::string_view what = code.text == "@d"   ? "a description width"
                                  : code.text == "@n" ? "a count"
                                                      : "a field width";
    // What the writer makes of it: the digits read as the writer reads them.
    const unsigned actsAs = WidthValue(options.width);
    problems.push_back(written + ": " + std::string(what) + " goes up to " +
                       std::to_string(kShortStringMax) + "; " + std::string(options.width) +
                       " acts as " + std::to_string(actsAs));
  }
  if (options.alignment) {
    const char value = *options.alignment;
    const std::string shown = QuotedText(std::string(1, value));
    if (!ActsOnAlignment(code.options)) {
      problems.push_back(written + ": " + name + " takes only a width; the alignment " + shown +
                         " is ignored");
    } else if (!AlignmentNamed(value) && !IsDefaultLetter(value)) {
      problems.push_back(written + ": the alignment " + shown +
                         " is neither R nor C; the field is aligned left");
    }
  }
  if (options.numberStyle) {
    const char value = *options.numberStyle;
    const std::string shown = QuotedText(std::string(1, value));
    if (code.options != CodeOptions::kField) {
      problems.push_back(written + ": " + name + " takes no number style; " + shown +
                         " is ignored");
    } else if (!NumberStyleNamed(value) && !IsDefaultLetter(value)) {
      problems.push_back(written + ": the number style " + shown +
                         " is neither S nor K; the number is written in plain decimal");
    }
  }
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

// The list that "@l" at text[letter] opens: the pattern from the character after the one
// behind "l" up to the next ")". Returns the position of that ")" (the text's end when
// there is none).
std::size_t CheckList(std::string_view text, std::size_t letter,
                      std::vector<std::string>& problems) {
  const std::size_t patternStart = std::min(letter + 2, text.size());
  if (letter + 1 < text.size() && text[letter + 1] != '(') {
    problems.push_back(QuotedText(text.substr(letter - 1, 3)) +
                       " opens a list all the same, after " +
                       QuotedText(text.substr(letter + 1, 1)) + ": write \"@l(\"");
  }
  const std::size_t close = std::min(text.find(')', patternStart), text.size());
  if (close == text.size()) {
    problems.push_back("The list of \"@l(\" has no \")\": it runs to the end of the line");
  }
  const std::string_view pattern = text.substr(patternStart, close - patternStart);
  if (pattern.size() > 1 && pattern[0] == ',' && (IsDigit(pattern[1]) || pattern[1] == ',')) {
    std::size_t end = 0;
    while (end < pattern.size() && (IsDigit(pattern[end]) || pattern[end] == ',')) ++end;
    problems.push_back("\"@l(\" takes no options: " + QuotedText(pattern.substr(0, end)) +
                       " is text of the list pattern");
  }
  CheckText(Scope::kList, pattern, problems);
  return close;
}

void CheckText(Scope scope, std::string_view text, std::vector<std::string>& problems) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '@') continue;
    const std::size_t at = pos;
    if (++pos == text.size()) {
      problems.push_back(std::string("\"@\" at the end of ") +
                         (scope == Scope::kList ? "the list pattern" : "the line") +
                         " writes nothing");
      break;
    }
    const TemplateCode* code = FindCode(scope, text[pos]);
    if (code == nullptr) {
      problems.push_back(NoCodeText(scope, text[pos]));
    } else if (code->text == "@l(") {
      pos = CheckList(text, pos, problems);
    } else if (code->options == CodeOptions::kNone) {
      CheckNoOptions(*code, text, pos, problems);
    } else {
      const FieldOptionsText options = ScanFieldOptions(text, pos);
      CheckOptions(*code, text, at, pos, options, problems);
    }
  }
}

}  // namespace

std::vector<std::string> CheckTemplateLine(TemplateSection section, std::string_view line) {
  std::vector<std::string> problems;
  CheckText(section == TemplateSection::kBody ? Scope::kBody : Scope::kFooter, line, problems);
  return problems;
}

std::vector<std::string_view> FooterCodesInCopiedLine(std::string_view line) {
  std::vector<std::string_view> codes;
  for (std::size_t at = line.find('@'); at != std::string_view::npos && at + 1 < line.size();
       at = line.find('@', at + 1)) {
    const TemplateCode* code = FindCode(Scope::kFooter, line[at + 1]);
    if (code != nullptr) codes.push_back(code->text);
  }
  return codes;
}

}  // namespace kestrune
