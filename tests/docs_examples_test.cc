// Every example of the user guide runs as written. The guide marks the parts of an example
// with comments, "<!-- example GROUP ACTION ARGUMENTS -->", the fenced block that follows
// belonging to it; the steps of one group are done in their order in a fresh directory:
//
//   examples NAME   the block is examples/NAME as it is (the guide showing it with plain line
//                   ends); the file is written
//   file NAME [SET] the block is written as NAME, each line ending with CR LF, in the
//                   character set SET (as CHARSET names it) when one is given
//   run [STATUS]    each "$ kestrune ..." line of the block is run, and shows the block's lines
//                   up to the next "$" (standard output, then standard error), with STATUS
//                   (0 when none is given)
//   output NAME     NAME holds the block now
//   excerpt NAME    NAME holds the block's lines now, one after the other
//   unchanged NAME  NAME holds what the group wrote into it
//   absent NAME, exists NAME, same NAME OTHER
//
// A group whose name begins with "linux-" shows what the Linux build writes and runs only
// there. The tables of code examples, field options and date patterns are rendered row by
// row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "doc_text.h"
#include "run/run.h"
#include "scratch_dir.h"
#include "test_platform.h"
#include "writer/text_conversion.h"

namespace kestrune {
namespace {

using testing::CodeSpan;
using testing::FileExists;
using testing::ReadFile;
using testing::ReadSourceFile;
using testing::ScratchDir;
using testing::SplitLines;
using testing::Table;
using testing::Tables;
using testing::TestPlatform;
using testing::WriteFile;

constexpr std::string_view kLinuxSuffix = " (Linux Version)";

std::string Guide() { return ReadSourceFile("doc/guide.md"); }

// The guide shows files with plain line ends; Kestrune's text files end lines with CR LF.
std::string WithCrLf(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// `text`, in UTF-8 as the guide shows it, in the character set `set`; every character must
// have its counterpart there.
std::string InCharacterSet(const std::string& text, const std::string& set) {
  Settings settings;
  settings.queryCharset = "UTF-8";
  settings.announceCharset = set;
  std::string converted;
  std::uint64_t unconverted = 0;
  const std::string result(
      OpenTextConversion(SystemPlatform(), settings).Convert(text, converted, unconverted));
  EXPECT_EQ(unconverted, 0u) << "the guide shows characters that " << set << " lacks";
  return result;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (std::size_t at = text.find_first_not_of(' '); at != std::string::npos;) {
    const std::size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end - at));
    at = text.find_first_not_of(' ', end);
  }
  return words;
}

struct ExampleStep {
  std::string group;
  std::string action;
  std::vector<std::string> arguments;
  std::string block;
};

bool TakesBlock(const std::string& action) {
  return action == "examples" || action == "file" || action == "run" || action == "output" ||
         action == "excerpt";
}

std::vector<ExampleStep> ExampleSteps(const std::string& guide) {
  std::vector<ExampleStep> steps;
  const std::string opening = "<!-- example ";
  for (std::size_t at = guide.find(opening); at != std::string::npos;
       at = guide.find(opening, at + 1)) {
    const std::size_t close = guide.find(" -->", at);
    std::vector<std::string> words =
        Words(guide.substr(at + opening.size(), close - at - opening.size()));
    if (words.size() < 2) {
      ADD_FAILURE() << "an example marker without a group and an action";
      continue;
    }
    ExampleStep step{words[0], words[1], {words.begin() + 2, words.end()}, ""};
    if (TakesBlock(step.action)) {
      std::size_t end = 0;
      step.block = testing::FencedBlock(guide, close, end);
    }
    steps.push_back(step);
  }
  return steps;
}

// Runs each command of a run block and compares what it shows and its status.
void RunCommands(const std::string& block, int expectedStatus) {
  const std::vector<std::string> lines = SplitLines(block);
  for (std::size_t at = 0; at < lines.size();) {
    ASSERT_TRUE(lines[at].starts_with("$ kestrune")) << lines[at];
    const std::vector<std::string> arguments = Words(lines[at].substr(2));
    std::vector<std::string> expected;
    for (++at; at < lines.size() && !lines[at].starts_with("$ "); ++at) {
      expected.push_back(lines[at]);
    }
    TestPlatform platform;
    EXPECT_EQ(RunKestrune(platform, platform, arguments), expectedStatus) << block;
    // Standard output (the log, then what went out through its handle: an announcement, a
    // list of due lines), then standard error.
    std::vector<std::string> shown = platform.consoleLines;
    const std::vector<std::string> output = SplitLines(platform.standardOutput);
    shown.insert(shown.end(), output.begin(), output.end());
    shown.insert(shown.end(), platform.errorLines.begin(), platform.errorLines.end());
    // The guide shows the Linux build's start-up line; other builds name their own platform.
    const std::string_view suffix = SystemVersionSuffix();
    for (std::string& line : shown) {
      if (line.ends_with(suffix))
        line.replace(line.size() - suffix.size(), suffix.size(), kLinuxSuffix);
    }
    EXPECT_EQ(shown, expected);
  }
}

// True when `text` holds `lines` whole, starting at the beginning of one of its lines.
bool HoldsLines(const std::string& text, const std::string& lines) {
  return text.starts_with(lines) || text.find("\n" + lines) != std::string::npos;
}

void DoStep(const ExampleStep& step, std::map<std::string, std::string>& written) {
  const std::vector<std::string>& names = step.arguments;
  if (step.action == "run") {
    RunCommands(step.block, names.empty() ? 0 : std::stoi(names.front()));
    return;
  }
  ASSERT_FALSE(names.empty()) << step.action << " names no file";
  const std::string& name = names.front();
  if (step.action == "examples") {
    const std::string file = ReadSourceFile("examples/" + name);
    EXPECT_EQ(WithCrLf(step.block), file) << "the guide shows examples/" << name << " otherwise";
    WriteFile(name, file);
    written[name] = file;
  } else if (step.action == "file") {
    written[name] =
        names.size() > 1 ? InCharacterSet(WithCrLf(step.block), names[1]) : WithCrLf(step.block);
    WriteFile(name, written[name]);
  } else if (step.action == "output") {
    EXPECT_EQ(ReadFile(name), WithCrLf(step.block)) << name;
  } else if (step.action == "excerpt") {
    EXPECT_TRUE(HoldsLines(ReadFile(name), WithCrLf(step.block))) << name;
  } else if (step.action == "unchanged") {
    EXPECT_EQ(ReadFile(name), written[name]) << name;
  } else if (step.action == "absent") {
    EXPECT_FALSE(FileExists(name)) << name;
  } else if (step.action == "exists") {
    EXPECT_TRUE(FileExists(name)) << name;
  } else if (step.action == "same") {
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(ReadFile(name), ReadFile(names[1])) << name << " and " << names[1];
  } else {
    ADD_FAILURE() << "unknown example action " << step.action;
  }
}

TEST(GuideExamples, RunAsWritten) {
  const std::vector<ExampleStep> steps = ExampleSteps(Guide());
  ASSERT_FALSE(steps.empty());
  std::vector<std::string> groups;
  for (const ExampleStep& step : steps) {
    if (std::find(groups.begin(), groups.end(), step.group) == groups.end()) {
      groups.push_back(step.group);
    }
  }
  const bool linux = SystemVersionSuffix() == kLinuxSuffix;
  for (const std::string& group : groups) {
    if (group.starts_with("linux-") && !linux) continue;
    SCOPED_TRACE("example " + group);
    ScratchDir dir;
    std::map<std::string, std::string> written;
    for (const ExampleStep& step : steps) {
      if (step.group != group) continue;
      SCOPED_TRACE(step.action + (step.arguments.empty() ? "" : " " + step.arguments.front()));
      DoStep(step, written);
    }
  }
}

// "A first run" shows the example set that the quick start runs: every file of examples/.
TEST(GuideExamples, FirstRunShowsEveryFileOfTheExampleSet) {
  std::vector<std::string> shown;
  for (const ExampleStep& step : ExampleSteps(Guide())) {
    if (step.group == "first-run" && step.action == "examples")
      shown.push_back(step.arguments.at(0));
  }
  const std::filesystem::path examples = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "examples";
  for (const auto& file : std::filesystem::directory_iterator(examples)) {
    const std::string name = file.path().filename().string();
    if (!file.is_regular_file() || name.starts_with(".")) continue;
    EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
  }
}

// The rows of the table between "<!-- NAME -->" and "<!-- /NAME -->".
Table MarkedTable(const std::string& guide, const std::string& name) {
  const std::size_t from = guide.find("<!-- " + name + " -->");
  const std::size_t to = guide.find("<!-- /" + name + " -->");
  if (from == std::string::npos || to == std::string::npos) return {};
  const std::vector<Table> tables = Tables(guide.substr(from, to - from));
  return tables.empty() ? Table{} : tables.front();
}

// The one-line sections of a run's announcement; an empty one is left out.
struct OneLineSections {
  std::string header;  // rendered with HEADERCODES YES
  std::string body;
  std::string footer;
};

// The announcement of a run over `query` with the sections given, `configuration` added to
// its configuration.
std::string Announcement(const std::string& query, const std::string& configuration,
                         const OneLineSections& sections) {
  ScratchDir dir;
  WriteFile("qiv.que", query);
  std::string settings = "TPLFILENAME body.tpl\r\n" + configuration;
  if (!sections.header.empty()) {
    settings += "HEADER header.txt\r\nHEADERCODES YES\r\n";
    WriteFile("header.txt", sections.header + "\r\n");
  }
  if (!sections.footer.empty()) {
    settings += "FOOTER footer.txt\r\n";
    WriteFile("footer.txt", sections.footer + "\r\n");
  }
  WriteFile("kestrune.cfg", settings);
  WriteFile("body.tpl", sections.body.empty() ? "" : sections.body + "\r\n");
  TestPlatform platform;
  EXPECT_EQ(RunKestrune(platform, platform, {"kestrune"}), 0);
  return ReadFile("kestrune.out");
}

// The one-file query of the code examples.
std::string ExamplesQuery(const std::string& guide) {
  const std::size_t marker = guide.find("<!-- examples-query -->");
  if (marker == std::string::npos) return "";
  std::size_t end = 0;
  return WithCrLf(testing::FencedBlock(guide, marker, end));
}

// Each row of the code examples, rendered as a one-line header, body template or footer,
// writes what the row says ("↵" standing for a line end).
TEST(GuideExamples, CodeExamplesWriteWhatTheGuideSays) {
  const std::string guide = Guide();
  const std::string query = ExamplesQuery(guide);
  ASSERT_FALSE(query.empty());
  const Table rows = MarkedTable(guide, "code-examples");
  ASSERT_FALSE(rows.empty());
  for (const std::vector<std::string>& cells : rows) {
    ASSERT_EQ(cells.size(), 3u);
    const std::string text = CodeSpan(cells[1]);
    std::string expected = CodeSpan(cells[2]);
    for (std::size_t at; (at = expected.find("↵")) != std::string::npos;) {
      expected.replace(at, std::string_view("↵").size(), 1, '\n');
    }
    SCOPED_TRACE(cells[0] + " " + text);
    OneLineSections sections;
    if (cells[0] == "header") {
      sections.header = text;
    } else if (cells[0] == "body") {
      sections.body = text;
    } else {
      ASSERT_EQ(cells[0], "footer");
      sections.footer = text;
    }
    EXPECT_EQ(Announcement(query, "", sections), WithCrLf(expected + "\n"));
  }
}

// Each row of the field options, as the code of a list pattern "[...]", writes the last cell.
TEST(GuideExamples, FieldOptionsWriteWhatTheGuideSays) {
  const std::string guide = Guide();
  const Table rows = MarkedTable(guide, "option-examples");
  ASSERT_FALSE(rows.empty());
  for (const std::vector<std::string>& cells : rows) {
    SCOPED_TRACE(cells.front());
    EXPECT_EQ(Announcement(ExamplesQuery(guide), "",
                           OneLineSections{"", "@l([" + CodeSpan(cells.front()) + "])", ""}),
              WithCrLf(CodeSpan(cells.back()) + "\n"));
  }
}

// Each configuration line of the date examples makes "@D" write the second cell.
TEST(GuideExamples, DatePatternsWriteWhatTheGuideSays) {
  const std::string guide = Guide();
  const Table rows = MarkedTable(guide, "date-examples");
  ASSERT_FALSE(rows.empty());
  for (const std::vector<std::string>& cells : rows) {
    ASSERT_EQ(cells.size(), 2u);
    SCOPED_TRACE(cells[0]);
    const std::string line = CodeSpan(cells[0]);
    EXPECT_EQ(Announcement(ExamplesQuery(guide), line.empty() ? "" : line + "\r\n",
                           OneLineSections{"", "", "@D"}),
              WithCrLf(CodeSpan(cells[1]) + "\n"));
  }
}

}  // namespace
}  // namespace kestrune
