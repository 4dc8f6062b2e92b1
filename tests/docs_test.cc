// Checks the user guide (README.md) against the program: every configuration keyword, every
// template code and every command-line option that the program knows is described in the
// reference (the options in the manual page too), and the guide's examples, run as whole
// runs, give exactly what the guide says they give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_reader.h"
#include "run/command_line.h"
#include "run/run.h"
#include "scratch_dir.h"
#include "test_platform.h"
#include "writer/template_codes.h"

namespace kestrune {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

std::string ReadGuide() { return ReadFile(std::string(KESTRUNE_SOURCE_DIR) + "/README.md"); }

// The text from the heading line `heading` to the next heading of the same or a higher level.
std::string Section(const std::string& guide, const std::string& heading) {
  const std::size_t start = guide.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const std::string level = heading.substr(0, heading.find(' '));
  std::size_t end = start + heading.size() + 2;
  while ((end = guide.find("\n#", end)) != std::string::npos) {
    const std::size_t hashes = guide.find_first_not_of('#', end + 1) - end - 1;
    if (hashes <= level.size()) break;
    ++end;
  }
  return guide.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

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

// The fenced block that follows the marker line "<!-- marker -->", without its fences, one
// "\n" behind each line.
std::string BlockAfter(const std::string& guide, const std::string& marker) {
  const std::size_t at = guide.find("<!-- " + marker + " -->\n");
  if (at == std::string::npos) return "";
  const std::size_t open = guide.find("```\n", at);
  const std::size_t close = guide.find("\n```\n", open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return guide.substr(open + 4, close - open - 3);
}

// Every marker "<!-- kind NAME -->" of a kind, with the name it gives.
std::vector<std::string> MarkedNames(const std::string& guide, const std::string& kind) {
  std::vector<std::string> names;
  const std::string opening = "<!-- " + kind + " ";
  for (std::size_t at = guide.find(opening); at != std::string::npos;
       at = guide.find(opening, at + 1)) {
    const std::size_t from = at + opening.size();
    names.push_back(guide.substr(from, guide.find(" -->", from) - from));
  }
  return names;
}

// The guide's files are shown with plain line ends; Kestrune's text files end lines with CR LF.
std::string WithCrLf(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// The cells of a Markdown table row, trimmed.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::size_t start = 1;
  for (std::size_t bar = row.find('|', start); bar != std::string::npos;
       bar = row.find('|', start)) {
    std::string cell = row.substr(start, bar - start);
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
    start = bar + 1;
  }
  return cells;
}

// The text between the first and the last backtick of a table cell.
std::string CodeSpan(const std::string& cell) {
  const std::size_t open = cell.find('`');
  const std::size_t close = cell.rfind('`');
  if (open == std::string::npos || close <= open) return "";
  return cell.substr(open + 1, close - open - 1);
}

// The first cells of the table rows in `section`, header and rule rows left out.
std::vector<std::string> FirstCells(const std::string& section) {
  std::vector<std::string> firsts;
  for (const std::string& line : SplitLines(section)) {
    if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0) continue;
    const std::vector<std::string> cells = Cells(line);
    if (!cells.empty()) firsts.push_back(cells.front());
  }
  return firsts;
}

bool AnyCellNames(const std::vector<std::string>& cells, std::string_view code) {
  const std::string quoted = std::string("`").append(code);
  for (const std::string& cell : cells) {
    if (cell.find(quoted) != std::string::npos) return true;
  }
  return false;
}

TEST(UserGuide, DescribesEveryConfigurationKeyword) {
  const std::string reference = Section(ReadGuide(), "## Configuration reference");
  ASSERT_FALSE(reference.empty());
  const std::vector<std::string> rows = FirstCells(reference);
  for (const std::string_view keyword : ConfigurationKeywords()) {
    EXPECT_TRUE(AnyCellNames(rows, std::string(keyword) + "`")) << keyword;
  }
}

// The reverse direction: every keyword that the reference describes is one the configuration
// reader accepts without reporting it as unknown.
TEST(UserGuide, DescribesOnlyKeywordsTheReaderKnows) {
  const std::string reference = Section(ReadGuide(), "## Configuration reference");
  std::string configuration;
  std::vector<std::string> documented;
  for (const std::string& cell : FirstCells(reference)) {
    const std::string keyword = CodeSpan(cell);
    if (keyword.empty() || keyword == "Keyword") continue;
    documented.push_back(keyword);
    configuration += keyword + " x\r\n";
  }
  ASSERT_EQ(documented.size(), ConfigurationKeywords().size());

  ScratchDir dir;
  WriteFile("kestrune.cfg", configuration);
  TestPlatform platform;
  RunKestrune(platform, {"kestrune", "kestrune.cfg"});
  for (const std::string& line : platform.consoleLines) {
    EXPECT_EQ(line.find("Unknown keyword"), std::string::npos) << line;
  }
}

TEST(UserGuide, DescribesEveryTemplateCode) {
  const std::string reference = Section(ReadGuide(), "## Template reference");
  ASSERT_FALSE(reference.empty());
  const std::vector<std::string> bodyRows = FirstCells(Section(reference, "### Body template"));
  for (const TemplateCode& code : kBodyCodes) {
    EXPECT_TRUE(AnyCellNames(bodyRows, code.text)) << "body code " << code.text;
  }
  for (const TemplateCode& code : kListCodes) {
    EXPECT_TRUE(AnyCellNames(bodyRows, code.text)) << "list code " << code.text;
  }
  const std::vector<std::string> footerRows = FirstCells(Section(reference, "### Footer"));
  for (const TemplateCode& code : kFooterCodes) {
    EXPECT_TRUE(AnyCellNames(footerRows, code.text)) << "footer code " << code.text;
  }
}

// True when a cell shows `option` as a code span of its own: "`-o`", "`-o FILE`",
// "`--output=FILE`".
bool CellShowsOption(const std::string& cell, const std::string& option) {
  for (const char* end : {"`", " ", "="}) {
    if (cell.find("`" + option + end) != std::string::npos) return true;
  }
  return false;
}

TEST(UserGuide, DescribesEveryCommandLineOption) {
  const std::vector<std::string> rows = FirstCells(Section(ReadGuide(), "## Command line"));
  ASSERT_FALSE(rows.empty());
  for (const std::string& option : CommandLineOptions()) {
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& cell) {
      return CellShowsOption(cell, option);
    })) << option;
  }
  // The reverse: every option the table shows is one the command line knows.
  int documented = 0;
  for (const std::string& cell : rows) {
    for (std::size_t open = cell.find('`'); open != std::string::npos;
         open = cell.find('`', cell.find('`', open + 1) + 1)) {
      const std::string span = cell.substr(open + 1, cell.find('`', open + 1) - open - 1);
      if (!span.starts_with("-")) continue;
      const std::string option = span.substr(0, span.find_first_of(" ="));
      ++documented;
      const CommandLine command = ParseCommandLine({"kestrune", "-n", option, "x"});
      EXPECT_EQ(command.error.find("unknown option"), std::string::npos) << option;
    }
  }
  EXPECT_GE(documented, static_cast<int>(CommandLineOptions().size()));
}

// The manual page names every option too, as a word of its own with its hyphens written as
// "\-".
TEST(ManualPage, DescribesEveryCommandLineOption) {
  const std::string manual = ReadFile(std::string(KESTRUNE_SOURCE_DIR) + "/doc/kestrune.1");
  ASSERT_FALSE(manual.empty());
  std::vector<std::string> words;
  for (std::size_t at = manual.find_first_not_of(" \n"); at != std::string::npos;) {
    const std::size_t end = manual.find_first_of(" \n", at);
    words.push_back(manual.substr(at, end - at));
    at = manual.find_first_not_of(" \n", end);
  }
  for (const std::string& option : CommandLineOptions()) {
    std::string written;
    for (const char c : option) written += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(std::find(words.begin(), words.end(), written), words.end()) << option;
  }
}

// The worked example: its files, run once, give the console lines, the announcement and the
// marked query file that the guide shows; a second run finds nothing due.
TEST(UserGuide, FirstRunGivesWhatTheGuideShows) {
  const std::string guide = ReadGuide();
  ScratchDir dir;
  const std::vector<std::string> files = MarkedNames(guide, "example-file");
  ASSERT_FALSE(files.empty());
  for (const std::string& name : files) {
    const std::string content = BlockAfter(guide, "example-file " + name);
    ASSERT_FALSE(content.empty()) << name;
    WriteFile(name, WithCrLf(content));
  }

  TestPlatform platform;
  EXPECT_EQ(RunKestrune(platform, {"kestrune"}), 0);
  // The guide shows the Linux build's start-up line; other builds name their own platform.
  std::vector<std::string> console = SplitLines(BlockAfter(guide, "example-console"));
  ASSERT_FALSE(console.empty());
  const std::string linuxSuffix = " (Linux Version)";
  if (console[0].ends_with(linuxSuffix)) {
    console[0].resize(console[0].size() - linuxSuffix.size());
    console[0] += SystemPlatform().VersionSuffix();
  }
  EXPECT_EQ(platform.consoleLines, console);
  const std::vector<std::string> outputs = MarkedNames(guide, "example-output");
  ASSERT_FALSE(outputs.empty());
  for (const std::string& name : outputs) {
    EXPECT_EQ(ReadFile(name), WithCrLf(BlockAfter(guide, "example-output " + name))) << name;
  }

  // Nothing is due now, so the template is not needed at all.
  std::remove("kestrune.tpl");
  TestPlatform second;
  EXPECT_EQ(RunKestrune(second, {"kestrune"}), 0);
  EXPECT_EQ(ReadFile("kestrune.out"), WithCrLf(BlockAfter(guide, "example-file header.txt") +
                                               "0 files, 0 bytes in 0 areas.\n"));
}

// Each row of the code examples, rendered as a one-line body template or footer over the
// guide's one-file query, writes what the row says ("↵" standing for a line end).
TEST(UserGuide, CodeExamplesWriteWhatTheGuideSays) {
  const std::string guide = ReadGuide();
  const std::size_t from = guide.find("<!-- code-examples -->");
  const std::size_t to = guide.find("<!-- /code-examples -->");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string query = WithCrLf(BlockAfter(guide, "examples-query"));
  ASSERT_FALSE(query.empty());

  int rows = 0;
  for (const std::string& line : SplitLines(guide.substr(from, to - from))) {
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() != 3 || (cells[0] != "body" && cells[0] != "footer")) continue;
    ++rows;
    const std::string templateText = CodeSpan(cells[1]);
    std::string expected = CodeSpan(cells[2]);
    for (std::size_t at; (at = expected.find("↵")) != std::string::npos;) {
      expected.replace(at, std::string("↵").size(), 1, '\n');
    }
    SCOPED_TRACE(cells[0] + " " + templateText);

    ScratchDir dir;
    WriteFile("qiv.que", query);
    if (cells[0] == "body") {
      WriteFile("kestrune.cfg", "TPLFILENAME body.tpl\r\n");
      WriteFile("body.tpl", templateText + "\r\n");
    } else {
      WriteFile("kestrune.cfg", "TPLFILENAME body.tpl\r\nFOOTER footer.txt\r\n");
      WriteFile("body.tpl", "");
      WriteFile("footer.txt", templateText + "\r\n");
    }
    TestPlatform platform;
    EXPECT_EQ(RunKestrune(platform, {"kestrune"}), 0);
    EXPECT_EQ(ReadFile("kestrune.out"), WithCrLf(expected + "\n"));
  }
  EXPECT_GT(rows, 0);
}

}  // namespace
}  // namespace kestrune
