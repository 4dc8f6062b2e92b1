// The text-file checks: lines cut by the limit, and carriage returns that end no line.

#include "common/text_check.h"

#include <gtest/gtest.h>

#include <string>

#include "memory_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;

TEST(TextCheckTest, LoneCarriageReturnsOnlyInFilesWithLineFeeds) {
  const struct {
    std::string content;
    std::uint64_t count;
    std::uint32_t firstLine;
  } rows[] = {
      {"one\r\ntwo\r\n", 0, 0},
      {"one\ntwo\n", 0, 0},
      {"one\rtwo\r", 0, 0},  // CR line ends throughout: no LF at all
      {"", 0, 0},
      {"one\r\ntwo\rthree\r\n", 1, 2},  // the lone CR stands inside line 2
      {"a\rb\rc\n", 2, 1},
      {"a\r\n\r\nb\nc\rd\re", 2, 4},
      {"a\nb\r", 1, 2},         // a CR as the last byte ends no line either
      {"a\r\r\n", 1, 1},        // only the CR right before the LF belongs to it
      {"a\rb\x1a\nc\n", 0, 0},  // behind a Ctrl-Z nothing is read: no LF
      {"a\nb\x1a\rc\r", 0, 0},  // the only CRs stand behind the Ctrl-Z
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.content));
    MemoryPlatform memory;
    memory.files["f.txt"] = row.content;
    LoneCarriageReturns found;
    ASSERT_EQ(FindLoneCarriageReturns(memory, "f.txt", CtrlZRule::kEndsText, found), 0);
    EXPECT_EQ(found.count, row.count);
    EXPECT_EQ(found.firstLine, row.firstLine);
  }
  MemoryPlatform memory;
  memory.files["f.txt"] = "a\rb\x1a\nc\rd\n";
  LoneCarriageReturns found;
  ASSERT_EQ(FindLoneCarriageReturns(memory, "f.txt", CtrlZRule::kOnlyAsLastByte, found), 0);
  EXPECT_EQ(found.count, 2u);
  EXPECT_EQ(found.firstLine, 1u);
  EXPECT_NE(FindLoneCarriageReturns(memory, "missing.txt", CtrlZRule::kEndsText, found), 0);
}

TEST(TextCheckTest, LinesCutByTheLimitAreNamed) {
  MemoryPlatform memory;
  const std::string longLine(300, 'x');
  memory.files["f.txt"] =
      "short\r\n" + longLine + "\r\n" + std::string(255, 'y') + "\r\n" + std::string(256, 'z');
  TextReader file(memory);
  ASSERT_EQ(file.OpenRegular("f.txt"), 0);
  const CheckedLines text = ReadLinesForCheck(file);
  ASSERT_EQ(text.lines.size(), 4u);
  EXPECT_EQ(text.lines[1], longLine.substr(0, 255));
  EXPECT_EQ(text.longLines, (std::vector<std::uint32_t>{2, 4}));
}

}  // namespace
}  // namespace kestrune
