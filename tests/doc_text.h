// Readers for the project's documents, as the docs tests take them apart: Markdown sections,
// tables, fenced blocks, paragraphs and links, and the sections, tagged paragraphs and plain
// text of manual pages in troff.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::testing {

// The file `path` of the source tree (relative to its root), whole; empty when it is missing.
std::string ReadSourceFile(const std::string& path);

std::vector<std::string> SplitLines(std::string_view text);

// Runs of blanks, tabs and line ends made one blank each, none at either end.
std::string CollapseSpace(std::string_view text);

// Markdown.

// The text from the heading line `heading` ("## Exit status") to the next heading of the
// same or a higher level; empty when there is no such heading.
std::string MarkdownSection(const std::string& document, const std::string& heading);

// The cells of a table row "| a | b |", trimmed.
std::vector<std::string> TableCells(const std::string& row);

// The tables of `text`, each as its rows of cells, the header row and the rule left out.
using Table = std::vector<std::vector<std::string>>;
std::vector<Table> Tables(const std::string& text);

// The text between the first and the last backtick of a cell; empty when there is none.
std::string CodeSpan(const std::string& cell);
// Every code span of a cell ("`@s`, `@S`" gives "@s" and "@S").
std::vector<std::string> CodeSpans(const std::string& cell);

// The fenced block (``` lines) that begins at or after `from`, without its fences, with a
// "\n" behind each of its lines; `end` is set behind its closing fence. Empty when none.
std::string FencedBlock(const std::string& document, std::size_t from, std::size_t& end);

// The paragraphs of a Markdown document (blocks between empty lines), space collapsed.
std::vector<std::string> MarkdownParagraphs(const std::string& document);

// The targets of the document's links "[text](target)".
std::vector<std::string> LinkTargets(const std::string& document);

// The anchors that the headings of a document get ("## Exit status" gives "exit-status").
std::vector<std::string> HeadingAnchors(const std::string& document);

// Manual pages.

// A line of troff as the reader sees it: the words of a font macro (.B, .BI, .RB, ...)
// joined as the macro joins them, font escapes left out, "\-" as "-", "\(dq" as a quote;
// other requests give nothing.
std::string PlainTroff(std::string_view line);

// The lines from ".SH NAME" (or ".SS NAME") to the next heading of the same or a higher
// level; empty when there is none.
std::string ManSection(const std::string& page, const std::string& name);
std::string ManSubsection(const std::string& section, const std::string& name);

// A tagged paragraph: its tags (the line after ".TP", and after each ".TQ" that follows) and
// its text up to the next paragraph, both as plain text.
struct ManItem {
  std::vector<std::string> tags;
  std::string text;
};
std::vector<ManItem> ManItems(const std::string& section);

// The paragraphs of a page as plain text, space collapsed.
std::vector<std::string> ManParagraphs(const std::string& page);

}  // namespace kestrune::testing
