// Readers for the Markdown documents and the troff manual pages of the source tree.

#include "doc_text.h"

#include <cctype>
#include <cstddef>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_dir.h"

namespace kestrune::testing {
namespace {

// A text shorter than the prefix compares unequal, because substr cuts the count down to what is
// there; an empty text is fine too.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The arguments of a macro line behind its name: words, or values in double quotes.
std::vector<std::string> MacroArguments(std::string_view rest) {
  // Blanks between arguments are skipped one at a time, while blanks inside quotes stay. `foo "a
  // b" c` gives three arguments: `foo`, `a b` and `c`.
  std::vector<std::string> arguments;
  std::size_t at = 0;
  while (at < rest.size()) {
    if (rest[at] == ' ') {
      ++at;
      continue;
    }
    if (rest[at] == '"') {
      // When no closing quote follows, `close` is npos and the huge count is cut down by substr,
      // so the argument runs to the end of the line and the loop stops.
      const std::size_t close = rest.find('"', at + 1);
      arguments.emplace_back(rest.substr(at + 1, close - at - 1));
      at = close == std::string_view::npos ? rest.size() : close + 1;
    } else {
      const std::size_t blank = rest.find(' ', at);
      arguments.emplace_back(rest.substr(at, blank - at));
      at = blank == std::string_view::npos ? rest.size() : blank;
    }
  }
  return arguments;
}

// Text with its troff escapes read: fonts left out, special characters written.
std::string Unescape(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A lone backslash at the end of the text is copied as it stands, so reading `next` below
    // never goes past the end.
    if (text[at] != '\\' || at + 1 == text.size()) {
      plain += text[at];
      continue;
    }
    const char next = text[++at];
    if (next == 'f') {
      // `at` is on the 'f' here and the loop adds one more step. Adding 1 passes the single letter
      // of `\fB`; adding 3 passes the `(CW` of `\f(CW`.
      at += at + 1 < text.size() && text[at + 1] == '(' ? 3 : 1;  // \fB or \f(CW
    } else if (next == '(') {
      const std::string_view name = text.substr(at + 1, 2);
      // Names other than these two add nothing to the result, but their two letters are still
      // skipped.
      plain += name == "dq" ? "\"" : name == "em" ? "--" : "";
      at += 2;
    } else if (next == '"') {
      break;  // a comment to the end of the line
    } else if (next == 'e' || next == '\\') {
      plain += '\\';
    } else if (next != '&') {
      plain += next;  // "\-", "\ " and the like
    }
  }
  return plain;
}

bool IsParagraphMacro(std::string_view line) {
  for (const char* macro : {".PP", ".LP", ".P", ".TP", ".IP", ".SH ", ".SS "}) {
    const std::string_view name = macro;
    // A bare name must be the whole line or be followed by a blank, so `.P` does not match `.PD`.
    // The last two names carry their own blank and so match only with an argument.
    if (StartsWith(line, name) &&
        (line.size() == name.size() || name.back() == ' ' || line[name.size()] == ' '))
      return true;
  }
  return false;
}

// The lines of `text` from the heading line `opening` to the next line that begins with one
// of `closings`.
std::string LinesBetween(const std::string& text, const std::string& opening,
                         const std::vector<std::string>& closings) {
  // The heading line itself is part of the result. It is tested only while `inside` is false, so
  // an opening such as `.SH NAME` does not end its own section through the closing `.SH `. Without
  // a closing line the result runs to the end of the text; without the opening line it is empty.
  std::string result;
  bool inside = false;
  for (const std::string& line : SplitLines(text)) {
    if (inside) {
      for (const std::string& closing : closings) {
        if (StartsWith(line, closing)) return result;
      }
      result += line + "\n";
    } else if (line == opening) {
      inside = true;
      result += line + "\n";
    }
  }
  return result;
}

}  // namespace

std::string ReadSourceFile(const std::string& path) {
  return ReadFile(std::string(KESTRUNE_SOURCE_DIR) + "/" + path);
}

// A final newline adds no empty line, but blank lines within the text are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string CollapseSpace(std::string_view text) {
  std::string result;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space) {
      // Leading space is dropped because `result` is still empty, and a run adds one blank at
      // most, so a single pop_back is enough at the end.
      result += c;
    } else if (!result.empty() && result.back() != ' ') {
      result += ' ';
    }
  }
  if (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

std::string MarkdownSection(const std::string& document, const std::string& heading) {
  // The added newline lets a heading on the very first line match the same pattern as later ones.
  const std::string text = "\n" + document;
  const std::size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  // The position of the first blank equals the number of hashes: 2 for `## Build`. The heading
  // must therefore be passed with its hashes.
  const std::size_t level = heading.find(' ');
  // This is the newline that ends the heading line, so a heading directly below it is found as
  // well.
  std::size_t end = start + heading.size() + 1;
  while ((end = text.find("\n#", end)) != std::string::npos) {
    // For level 2, `### Sub` counts 3 hashes and stays inside the section, while `## Next` or `#
    // Top` ends it. If the text ends in hashes, the npos arithmetic gives a huge count, which does
    // not end the section.
    const std::size_t hashes = text.find_first_not_of('#', end + 1) - end - 1;
    if (hashes <= level && text[end + 1 + hashes] == ' ') break;
    ++end;
  }
  return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> TableCells(const std::string& row) {
  std::vector<std::string> cells;
  // Starts behind the leading bar. A cell is taken only when a bar closes it, so `| a | b |` gives
  // "a" and "b" and nothing for the end of the row.
  std::size_t start = 1;
  for (std::size_t bar = row.find('|', start); bar != std::string::npos;
       bar = row.find('|', start)) {
    std::string cell = row.substr(start, bar - start);
    // For a blank cell this erases everything; the next line then gets npos + 1, which is 0, and
    // erases from the start of an empty string.
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
    start = bar + 1;
  }
  return cells;
}

std::vector<Table> Tables(const std::string& text) {
  std::vector<Table> tables;
  const std::vector<std::string> lines = SplitLines(text);
  for (std::size_t at = 0; at + 1 < lines.size(); ++at) {
    // A table needs a header row with a `|---` row right below it. Neither is stored, so the first
    // entry is the first body row.
    if (!StartsWith(lines[at], "|") || !StartsWith(lines[at + 1], "|---")) continue;
    Table& table = tables.emplace_back();
    // The loop stops on a line without a leading bar. The outer step then passes over that line,
    // which could not have been a header.
    for (at += 2; at < lines.size() && StartsWith(lines[at], "|"); ++at) {
      table.push_back(TableCells(lines[at]));
    }
  }
  return tables;
}

// Reaches from the first backquote to the last, so a cell with two spans yields both and the text
// between them; CodeSpans separates them. A single backquote gives an empty string.
std::string CodeSpan(const std::string& cell) {
  const std::size_t open = cell.find('`');
  const std::size_t close = cell.rfind('`');
  if (open == std::string::npos || close <= open) return "";
  return cell.substr(open + 1, close - open - 1);
}

std::vector<std::string> CodeSpans(const std::string& cell) {
  std::vector<std::string> spans;
  for (std::size_t open = cell.find('`'); open != std::string::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    spans.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return spans;
}

std::string FencedBlock(const std::string& document, std::size_t from, std::size_t& end) {
  // Stepping back one character takes in the newline before `from`, so a fence that starts exactly
  // at `from` is found.
  const std::size_t open = document.find("\n```\n", from == 0 ? 0 : from - 1);
  if (open == std::string::npos) return "";
  // The search begins at the newline that ends the opening fence, which lets an empty block match.
  const std::size_t close = document.find("\n```\n", open + 4);
  if (close == std::string::npos) return "";
  // The fence pattern is 5 characters long, so `end` lands behind the closing fence line and can
  // serve as the next `from`. It is left untouched when no block is found, which tells that case
  // from an empty block.
  end = close + 5;
  return document.substr(open + 5, close + 1 - (open + 5));
}

std::vector<std::string> MarkdownParagraphs(const std::string& document) {
  std::vector<std::string> paragraphs;
  std::string paragraph;
  for (const std::string& line : SplitLines(document)) {
    if (line.find_first_not_of(' ') == std::string::npos) {
      if (!paragraph.empty()) paragraphs.push_back(CollapseSpace(paragraph));
      paragraph.clear();
    } else {
      paragraph += line + "\n";
    }
  }
  // The last paragraph has no blank line behind it to store it.
  if (!paragraph.empty()) paragraphs.push_back(CollapseSpace(paragraph));
  return paragraphs;
}

std::vector<std::string> LinkTargets(const std::string& document) {
  std::vector<std::string> targets;
  // The iterator keeps a pointer to the regex, so it has to be a named object that outlives the
  // loop. Targets holding blanks or parentheses do not match.
  const std::regex link(R"(\]\(([^()\s]+)\))");
  for (auto match = std::sregex_iterator(document.begin(), document.end(), link);
       match != std::sregex_iterator(); ++match) {
    targets.push_back((*match)[1]);
  }
  return targets;
}

std::vector<std::string> HeadingAnchors(const std::string& document) {
  std::vector<std::string> anchors;
  bool fenced = false;
  for (const std::string& line : SplitLines(document)) {
    // Lines that start with a hash inside a fenced block are not headings.
    if (line == "```") fenced = !fenced;
    if (fenced || !StartsWith(line, "#")) continue;
    const std::size_t text = line.find_first_not_of('#');
    if (text == std::string::npos || line[text] != ' ') continue;
    std::string anchor;
    for (const char c : line.substr(text + 1)) {
      // std::isalnum and std::tolower are undefined for negative values, which a plain char may
      // hold for non-ASCII bytes.
      const unsigned char byte = static_cast<unsigned char>(c);
      // Other characters vanish but the blanks around them remain as hyphens: `## Build & Run`
      // becomes `build--run`.
      if (std::isalnum(byte) || c == '-' || c == '_') {
        anchor += static_cast<char>(std::tolower(byte));
      } else if (c == ' ') {
        anchor += '-';
      }
    }
    anchors.push_back(anchor);
  }
  return anchors;
}

std::string PlainTroff(std::string_view line) {
  if (!StartsWith(line, ".")) return Unescape(line);
  const std::size_t blank = line.find(' ');
  const std::string_view macro = line.substr(0, blank);
  const std::string_view rest = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  // Stays empty for the macros that alternate two fonts, whose arguments are set without a gap:
  // `.BR foo (1)` gives `foo(1)`, while `.B foo bar` gives `foo bar`.
  std::string joiner;
  if (macro == ".B" || macro == ".I" || macro == ".SM" || macro == ".SB") {
    joiner = " ";
  } else if (macro != ".BI" && macro != ".BR" && macro != ".IB" && macro != ".IR" &&
             macro != ".RB" && macro != ".RI") {
    return "";
  }
  std::string plain;
  for (const std::string& argument : MacroArguments(rest)) {
    if (!plain.empty()) plain += joiner;
    plain += Unescape(argument);
  }
  return plain;
}

std::string ManSection(const std::string& page, const std::string& name) {
  return LinesBetween(page, ".SH " + name, {".SH "});
}

std::string ManSubsection(const std::string& section, const std::string& name) {
  // `.SH ` is also a closing, so the last subsection ends properly even when a whole page is
  // passed in.
  return LinesBetween(section, ".SS " + name, {".SS ", ".SH "});
}

std::vector<ManItem> ManItems(const std::string& section) {
  std::vector<ManItem> items;
  const std::vector<std::string> lines = SplitLines(section);
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (lines[at] != ".TP" || at + 1 == lines.size()) continue;
    ManItem& item = items.emplace_back();
    item.tags.push_back(PlainTroff(lines[++at]));
    // Each `.TQ` adds the line below it as a further tag of the same item. `at` always rests on
    // the last line consumed.
    while (at + 2 < lines.size() && lines[at + 1] == ".TQ") {
      item.tags.push_back(PlainTroff(lines[at + 2]));
      at += 2;
    }
    std::string text;
    // Looks one line ahead and leaves the paragraph macro unread, so the outer loop lands on it
    // and a following `.TP` opens the next item.
    while (at + 1 < lines.size() && !IsParagraphMacro(lines[at + 1])) {
      text += PlainTroff(lines[++at]) + "\n";
    }
    item.text = CollapseSpace(text);
  }
  return items;
}

std::vector<std::string> ManParagraphs(const std::string& page) {
  std::vector<std::string> paragraphs;
  std::string paragraph;
  for (const std::string& line : SplitLines(page)) {
    if (IsParagraphMacro(line)) {
      if (!paragraph.empty()) paragraphs.push_back(CollapseSpace(paragraph));
      paragraph.clear();
    }
    // The macro line adds only a newline, as PlainTroff returns nothing for it; heading texts
    // therefore do not show up in the paragraphs.
    paragraph += PlainTroff(line) + "\n";
  }
  if (!paragraph.empty()) paragraphs.push_back(CollapseSpace(paragraph));
  return paragraphs;
}

}  // namespace kestrune::testing
