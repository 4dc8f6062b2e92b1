// The text-file rules: line ends, Ctrl-Z, the line cap, block boundaries, CR LF written.

#include "common/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "created_file.h"
#include "memory_platform.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::CreateForWriting;
using testing::MemoryPlatform;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

// The reader reads in blocks of this size; lines that cross a block's end must not notice.
constexpr std::size_t kBlock = 256 * 1024;
// 4,194,304 bytes, while the longest line built below is 3 * kBlock + 5 = 786,437, so a test that
// passes this cap sees its lines uncut.
constexpr std::size_t kNoCap = 1 << 22;
// Under this rule a Ctrl-Z is dropped only when it is the very last byte of the file: "a\x1a\x1a"
// reads as "a\x1a". Anywhere else it is text, and an LF behind it still counts as a line end.
constexpr CtrlZRule kQueryRule = CtrlZRule::kOnlyAsLastByte;

using Lines = std::vector<std::string>;

// Everything a reader gives for `content`: the lines as ReadLine gives them, checked against
// ReadLineView, and the extents against the content.
struct ReadBack {
  // Filled by the ReadLine pass; the ReadLineView pass is then compared with it line by line.
  Lines lines;
  // One entry for each line of the ReadLineView pass, since only that pass asks for extents.
  std::vector<LineEnd> ends;
};

// Reads the same content twice through one reader, which is closed and opened again in between. So
// each caller also checks that a second open starts afresh at the first byte with nothing left
// over from the first pass. A mismatch is recorded as a test failure here, and the lines are
// returned all the same for the caller's own comparison.
ReadBack ReadAll(const std::string& content, std::size_t cap,
                 CtrlZRule rule = CtrlZRule::kEndsText) {
  MemoryPlatform platform;
  platform.files["in.txt"] = content;
  ReadBack back;
  TextReader reader(platform, rule);
  EXPECT_EQ(reader.OpenRegular("in.txt"), 0);
  // Text that no read has put there: the check after the loop holds only if the call that finds
  // the end clears the string, even when the file is empty and that call is the first.
  std::string line = "stale";
  while (reader.ReadLine(line, cap)) back.lines.push_back(line);
  EXPECT_EQ(line, "");
  // Asking again after the end must give the same answer, not start over or fail.
  EXPECT_FALSE(reader.ReadLine(line, cap));
  reader.Close();

  EXPECT_EQ(reader.OpenRegular("in.txt"), 0);
  std::string_view view;
  LineExtent extent;
  std::uint64_t expectedStart = 0;
  // The views must match the strings one for one, and the extents must cover the content without
  // gap or overlap. For "a\r\nb\rc\nd" the starts are 0, 3 and 7: 0 + 1 + 2 for the CR LF, then 3
  // + 3 + 1 for the LF.
  for (std::size_t n = 0; reader.ReadLineView(view, cap, &extent); ++n) {
    EXPECT_LT(n, back.lines.size());
    // EXPECT_LT records a failure but does not stop, so this break keeps the index below inside
    // the vector when the views outnumber the strings.
    if (n >= back.lines.size()) break;
    EXPECT_EQ(view, back.lines[n]) << "ReadLineView differs from ReadLine";
    EXPECT_EQ(extent.start, expectedStart) << "line " << n + 1;
    // The extent gives the length of the line in the file, not of the part the cap lets through.
    // With cap 3, "abcdef\r\n" gives the view "abc" but the length 6, so the view is compared with
    // the first cap bytes of the extent.
    const std::string whole = content.substr(static_cast<std::size_t>(extent.start),
                                             static_cast<std::size_t>(extent.length));
    EXPECT_EQ(whole.substr(0, cap), view) << "line " << n + 1;
    back.ends.push_back(extent.end);
    const std::string_view ending = extent.end == LineEnd::kCrLf ? "\r\n"
                                    : extent.end == LineEnd::kLf ? "\n"
                                    : extent.end == LineEnd::kCr ? "\r"
                                                                 : "";
    // The bytes right behind the extent must be the line end it names. For LineEnd::kNone the
    // ending is empty and the comparison holds trivially; start + length may then equal the
    // content's size, which substr accepts as a position.
    EXPECT_EQ(content.substr(static_cast<std::size_t>(extent.start + extent.length), ending.size()),
              ending)
        << "line " << n + 1;
    // The next line must begin right behind this line end. After a line with LineEnd::kNone
    // nothing is added, as no line follows one.
    expectedStart = extent.start + extent.length + ending.size();
  }
  EXPECT_TRUE(view.empty());
  reader.Close();
  return back;
}

// For tests that compare lines only; the checks of extents and views in ReadAll still run for
// every content passed here.
Lines ReadAllLines(const std::string& content, std::size_t cap,
                   CtrlZRule rule = CtrlZRule::kEndsText) {
  return ReadAll(content, cap, rule).lines;
}

// The main rule in these cases: a CR alone ends a line only if the text holds no LF at all.
// "a\rb\r\rc" is four lines, but "a\rb\nc" is "a\rb" and "c", because the LF further on makes the
// earlier CR ordinary. Where Ctrl-Z ends the text, an LF behind it is not part of the text and
// changes nothing.
TEST(TextReaderTest, LineRules) {
  const struct {
    const char* what;
    // A std::string, not a char pointer, so that a case can hold a zero byte; such a case must
    // give its length, or the text would stop at the zero. The literals are split after \x1a
    // because a hex escape takes in every hex digit that follows: "\x1ab" would be one escape, not
    // Ctrl-Z and "b".
    std::string content;
    Lines lines;
    // Cases that leave the rule out are read with Ctrl-Z ending the text.
    CtrlZRule rule = CtrlZRule::kEndsText;
  } cases[] = {
      {"empty file", "", {}},
      {"last line without line end", "a", {"a"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n\nc", {"a", "b", "", "c"}},
      {"CR LF and LF mixed", "a\r\nb\nc\r\nd", {"a", "b", "c", "d"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"CR alone ends a line in a file without LF", "a\rb\r\rc", {"a", "b", "", "c"}},
      {"a lone CR is ordinary in a CR LF file", "a\rb\r\nc\r\n", {"a\rb", "c"}},
      {"a lone CR is ordinary in an LF file", "a\rb\nc", {"a\rb", "c"}},
      {"an LF far behind a lone CR", "a\rb\rc\rd\ne", {"a\rb\rc\rd", "e"}},
      {"CR CR LF", "a\r\r\nb", {"a\r", "b"}},
      {"LF before CR", "a\n\r\n", {"a", ""}},
      {"a lone CR as the last byte of an LF file", "a\nb\r", {"a", "b\r"}},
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
      {"an LF behind the ctrl-z does not count", "a\rb\x1a\nc", {"a", "b"}},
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
      {"query file: an LF behind a ctrl-z counts", "a\rb\x1a\nc", {"a\rb\x1a", "c"}, kQueryRule},
      {"other control bytes kept", std::string("a\0b\tc\r\n", 7), {std::string("a\0b\tc", 5)}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.content, 255, c.rule), c.lines) << c.what;
}

TEST(TextReaderTest, TellsHowEachLineEnded) {
  // The CR between "b" and "c" is text, as the file holds an LF, so there are three lines and not
  // four. The last one runs into the end of the file and has no line end.
  EXPECT_EQ(ReadAll("a\r\nb\rc\nd", 255).ends,
            (std::vector<LineEnd>{LineEnd::kCrLf, LineEnd::kLf, LineEnd::kNone}));
  // The closing CR ends "b" and opens no empty third line.
  EXPECT_EQ(ReadAll("a\rb\r", 255).ends, (std::vector<LineEnd>{LineEnd::kCr, LineEnd::kCr}));
  // Only the CR next to the LF belongs to the line end; the one before it stays in the line, which
  // is "a\r".
  EXPECT_EQ(ReadAll("a\r\r\n", 255).ends, std::vector<LineEnd>{LineEnd::kCrLf});
}

TEST(TextReaderTest, CapKeepsTheStartAndPassesOverTheRest) {
  // The cut part must be skipped up to its line end, or "def" would come back as a line of its
  // own. The last line has no line end and is cut just the same.
  EXPECT_EQ(ReadAllLines("abcdef\r\nxy\nlonger", 3), (Lines{"abc", "xy", "lon"}));
  // A cap of zero still gives one line, though empty, for each line in the file.
  EXPECT_EQ(ReadAllLines("abc\r\n\r\n", 0), (Lines{"", ""}));
  EXPECT_EQ(ReadAllLines(std::string(300, 'x') + "\r\nend", 255),
            (Lines{std::string(255, 'x'), "end"}));
  // A line cut just before its CR LF: the CR belongs to the line end, not to the line.
  EXPECT_EQ(ReadAllLines("abc\r\nd", 4), (Lines{"abc", "d"}));
}

TEST(TextReaderTest, LinesAcrossBlockBoundaries) {
  const std::string a(kBlock - 1, 'a');   // leaves one byte of the first block
  const std::string x(kBlock + 10, 'x');  // a first line longer than a block
  // The lengths place the line end to the byte. Behind "x\n", kBlock - 3 letters fill kBlock - 1
  // bytes, so the CR is the last byte of the first block and the LF the first of the second. With
  // kBlock - 2 letters the CR opens the second block, and with kBlock - 4 the CR LF closes the
  // first. The leading "x\n" shows the reader an LF before it meets that CR; the cases that start
  // with the long line leave the question open at the block's end.
  const struct {
    const char* what;
    std::string content;
    std::size_t cap;
    Lines lines;
    CtrlZRule rule = CtrlZRule::kEndsText;
  } cases[] = {
      {"CR last in block, LF first in next", a + "\r\nnext", kNoCap, {a, "next"}},
      {"CR last in block, no LF in the file", a + "\rnext", kNoCap, {a, "next"}},
      {"CR last in block, an LF later", a + "\rnext\nlast", kNoCap, {a + "\rnext", "last"}},
      {"CR last in block ends the file", a + "\r", kNoCap, {a}},
      {"CR LF across the boundary in an LF file",
       "x\n" + std::string(kBlock - 3, 'b') + "\r\nnext",
       kNoCap,
       {"x", std::string(kBlock - 3, 'b'), "next"}},
      {"CR LF across the boundary of a cut line",
       "x\n" + std::string(kBlock - 3, 'b') + "\r\nnext",
       255,
       {"x", std::string(255, 'b'), "next"}},
      {"CR first in the next block",
       "x\n" + std::string(kBlock - 2, 'b') + "\r\nnext",
       kNoCap,
       {"x", std::string(kBlock - 2, 'b'), "next"}},
      {"LF last in the block, a CR LF line first in the next",
       "x\n" + std::string(kBlock - 4, 'b') + "\r\nnext\r\nlast",
       kNoCap,
       {"x", std::string(kBlock - 4, 'b'), "next", "last"}},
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
      {"a long first line, then LF lines", x + "\na\r\nb", 255, {std::string(255, 'x'), "a", "b"}},
      {"a long first line ending at a lone CR, an LF later",
       x + "\ry\nz",
       kNoCap,
       {x + "\ry", "z"}},
      {"a long first line ending at a CR, no LF at all",
       x + "\ry\rz",
       255,
       {std::string(255, 'x'), "y", "z"}},
      {"LF lines over several blocks", a + "\n" + a + "\nend", kNoCap, {a, a, "end"}},
  };
  for (const auto& c : cases) {
    const Lines lines = ReadAllLines(c.content, c.cap, c.rule);
    // A plain truth check, so that a failure prints the case and the number of lines instead of
    // strings of up to three blocks.
    EXPECT_TRUE(lines == c.lines) << c.what << ": " << lines.size() << " lines";
  }
}

// The line lengths vary, so line ends fall at shifting places around the block boundaries, and
// each line carries its own number, so a lost, doubled or torn line shows up in the comparison.
TEST(TextReaderTest, ManyShortLinesOverSeveralBlocks) {
  for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
    std::string content;
    Lines expected;
    for (int i = 0; content.size() < 3 * kBlock; ++i) {
      // Zero to twelve letters and then the number: 0 gives "0", 14 gives "q14".
      expected.push_back(std::string(static_cast<std::size_t>(i % 13), 'q') + std::to_string(i));
      // Every third line of an LF file ends with CR LF, and holds a lone CR.
      const bool mixed = std::string_view(lineEnd) == "\n" && i % 3 == 0;
      if (mixed) expected.back() += "\r.";
      content += expected.back() + (mixed ? "\r\n" : lineEnd);
    }
    EXPECT_TRUE(ReadAllLines(content, 255) == expected) << ::testing::PrintToString(lineEnd);
  }
}

// Reads a byte or two at a time, as a system may: the reader must not lean on full blocks.
class ShortReads : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  // Gives one byte at an even offset and two at an odd one, or fewer if fewer are asked for. Read
  // in order from the start, the three bytes of a byte-order mark arrive as one and then two, so a
  // reader that judged the mark by its first read alone would miss it.
  int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
             std::size_t& got) override {
    return TestPlatform::ReadAt(file, offset, buffer, std::min<std::size_t>(size, 1 + offset % 2),
                                got);
  }
};

// A byte-order mark at the very start of an operator's file is no part of its first line;
// the query file keeps it. Anywhere else, or incomplete, it is text.
TEST(TextReaderTest, SkipsAByteOrderMarkAtTheStartOfAnOperatorsFile) {
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    const char* what;
    std::string content;
    CtrlZRule rule;
    Lines lines;
    // What the reader must report right after the open, before a line is asked for.
    bool skipped;
  } cases[] = {
      {"CR LF lines", mark + "a\r\nb\r\n", CtrlZRule::kEndsText, {"a", "b"}, true},
      {"CR-only lines", mark + "a\rb\r", CtrlZRule::kEndsText, {"a", "b"}, true},
      {"the mark alone", mark, CtrlZRule::kEndsText, {}, true},
      {"an empty first line", mark + "\r\nx", CtrlZRule::kEndsText, {"", "x"}, true},
      {"a second mark is text", mark + mark + "a", CtrlZRule::kEndsText, {mark + "a"}, true},
      {"a mark on the second line is text",
       "a\n" + mark + "b",
       CtrlZRule::kEndsText,
       {"a", mark + "b"},
       false},
      {"part of a mark",
       "\xEF\xBB"
       "a\n",
       CtrlZRule::kEndsText,
       {"\xEF\xBB"
        "a"},
       false},
      {"two bytes of a mark", "\xEF\xBB", CtrlZRule::kEndsText, {"\xEF\xBB"}, false},
      {"the query file keeps it", mark + "a\r\n", kQueryRule, {mark + "a"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform files;
    files.files["in.txt"] = c.content;
    ShortReads shortReads(files);
    // The same content is read through whole reads and through short ones, and must give the same
    // result. The casts give both pointers one type, which the braced list needs.
    for (Platform* platform :
         {static_cast<Platform*>(&files), static_cast<Platform*>(&shortReads)}) {
      TextReader reader(*platform, c.rule);
      ASSERT_EQ(reader.OpenRegular("in.txt"), 0);
      EXPECT_EQ(reader.ByteOrderMarkSkipped(), c.skipped);
      Lines lines;
      std::string_view line;
      LineExtent extent;
      for (bool first = true; reader.ReadLineView(line, 255, &extent); first = false) {
        if (first) {
          // Extents count from the start of the file, not from the end of the mark, so the first
          // line starts at 3 when a mark was skipped. For the mark alone there is no line, and
          // this check does not run.
          EXPECT_EQ(extent.start, c.skipped ? 3u : 0u);
        }
        lines.emplace_back(line);
      }
      EXPECT_EQ(lines, c.lines);
      reader.Close();
    }
  }
  // The query file's rule with the mark skipped on request.
  MemoryPlatform files;
  files.files["in.txt"] = mark + "a\r\n";
  // The third argument overrides what the Ctrl-Z rule would otherwise bring with it: with
  // kQueryRule alone, the table above expects the mark to stay in the first line.
  TextReader reader(files, kQueryRule, ByteOrderMarkRule::kSkipped);
  ASSERT_EQ(reader.OpenRegular("in.txt"), 0);
  std::string line;
  EXPECT_TRUE(reader.ReadLine(line, 255));
  EXPECT_EQ(line, "a");
}

// The line ends are told from the file as it is read: a file that holds an LF is read once.
// Only a CR that no LF follows, before any LF, makes the reader look further ahead.
TEST(TextReaderTest, ReadsAFileOnceUnlessALoneCarriageReturnComesFirst) {
  // Each line is 19 bytes, so the text ends at 786,448 bytes, 16 past three blocks: four blocks,
  // the last one nearly empty.
  std::string lf;
  while (lf.size() < 3 * kBlock) lf += "line of an LF file\n";
  const struct {
    const char* what;
    std::string content;
    long lookAheads;  // reads beyond one of each block and the one that finds the end
  } cases[] = {
      {"LF lines", lf, 0},
      {"CR LF lines", "a\r\n" + lf, 0},
      {"a lone CR before the first LF, which is not in the first block",
       "a\rb" + std::string(kBlock - 3, 'x') + "\n" + lf, 1},
  };
  for (const auto& c : cases) {
    MemoryPlatform files;
    files.files["in.txt"] = c.content;
    TestPlatform platform(files);
    TextReader reader(platform);
    ASSERT_EQ(reader.OpenRegular("in.txt"), 0);
    std::string_view line;
    while (reader.ReadLineView(line, 255)) {
    }
    // Closed before the count is taken, because the sum below expects the close among the
    // operations.
    reader.Close();
    // Rounded up to whole blocks. The plain LF file takes 4 reads and a fifth that finds the end;
    // the last case has 1,048,593 bytes, so 5 blocks, the end and one look-ahead make 7.
    const long blocks = static_cast<long>((c.content.size() + kBlock - 1) / kBlock);
    // Every operation but the open and the close is a read.
    EXPECT_EQ(platform.fileOperations - 2, blocks + 1 + c.lookAheads) << c.what;
  }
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
      // The result is not checked, since a failed read during the open must come as an exception
      // and not as a returned error, unlike a file that cannot be opened.
      reader.OpenRegular("in.txt");
      std::string line;
      while (reader.ReadLine(line, 255)) {
      }
      reader.Close();
      // Reached only if nothing was thrown. FAIL returns from the test, so the remaining rounds do
      // not run.
      FAIL() << "no I/O error stop";
    } catch (const IoErrorStop& stop) {
      // The platform's error number must arrive unchanged, together with the name the file was
      // opened by.
      EXPECT_EQ(stop.error, 5);
      EXPECT_EQ(stop.fileName, "in.txt");
    }
  }
}

// A file that cannot be opened is left to the caller as a nonzero result, with no exception. The
// same reader is used for both tries, so a failed open must leave it fit for another.
TEST(TextReaderTest, OpenFailuresAreReturned) {
  ScratchDir dir;
  TestPlatform platform;
  TextReader reader(platform);
  EXPECT_NE(reader.OpenRegular("missing.txt"), 0);
  std::filesystem::create_directory("folder");
  EXPECT_NE(reader.OpenRegular("folder"), 0);  // a directory is not a file
}

TEST(TextWriterTest, WritesLinesWithCarriageReturnAndLineFeed) {
  ScratchDir dir;
  TestPlatform platform;
  TextWriter writer;
  ASSERT_EQ(CreateForWriting(platform, "out.txt", writer), 0);
  writer.Write("first");
  writer.EndLine();
  writer.Put('x');
  // Write passes bytes on as they are: an LF or CR inside the text is not turned into CR LF, and
  // only EndLine adds one. The explicit length keeps the zero byte.
  writer.Write(std::string("\n\r\0", 3));
  writer.EndLine();
  writer.Close();
  EXPECT_EQ(ReadFile("out.txt"), std::string("first\r\nx\n\r\0\r\n", 13));
}

TEST(TextWriterTest, KeepsOrderAcrossBlocks) {
  ScratchDir dir;
  WriteFile("out.txt", "old content that must go");
  TestPlatform platform;
  TextWriter writer;
  ASSERT_EQ(CreateForWriting(platform, "out.txt", writer), 0);
  std::string expected;
  // Pieces below, at and above the block size and of several blocks, so that some fit beside what
  // is already waiting and others do not. Each has its own letter, "a" to "h", and a "|" behind
  // it, so pieces out of order, lost or cut short change the result.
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
  TextWriter writer;
  ASSERT_EQ(CreateForWriting(platform, "out.txt", writer), 0);
  const std::string line(1000, 'w');
  std::size_t written = 0;
  // Writes past two full stretches and at least one block more, overshooting by less than one line
  // of 1000 bytes. Two hints are expected: the rest behind the second stretch asks for none, not
  // even at the close.
  while (written < 2 * kWriteBehind + kBlock) {
    writer.Write(line);
    written += line.size();
  }
  writer.Close();
  EXPECT_EQ(platform.writeBackHints, 2);
  EXPECT_EQ(ReadFile("out.txt").size(), written);

  TestPlatform small;
  TextWriter smallWriter;
  ASSERT_EQ(CreateForWriting(small, "small.txt", smallWriter), 0);
  smallWriter.Write(line);
  smallWriter.Close();
  // A file shorter than one stretch is closed without any hint.
  EXPECT_EQ(small.writeBackHints, 0);
}

TEST(TextWriterTest, FailuresStopTheRun) {
  ScratchDir dir;
  for (const long failAt : {1L, 2L}) {  // after the create: the write, then the close
    SCOPED_TRACE(failAt);
    TestPlatform platform;
    TextWriter writer;
    ASSERT_EQ(CreateForWriting(platform, "out.txt", writer), 0);
    // The create has already used up operations, so the failing one is counted from here: 1 is the
    // write, 2 the close.
    platform.failAt = platform.fileOperations + failAt;
    platform.failError = 28;
    // Stands outside the try block: four bytes must stay in the writer until the close. If Write
    // passed them on at once, the first round's exception would escape the handler.
    writer.Write("text");
    try {
      // Does both remaining operations, writing what is held and then closing the file, so either
      // failure must surface from this call.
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
