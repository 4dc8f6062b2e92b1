// The text-file rules: line ends, Ctrl-Z, the line cap, block boundaries, CR LF written.

#include "common/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "memory_platform.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

// The reader reads in blocks of this size; lines that cross a block's end must not notice.
constexpr std::size_t kBlock = 256 * 1024;
constexpr std::size_t kNoCap = 1 << 22;
constexpr CtrlZRule kQueryRule = CtrlZRule::kOnlyAsLastByte;

using Lines = std::vector<std::string>;

// Gathers the pieces of long lines, checking that each follows the one before.
class Gatherer final : public LongLineSink {
 public:
  void Piece(std::string_view characters, std::uint64_t offset) override {
    if (whole.empty()) {
      start = offset;
    } else {
      EXPECT_EQ(offset, next) << "pieces out of order";
    }
    whole.append(characters);
    next = offset + characters.size();
  }
  std::string whole;
  std::uint64_t start = 0;
  std::uint64_t next = 0;
};

// Everything a reader gives for `content`: the lines as ReadLine gives them, checked against
// ReadLineView, the extents against the content, and long lines against their pieces.
struct ReadBack {
  Lines lines;
  std::vector<LineEnd> ends;
  bool lineFeedEnds = false;
  bool droppedFinalCtrlZ = false;
};

ReadBack ReadAll(const std::string& content, std::size_t cap,
                 CtrlZRule rule = CtrlZRule::kEndsText) {
  MemoryPlatform platform;
  platform.files["in.txt"] = content;
  ReadBack back;
  TextReader reader(platform, rule);
  EXPECT_EQ(reader.Open("in.txt"), 0);
  std::string line = "stale";
  while (reader.ReadLine(line, cap)) back.lines.push_back(line);
  EXPECT_EQ(line, "");
  EXPECT_FALSE(reader.ReadLine(line, cap));
  reader.Close();

  EXPECT_EQ(reader.Open("in.txt"), 0);
  std::string_view view;
  LineExtent extent;
  std::uint64_t expectedStart = 0;
  for (std::size_t n = 0;; ++n) {
    Gatherer rest;
    if (!reader.ReadLineView(view, cap, &extent, &rest)) break;
    EXPECT_LT(n, back.lines.size());
    if (n >= back.lines.size()) break;
    EXPECT_EQ(view, back.lines[n]) << "ReadLineView differs from ReadLine";
    EXPECT_EQ(extent.start, expectedStart) << "line " << n + 1;
    const std::string whole = content.substr(static_cast<std::size_t>(extent.start),
                                             static_cast<std::size_t>(extent.length));
    EXPECT_EQ(whole.substr(0, cap), view) << "line " << n + 1;
    if (extent.length > cap) {
      EXPECT_EQ(rest.start, extent.start);
      EXPECT_TRUE(rest.whole == whole) << "the pieces of line " << n + 1 << " are not the line";
    } else {
      EXPECT_TRUE(rest.whole.empty()) << "pieces of a short line";
    }
    back.ends.push_back(extent.end);
    const std::uint64_t endLength = extent.end == LineEnd::kCrLf   ? 2
                                    : extent.end == LineEnd::kNone ? 0
                                                                   : 1;
    expectedStart = extent.start + extent.length + endLength;
  }
  EXPECT_TRUE(view.empty());
  back.lineFeedEnds = reader.HasLineFeedEnds();
  back.droppedFinalCtrlZ = reader.DroppedFinalCtrlZ();
  reader.Close();
  return back;
}

Lines ReadAllLines(const std::string& content, std::size_t cap,
                   CtrlZRule rule = CtrlZRule::kEndsText) {
  return ReadAll(content, cap, rule).lines;
}

TEST(TextReaderTest, LineRules) {
  const struct {
    const char* what;
    std::string content;
    Lines lines;
    CtrlZRule rule = CtrlZRule::kEndsText;
  } cases[] = {
      {"empty file", "", {}},
      {"last line without line end", "a", {"a"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone ends a line", "a\rb\r", {"a", "b"}},
      {"lone LF is ordinary once there is a CR", "a\nb\r\nc\n", {"a\nb", "c\n"}},
      {"LF before CR is ordinary", "a\n\r\n", {"a\n"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"only the LF right behind CR belongs to it", "a\r\n\nb", {"a", "\nb"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"a file without CR has LF line ends", "a\nb\n\nc", {"a", "b", "", "c"}},
      {"no line end at all", "abc", {"abc"}},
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
      {"a CR behind the ctrl-z does not count", "a\nb\x1a\r\n", {"a", "b"}},
      {"query file: ctrl-z inside is ordinary",
       "a\x1a"
       "b\r\nc\r\n",
       {"a\x1a"
        "b",
        "c"},
       kQueryRule},
      {"query file: ctrl-z at a line start",
       "a\r\n\x1a"
       "b\r\n",
       {"a",
        "\x1a"
        "b"},
       kQueryRule},
      {"query file: ctrl-z as last byte is dropped", "a\r\nb\x1a", {"a", "b"}, kQueryRule},
      {"query file: ctrl-z alone", "\x1a", {}, kQueryRule},
      {"query file: two ctrl-z at the end", "a\x1a\x1a", {"a\x1a"}, kQueryRule},
      {"other control bytes kept", std::string("a\0b\tc\r\n", 7), {std::string("a\0b\tc", 5)}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.content, 255, c.rule), c.lines) << c.what;
}

TEST(TextReaderTest, TellsLineEndsAndAFinalCtrlZ) {
  const ReadBack cr = ReadAll("a\r\nb\rc\nd", 255);
  EXPECT_EQ(cr.ends, (std::vector<LineEnd>{LineEnd::kCrLf, LineEnd::kCr, LineEnd::kNone}));
  EXPECT_FALSE(cr.lineFeedEnds);
  const ReadBack lf = ReadAll("a\nb\n", 255);
  EXPECT_EQ(lf.ends, (std::vector<LineEnd>{LineEnd::kLf, LineEnd::kLf}));
  EXPECT_TRUE(lf.lineFeedEnds);
  EXPECT_FALSE(ReadAll("abc", 255).lineFeedEnds) << "no line feed: the old rule";
  EXPECT_TRUE(ReadAll("a\r\n\x1a", 255, kQueryRule).droppedFinalCtrlZ);
  EXPECT_FALSE(ReadAll("a\x1a"
                       "b\r\n",
                       255, kQueryRule)
                   .droppedFinalCtrlZ);
  EXPECT_FALSE(ReadAll("a\r\n\x1a", 255).droppedFinalCtrlZ) << "not under the usual rule";
}

TEST(TextReaderTest, CapKeepsTheStartAndShowsTheWholeLine) {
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
    CtrlZRule rule = CtrlZRule::kEndsText;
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
      {"capped line of several blocks",
       std::string(3 * kBlock + 5, 'z') + "\r\nnext",
       3001,
       {std::string(3001, 'z'), "next"}},
      {"ctrl-z first in next block",
       a + "b\x1a"
           "after",
       kNoCap,
       {a + "b"}},
      {"query file: ctrl-z last in a full block, more behind",
       a + "\x1a"
           "b\r\n",
       kNoCap,
       {a + "\x1a"
            "b"},
       kQueryRule},
      {"query file: ctrl-z last in a full block and the file",
       std::string(kBlock - 1, 'a') + "\x1a",
       kNoCap,
       {a},
       kQueryRule},
      {"LF first in next block after a full line", a + "\r" + "\n\r\n", kNoCap, {a, ""}},
      {"a CR only far behind the first block: the LF before it is text",
       std::string(kBlock + 10, 'x') + "\na\r\nb",
       255,
       {std::string(255, 'x'), "b"}},
      {"LF lines over several blocks", a + "\n" + a + "\nend", kNoCap, {a, a, "end"}},
  };
  for (const auto& c : cases) {
    const Lines lines = ReadAllLines(c.content, c.cap, c.rule);
    EXPECT_TRUE(lines == c.lines) << c.what << ": " << lines.size() << " lines";
  }
}

TEST(TextReaderTest, ManyShortLinesOverSeveralBlocks) {
  std::string content;
  Lines expected;
  for (int i = 0; content.size() < 3 * kBlock; ++i) {
    expected.push_back(std::string(static_cast<std::size_t>(i % 13), 'q') + std::to_string(i));
    content += expected.back() + (i % 3 == 0 ? "\r" : "\r\n");
  }
  EXPECT_TRUE(ReadAllLines(content, 255) == expected);
}

TEST(TextReaderTest, ReadAndCloseFailuresStopTheRun) {
  MemoryPlatform files;
  files.files["in.txt"] = "a\r\n";
  // The open is operation 1, the reads 2 (at the open) and 3 (which finds the end), the
  // close 4.
  for (const long failAt : {2L, 3L, 4L}) {
    SCOPED_TRACE(failAt);
    TestPlatform platform(files);
    platform.failAt = failAt;
    platform.failError = 5;
    TextReader reader(platform);
    try {
      reader.Open("in.txt");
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
  EXPECT_NE(reader.OpenRegular("folder"), 0);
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
