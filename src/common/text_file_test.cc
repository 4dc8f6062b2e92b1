// The text-file rules: line ends, Ctrl-Z, the line cap, block boundaries, CR LF written.

#include "common/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

// The reader reads in blocks of this size; lines that cross a block's end must not notice.
constexpr std::size_t kBlock = 256 * 1024;
constexpr std::size_t kNoCap = 1 << 22;

using Lines = std::vector<std::string>;

// The lines as ReadLine gives them; ReadLineView must give the same.
Lines ReadAllLines(const std::string& content, std::size_t cap) {
  WriteFile("in.txt", content);
  TestPlatform platform;
  TextReader reader(platform);
  EXPECT_EQ(reader.Open("in.txt"), 0);
  Lines lines;
  std::string line = "stale";
  while (reader.ReadLine(line, cap)) lines.push_back(line);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.ReadLine(line, cap));
  reader.Close();

  EXPECT_EQ(reader.Open("in.txt"), 0);
  Lines viewed;
  std::string_view view = "stale";
  while (reader.ReadLineView(view, cap)) viewed.emplace_back(view);
  EXPECT_TRUE(view.empty());
  EXPECT_TRUE(reader.AtEnd());
  reader.Close();
  EXPECT_TRUE(viewed == lines) << "ReadLineView differs from ReadLine";
  return lines;
}

TEST(TextReaderTest, LineRules) {
  const struct {
    const char* what;
    std::string content;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"last line without line end", "a", {"a"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone ends a line", "a\rb\r", {"a", "b"}},
      {"lone LF is ordinary", "a\nb\r\nc\n", {"a\nb", "c\n"}},
      {"LF before CR is ordinary", "a\n\r\n", {"a\n"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"only the LF right behind CR belongs to it", "a\r\n\nb", {"a", "\nb"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"ctrl-z ends the text",
       "a\r\n\x1a"
       "b\r\n",
       {"a"}},
      {"ctrl-z ends a line",
       "ab\x1a"
       "cd",
       {"ab"}},
      {"ctrl-z first",
       "\x1a"
       "abc\r\n",
       {}},
      {"other control bytes kept", std::string("a\0b\tc\r\n", 7), {std::string("a\0b\tc", 5)}},
  };
  ScratchDir dir;
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.content, 255), c.lines) << c.what;
}

TEST(TextReaderTest, CapKeepsTheStartAndSkipsTheRest) {
  ScratchDir dir;
  EXPECT_EQ(ReadAllLines("abcdef\r\nxy\rlonger", 3), (Lines{"abc", "xy", "lon"}));
  EXPECT_EQ(ReadAllLines("abc\r\n\r\n", 0), (Lines{"", ""}));
  EXPECT_EQ(ReadAllLines(std::string(300, 'x') + "\r\nend", 255),
            (Lines{std::string(255, 'x'), "end"}));
}

TEST(TextReaderTest, LinesAcrossBlockBoundaries) {
  const std::string a(kBlock - 1, 'a');  // leaves one byte of the first block
  const struct {
    const char* what;
    std::string content;
    std::size_t cap;
    Lines lines;
  } cases[] = {
      {"CR last in block, LF first in next", a + "\r\nnext", kNoCap, {a, "next"}},
      {"CR last in block, no LF behind", a + "\rnext", kNoCap, {a, "next"}},
      {"CR last in block ends the file", a + "\r", kNoCap, {a}},
      {"line runs across the boundary", a + "bcd\r\nnext", kNoCap, {a + "bcd", "next"}},
      {"capped line skipped across the boundary",
       a + "bcd\r\nnext",
       255,
       {std::string(255, 'a'), "next"}},
      {"line of several blocks",
       std::string(3 * kBlock + 5, 'z') + "\r\nnext",
       kNoCap,
       {std::string(3 * kBlock + 5, 'z'), "next"}},
      {"ctrl-z first in next block",
       a + "b\x1a"
           "after",
       kNoCap,
       {a + "b"}},
      {"LF first in next block after a full line", a + "\r" + "\n\r\n", kNoCap, {a, ""}},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const Lines lines = ReadAllLines(c.content, c.cap);
    EXPECT_TRUE(lines == c.lines) << c.what << ": " << lines.size() << " lines";
  }
}

TEST(TextReaderTest, ManyShortLinesOverSeveralBlocks) {
  ScratchDir dir;
  std::string content;
  Lines expected;
  for (int i = 0; content.size() < 3 * kBlock; ++i) {
    expected.push_back(std::string(static_cast<std::size_t>(i % 13), 'q') + std::to_string(i));
    content += expected.back() + (i % 3 == 0 ? "\r" : "\r\n");
  }
  EXPECT_TRUE(ReadAllLines(content, 255) == expected);
}

TEST(TextReaderTest, ReadAndCloseFailuresStopTheRun) {
  ScratchDir dir;
  WriteFile("in.txt", "a\r\n");
  // The open is operation 1, the reads 2 and 3 (the second finds the end), the close 4.
  for (const long failAt : {2L, 3L, 4L}) {
    SCOPED_TRACE(failAt);
    TestPlatform platform;
    platform.failAt = failAt;
    platform.failError = 5;
    TextReader reader(platform);
    ASSERT_EQ(reader.Open("in.txt"), 0);
    try {
      std::string line;
      while (reader.ReadLine(line, 255)) {
      }
      reader.Close();
      FAIL() << "no I/O error stop";
    } catch (const IoErrorStop& stop) {
      EXPECT_EQ(stop.error, 5);
      EXPECT_EQ(stop.fileName, "in.txt");
    }
  }
}

TEST(TextReaderTest, OpenFailuresAreReturnedOrGuarded) {
  ScratchDir dir;
  TestPlatform platform;
  TextReader reader(platform);
  EXPECT_NE(reader.Open("missing.txt"), 0);
  EXPECT_THROW(reader.OpenGuarded("missing.txt"), IoErrorStop);
  std::filesystem::create_directory("folder");
  EXPECT_NE(reader.Open("folder"), 0);  // a directory is not a file
}

TEST(TextWriterTest, WritesLinesWithCarriageReturnAndLineFeed) {
  ScratchDir dir;
  TestPlatform platform;
  TextWriter writer(platform);
  ASSERT_EQ(writer.Create("out.txt"), 0);
  writer.Write("first");
  writer.EndLine();
  writer.Put('x');
  writer.Write(std::string("\n\r\0", 3));
  writer.EndLine();
  writer.Close();
  EXPECT_EQ(ReadFile("out.txt"), std::string("first\r\nx\n\r\0\r\n", 13));
}

TEST(TextWriterTest, KeepsOrderAcrossBlocks) {
  ScratchDir dir;
  WriteFile("out.txt", "old content that must go");
  TestPlatform platform;
  TextWriter writer(platform);
  ASSERT_EQ(writer.Create("out.txt"), 0);
  std::string expected;
  const std::size_t sizes[] = {1, 1000, kBlock, kBlock - 1, kBlock + 1, 7, 3 * kBlock, 2};
  char fill = 'a';
  for (const std::size_t size : sizes) {
    const std::string piece(size, fill++);
    writer.Write(piece);
    writer.Put('|');
    expected += piece + "|";
  }
  writer.EndLine();
  writer.Close();
  EXPECT_TRUE(ReadFile("out.txt") == expected + "\r\n");
}

TEST(TextWriterTest, AsksForWriteBackAfterEveryWriteBehindStretch) {
  ScratchDir dir;
  TestPlatform platform;
  TextWriter writer(platform);
  ASSERT_EQ(writer.Create("out.txt"), 0);
  const std::string line(1000, 'w');
  std::size_t written = 0;
  while (written < 2 * kWriteBehind + kBlock) {
    writer.Write(line);
    written += line.size();
  }
  writer.Close();
  EXPECT_EQ(platform.writeBackHints, 2);
  EXPECT_EQ(ReadFile("out.txt").size(), written);

  TestPlatform small;
  TextWriter smallWriter(small);
  ASSERT_EQ(smallWriter.Create("small.txt"), 0);
  smallWriter.Write(line);
  smallWriter.Close();
  EXPECT_EQ(small.writeBackHints, 0);
}

TEST(TextWriterTest, FailuresStopTheRun) {
  ScratchDir dir;
  {
    TestPlatform platform;
    TextWriter writer(platform);
    EXPECT_NE(writer.Create("no-such-dir/out.txt"), 0);
    EXPECT_THROW(writer.CreateGuarded("no-such-dir/out.txt"), IoErrorStop);
  }
  for (const long failAt : {2L, 3L}) {  // the create is 1, the write 2, the close 3
    SCOPED_TRACE(failAt);
    TestPlatform platform;
    platform.failAt = failAt;
    platform.failError = 28;
    TextWriter writer(platform);
    ASSERT_EQ(writer.Create("out.txt"), 0);
    writer.Write("text");
    try {
      writer.Close();
      FAIL() << "no I/O error stop";
    } catch (const IoErrorStop& stop) {
      EXPECT_EQ(stop.error, 28);
      EXPECT_EQ(stop.fileName, "out.txt");
    }
  }
}

}  // namespace
}  // namespace kestrune
