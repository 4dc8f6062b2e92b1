// The marking of the query file: that it changes nothing but the flags digits that the reader
// took, on both paths and under every kind of line end; that a line is marked only where the
// file still holds it as it was read; that the full rewrite keeps what is appended during it;
// that the file keeps its identity, links, owner and permission bits; and that it survives
// every failure.

#include "query/query_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"
#include "line_generator.h"
#include "memory_platform.h"
#include "query/query_line.h"
#include "query/query_reader.h"
#include "query/queue_record.h"
#include "query/queue_record_codec.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::FileExists;
using testing::LineGenerator;
using testing::MemoryPlatform;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

constexpr int kInjectedError = 5;

// The query file `name` as the run reaches it for the marking: walked to its directory. A
// walk that fails stops, as in a run.
FilePlace Walked(Platform& platform, const std::string& name) {
  FilePlace place;
  CheckIo(WalkTo(platform, name, LastLink::kFollow, place), "opening", name);
  return place;
}

// Both ways of marking: in place, and the full rewrite of a file that cannot be opened for
// writing.
enum class Path { kInPlace, kRewrite };

class QueryMarkingTest : public ::testing::Test {
 protected:
  // Reads and marks the query file on `path`, with `between` done to it between the two.
  std::string ReadAndMark(const std::string& content, Path path = Path::kInPlace,
                          const std::function<void()>& between = {}) {
    memory.files["qiv.que"] = content;
    memory.readOnly.clear();
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", showNewArea);
    if (between) between();
    if (path == Path::kRewrite) memory.readOnly.insert("qiv.que");
    MarkQueryFile(Walked(platform, "qiv.que"), FileAsRead(scan), scan.marks);
    EXPECT_EQ(Names(), std::vector<std::string>{"qiv.que"}) << "a file left behind";
    return memory.files["qiv.que"];
  }
  // The names of the files there are now.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, content] : memory.files) names.push_back(name);
    return names;
  }

  MemoryPlatform memory;
  TestPlatform platform{memory};
  bool showNewArea = true;
};

TEST_F(QueryMarkingTest, ChangesNothingButTheFlagsDigits) {
  struct Case {
    std::string content;
    std::string marked;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Announce a b + 1 o 00 00 \"d\"\r\n"
       "Announce a b + 1 o 02 00 \"d\"\r\n"
       "Announce a b + 1 o 08 00 \"d\"\r\n"
       "Announce a b + 1 o 64 00 \"d\"\r\n",
       "Announce a b + 1 o 01 00 \"d\"\r\n"
       "Announce a b + 1 o 03 00 \"d\"\r\n"
       "Announce a b + 1 o 09 00 \"d\"\r\n"
       "Announce a b + 1 o 65 00 \"d\"\r\n"},
      {"Announce a b + 1 o 01 00 \"d\"\r\nAnnounce a b + 1 o 65 00 \"\" x\r\n"
       "Announce a b + 1 o 05 00 \"d\"\r\n",
       "Announce a b + 1 o 01 00 \"d\"\r\nAnnounce a b + 1 o 65 00 \"\" x\r\n"
       "Announce a b + 1 o 05 00 \"d\"\r\n"},
      // Quoted names with blanks are read whole: the flags are their own, not the size.
      {"Announce \"a b c.txt\" UTIL + 1 node1 00 00 \"...\"\r\n"
       "Announce \"x y.txt\" UTIL + 10 node1 01 00 \"...\"\r\n"
       "Announce \"tab\there\" UTIL + 10 node1 02 00 \"...\"\r\n",
       "Announce \"a b c.txt\" UTIL + 1 node1 01 00 \"...\"\r\n"
       "Announce \"x y.txt\" UTIL + 10 node1 01 00 \"...\"\r\n"
       "Announce \"tab\there\" UTIL + 10 node1 03 00 \"...\"\r\n"},
      // Not Announce lines: other keywords, empty lines, lower case.
      {"Received x 00 00\r\n\r\nannounce a b + 1 o 00 00 \"d\"\r\n",
       "Received x 00 00\r\n\r\nannounce a b + 1 o 00 00 \"d\"\r\n"},
      // A keyword behind blanks, however many: marked on the sixth word behind the first nine
      // characters, which its reading took for the flags.
      {"             Announce b + 1 o 00 00 \"d\"\r\n"
       "            Announce b + 1 o 00 00 \"d\"\r\n"
       "                              Announce b + 1 o 00 00 \"d\"\r\n",
       "             Announce b + 1 o 01 00 \"d\"\r\n"
       "            Announce b + 1 o 01 00 \"d\"\r\n"
       "                              Announce b + 1 o 01 00 \"d\"\r\n"},
      // Announce lines without flags: nothing to mark.
      {"Announce\r\nAnnounce x\r\n", "Announce\r\nAnnounce x\r\n"},
      {"Announce\ta b + 1 o 00 00 \"d\"\r\n", "Announce\ta b + 1 o 01 00 \"d\"\r\n"},
      // Every line end stays as it is: LF, CR LF, a lone CR inside a line, CR CR LF, a last
      // line without a line end, CR line ends throughout.
      {"one\rtwo\n2\r\nAnnounce a b + 1 o 00 00 \"d\"\nthree",
       "one\rtwo\n2\r\nAnnounce a b + 1 o 01 00 \"d\"\nthree"},
      {"one\r\r\nAnnounce a b + 1 o 00 00 \"d\"", "one\r\r\nAnnounce a b + 1 o 01 00 \"d\""},
      {"Announce a b + 1 o 00 00 \"d\"\nx", "Announce a b + 1 o 01 00 \"d\"\nx"},
      {"Announce a b + 1 o 00 00 \"d\r\"\r\n", "Announce a b + 1 o 01 00 \"d\r\"\r\n"},
      {"Announce a b + 1 o 00 00 \"d\"\rAnnounce a b + 1 o 08 00 \"d\"\r",
       "Announce a b + 1 o 01 00 \"d\"\rAnnounce a b + 1 o 09 00 \"d\"\r"},
      // A Ctrl-Z is kept, the final one too.
      {"one\r\ntwo\x1a\r\nAnnounce a b + 1 o 00 00 \"d\"\r\n",
       "one\r\ntwo\x1a\r\nAnnounce a b + 1 o 01 00 \"d\"\r\n"},
      {"Announce a b + 1 o 00 00 \"d\x1a\"\r\n\x1a", "Announce a b + 1 o 01 00 \"d\x1a\"\r\n\x1a"},
      {"\x1a", "\x1a"},
  };
  for (const Case& c : cases) {
    for (const Path path : {Path::kInPlace, Path::kRewrite}) {
      EXPECT_EQ(ReadAndMark(c.content, path), c.marked) << c.content;
    }
  }
}

TEST_F(QueryMarkingTest, CarriesVeryLongLinesWhole) {
  const std::string description(100000, 'x');
  const std::string other(70000, 'y');
  const std::string longName = "Announce " + std::string(5000, 'n') + " b + 1 o 02 00 \"d\"\r\n";
  const std::string query = "Announce a b + 1 o 00 00 \"" + description + "\"\r\n" + other +
                            "\r\n" + longName + "no line end";
  // The long name hides the flags from the reader's 255 characters: it takes none, so that
  // line stays as it is.
  const std::string marked = "Announce a b + 1 o 01 00 \"" + description + "\"\r\n" + other +
                             "\r\n" + longName + "no line end";
  EXPECT_TRUE(ReadAndMark(query) == marked);
  EXPECT_TRUE(ReadAndMark(query, Path::kRewrite) == marked);
}

// The normal path writes the marked digits and nothing else, into the file itself, after
// reading back the lines of marks that lie close together in one piece.
TEST_F(QueryMarkingTest, MarksInPlaceWithOneReadForMarksCloseTogether) {
  memory.files["qiv.que"] = "Announce a b + 1 o 00 00 \"d\"\r\nAnnounce a b + 1 o 02 00 \"d\"\r\n";
  const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
  const long reading = platform.fileOperations;
  MarkQueryFile(Walked(platform, "qiv.que"), FileAsRead(scan), scan.marks);
  // No new file: the walk, open for update, one read back, a look at the size, two writes,
  // sync, close, and the directory's close.
  EXPECT_EQ(platform.fileOperations - reading, 9);
  EXPECT_EQ(Names(), std::vector<std::string>{"qiv.que"});
  EXPECT_EQ(memory.files["qiv.que"],
            "Announce a b + 1 o 01 00 \"d\"\r\nAnnounce a b + 1 o 03 00 \"d\"\r\n");

  // Nothing to mark: the file is not even opened; only its directory, walked here, is closed.
  const QueryScan none = ReadQueryFile(platform, "qiv.que", true);
  FilePlace place = Walked(platform, "qiv.que");
  const long walked = platform.fileOperations;
  MarkQueryFile(std::move(place), FileAsRead(none), none.marks);
  EXPECT_EQ(platform.fileOperations, walked + 1);
  EXPECT_EQ(platform.failedOperation, "");
}

// Lines that the processor adds after the read are not marked on either path; they are kept
// whole.
TEST_F(QueryMarkingTest, LinesAddedAfterTheReadStayUnmarked) {
  const std::string read = "Announce a b + 1 o 00 00 \"d\"\r\n";
  const std::string added = "Announce c d + 2 o 00 00 \"e\"\r\n";
  const auto append = [&] { memory.files["qiv.que"] += added; };
  for (const Path path : {Path::kInPlace, Path::kRewrite}) {
    EXPECT_EQ(ReadAndMark(read, path, append), "Announce a b + 1 o 01 00 \"d\"\r\n" + added);
    EXPECT_EQ(ReadAndMark("x\r\n" + read + "y", path, append),
              "x\r\nAnnounce a b + 1 o 01 00 \"d\"\r\ny" + added);
  }
}

// Cuts the query file short at the first look at its size, the one between the read back of
// the marks' lines and their writes, as another writer might that does not keep to the busy
// flag.
class CuttingPlatform : public TestPlatform {
 public:
  CuttingPlatform(MemoryPlatform& memory, std::size_t cutTo)
      : TestPlatform(memory), memory_(memory), cutTo_(cutTo) {}
  int StatusOf(FileHandle file, FileStatus& status) override {
    if (!cut_) memory_.files["qiv.que"].resize(cutTo_);
    cut_ = true;
    return TestPlatform::StatusOf(file, status);
  }

 private:
  MemoryPlatform& memory_;
  std::size_t cutTo_;
  bool cut_ = false;
};

// A file cut short between the read back and the writes: no digit is written past its new
// end (the file keeps the size it was cut to), a digit it still reaches is set, and one
// warning tells how many lines the marking could not reach.
TEST(QueryMarkingCutTest, NoDigitIsWrittenPastAnEndThatMovedBack) {
  const std::string first = "Announce a b + 1 o 00 00 \"d\"\r\n";
  const std::string second = "Announce c d + 2 o 02 00 \"e\"\r\n";
  const std::string firstMarked = "Announce a b + 1 o 01 00 \"d\"\r\n";
  const struct {
    std::size_t cutTo;
    std::string left;
    std::string warning;
  } cases[] = {
      {first.size() + 10, firstMarked + second.substr(0, 10),
       " ? The query file qiv.que shrank during the run: 1 line past its new end left "
       "unmarked."},
      {0, "",
       " ? The query file qiv.que shrank during the run: 2 lines past its new end left "
       "unmarked."},
      {first.size() + second.size(), firstMarked + "Announce c d + 2 o 03 00 \"e\"\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cutTo);
    MemoryPlatform memory;
    memory.files["qiv.que"] = first + second;
    CuttingPlatform platform(memory, c.cutTo);
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
    const MarkingReport report =
        MarkQueryFile(Walked(platform, "qiv.que"), FileAsRead(scan), scan.marks);
    EXPECT_EQ(memory.files["qiv.que"], c.left);
    EXPECT_EQ(report.warning, c.warning);
    EXPECT_TRUE(report.lateFailures.empty());
  }
}

// A file cut short after the reading and before the marking: both ways of marking set the
// digit the file still reaches, write nothing past its new end and warn of the line left.
TEST(QueryMarkingCutTest, BothWaysWarnOfMarksPastAnEndThatMovedBack) {
  const std::string first = "Announce a b + 1 o 00 00 \"d\"\r\n";
  const std::string second = "Announce c d + 2 o 02 00 \"e\"\r\n";
  for (const bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite ? "rewritten" : "in place");
    MemoryPlatform memory;
    memory.files["qiv.que"] = first + second;
    if (rewrite) memory.readOnly.insert("qiv.que");
    TestPlatform platform(memory);
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
    memory.files["qiv.que"].resize(first.size() + 10);
    const MarkingReport report =
        MarkQueryFile(Walked(platform, "qiv.que"), FileAsRead(scan), scan.marks);
    EXPECT_EQ(memory.files["qiv.que"], "Announce a b + 1 o 01 00 \"d\"\r\n" + second.substr(0, 10));
    EXPECT_EQ(report.warning,
              " ? The query file qiv.que shrank during the run: 1 line past its new end left "
              "unmarked.");
  }
}

// Appends to the query file after the rewrite has copied it to its end, as a processor that
// does not keep to the busy flag might, once only.
class AppendingPlatform : public TestPlatform {
 public:
  AppendingPlatform(MemoryPlatform& memory, std::string added)
      : TestPlatform(memory), memory_(memory), added_(std::move(added)) {}
  int GiveAccess(FileHandle file, const FileAccess& access) override {
    memory_.files["qiv.que"] += added_;
    added_.clear();
    return TestPlatform::GiveAccess(file, access);
  }

 private:
  MemoryPlatform& memory_;
  std::string added_;
};

// What is appended while the rewrite runs reaches the new file, and the disk before the
// rename: nothing is lost on that path, not even by a power cut once the rewrite is done.
TEST(QueryRewriteTest, KeepsWhatIsAppendedDuringTheCopy) {
  MemoryPlatform memory;
  const std::string added = "Announce late.zip b + 2 o 00 00 \"e\"\r\n";
  AppendingPlatform platform(memory, added);
  memory.files["qiv.que"] = "Announce a b + 1 o 00 00 \"d\"\r\nPoll";
  memory.SyncEverything();
  const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
  memory.readOnly.insert("qiv.que");
  MarkQueryFile(Walked(platform, "qiv.que"), FileAsRead(scan), scan.marks);
  const std::string marked = "Announce a b + 1 o 01 00 \"d\"\r\nPoll" + added;
  EXPECT_EQ(memory.files["qiv.que"], marked);
  memory.CutPower();
  EXPECT_EQ(memory.files["qiv.que"], marked);
}

// A mark is set only where the file still holds the mark's line as it was read, from the
// line's first character to the digit; a change behind the digit does not matter.
TEST_F(QueryMarkingTest, MarksOnlyWhereTheFileStillHoldsTheLineAsRead) {
  const std::string first = "Announce a b + 2000 o 00 00 \"d\"\r\n";
  const std::string second = "Announce c d + 2 o 00 00 \"e\"\r\n";
  const std::string firstMarked = "Announce a b + 2000 o 01 00 \"d\"\r\n";
  const struct {
    const char* what;
    std::string changed;
    std::string marked;
  } cases[] = {
      {"a line inserted before", "Poll\r\n" + first + second, "Poll\r\n" + first + second},
      {"the second line's digit changed", first + "Announce c d + 2 o 04 00 \"e\"\r\n",
       firstMarked + "Announce c d + 2 o 04 00 \"e\"\r\n"},
      {"cut short", first, firstMarked},
      {"cut inside the second line", first + "Announce c d", firstMarked + "Announce c d"},
      {"a size digit changed", "Announce a b + 2001 o 00 00 \"d\"\r\n" + second,
       "Announce a b + 2001 o 00 00 \"d\"\r\nAnnounce c d + 2 o 01 00 \"e\"\r\n"},
      {"other lines of the same shape", "Announce x y + 2000 o 00 00 \"d\"\r\n" + second,
       "Announce x y + 2000 o 00 00 \"d\"\r\nAnnounce c d + 2 o 01 00 \"e\"\r\n"},
      {"a changed description", first + "Announce c d + 2 o 00 00 \"E\"\r\n",
       firstMarked + "Announce c d + 2 o 01 00 \"E\"\r\n"},
  };
  for (const auto& c : cases) {
    for (const Path path : {Path::kInPlace, Path::kRewrite}) {
      EXPECT_EQ(ReadAndMark(first + second, path, [&] { memory.files["qiv.que"] = c.changed; }),
                c.marked)
          << c.what << (path == Path::kInPlace ? ", in place" : ", rewritten");
    }
  }
  // Another file under the name, with the same content: its lines are the lines read.
  EXPECT_EQ(ReadAndMark(first + second, Path::kInPlace,
                        [&] {
                          memory.files.erase("qiv.que");
                          memory.files["qiv.que"] = first + second;
                        }),
            firstMarked + "Announce c d + 2 o 01 00 \"e\"\r\n");
}

// The rewrite copies the file in pieces of 256 KiB: a line that begins in one piece and has
// its digit in the next is compared in both, and marked only where both parts are as read.
TEST_F(QueryMarkingTest, ComparesALineThatRunsAcrossTwoPiecesOfTheCopy) {
  constexpr std::size_t kPiece = 256 * 1024;
  const std::string before = "Poll " + std::string(kPiece - 10 - 7, 'x') + "\r\n";
  const std::string line = "Announce a.zip UTIL + 1 o 00 00 \"d\"\r\n";  // 10 in the first piece
  ASSERT_EQ(before.size() + 10, kPiece);
  const auto with = [&](std::size_t at, char c) {
    std::string changed = before + line;
    changed[before.size() + at] = c;
    return changed;
  };
  const struct {
    const char* what;
    std::string changed;
    std::string marked;
  } cases[] = {
      {"as read", before + line, with(line.find(" o 00") + 4, '1')},
      {"changed in the first piece", with(9, 'b'), with(9, 'b')},
      {"changed in the second piece", with(14, 'X'), with(14, 'X')},
  };
  for (const auto& c : cases) {
    for (const Path path : {Path::kInPlace, Path::kRewrite}) {
      EXPECT_TRUE(ReadAndMark(before + line, path, [&] { memory.files["qiv.que"] = c.changed; }) ==
                  c.marked)
          << c.what << (path == Path::kInPlace ? ", in place" : ", rewritten");
    }
  }
}

TEST_F(QueryMarkingTest, LeavesLinesLeftOutByTheReaderUnmarked) {
  std::string content;
  for (int i = 0; i < 151; ++i) content += "Announce a AREA + 1 o 00 00 \"d\"\r\n";
  const std::string marked = ReadAndMark(content);
  EXPECT_EQ(std::count(marked.begin(), marked.end(), '\n'), 151);
  EXPECT_NE(marked.find("o 01 00"), std::string::npos);
  EXPECT_EQ(marked.substr(marked.size() - 33), "Announce a AREA + 1 o 00 00 \"d\"\r\n");
}

// The lines of `text` by the text-file rules, split here independently of the reader: a
// final Ctrl-Z is no text; in a text that holds an LF, each LF ends a line and a CR right
// before it belongs to the line end; in any other text, each CR ends a line.
struct SplitLine {
  std::size_t start = 0;
  std::string text;
};

std::vector<SplitLine> SplitLines(std::string_view text) {
  if (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
  const bool lineFeeds = text.find('\n') != std::string_view::npos;
  std::vector<SplitLine> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(lineFeeds ? '\n' : '\r', start), text.size());
    std::size_t length = end - start;
    if (lineFeeds && end < text.size() && length > 0 && text[end - 1] == '\r') --length;
    lines.push_back({start, std::string(text.substr(start, length))});
    start = end + 1;
  }
  return lines;
}

// How the reader must take one line, told from the codec's and the word splitter's public
// functions: by fields where the codec gives the whole line back (not through its cut) and
// each name is quoted or holds no blank, by words behind the first nine of its first 255
// characters otherwise.
struct ReaderView {
  bool announce = false;  // the first word is "Announce"
  bool newArea = false;   // the area that the new-area rule looks at is "<NEW>"
  int flags = 0;
  std::size_t unitsDigit = std::string::npos;  // of two-digit flags
};

bool IsWholeName(const std::string& value) {
  return value.starts_with('"') || value.find(' ') == std::string::npos;
}

ReaderView ViewOf(const std::string& line) {
  ReaderView view;
  const std::string_view cut = std::string_view(line).substr(0, kShortStringMax);
  view.announce = NthWord(cut, 1) == "Announce";
  const QueueRecord record = ParseAnnounceLine(line);
  QueueRecord bare = record;
  bare.description.clear();
  const bool uncut = FormatAnnounceLine(bare).size() + record.description.size() == line.size();
  if (line.size() <= kMaxRecordLine && uncut && FormatAnnounceLine(record) == line &&
      IsWholeName(record.fileName) && IsWholeName(record.areaName)) {
    // Flags that differ in both digits: the formatted line differs first in the tens digit.
    QueueRecord other = record;
    other.flags = static_cast<std::uint16_t>((record.flags / 10 + 1) % 10 * 10 +
                                             (record.flags % 10 + 1) % 10);
    const std::string changed = FormatAnnounceLine(other);
    std::size_t at = 0;
    while (changed[at] == line[at]) ++at;
    view.newArea = record.areaName == "<NEW>";
    view.flags = record.flags;
    view.unitsDigit = at + 1;
    return view;
  }
  const std::string_view words = cut.substr(std::min<std::size_t>(9, cut.size()));
  view.newArea = NthWord(line, 3) == "<NEW>";
  const std::string_view flags = NthWord(words, 6);
  view.flags = ReadNumber(flags);
  if (flags.size() == 2 && flags[0] >= '0' && flags[0] <= '9' && flags[1] >= '0' &&
      flags[1] <= '9') {
    view.unitsDigit = static_cast<std::size_t>(flags.data() - line.data()) + 1;
  }
  return view;
}

bool IsAnnouncedValue(int flags) { return flags == 1 || flags == 3 || flags == 9 || flags == 65; }

// The property that users rely on, over generated query files that mix quoted names with
// blanks and tabs, damaged and long lines, lines behind up to 30 blanks or tabs, lone CRs,
// LF and CR LF lines, CR line ends, files without a last line end and a final Ctrl-Z: a line
// is marked only where the run announced it or drops it on purpose (a "<NEW>" line while new
// areas are off), exactly in the units digit of the flags that its reading took, wherever
// its keyword stands; every announced line is marked; a due line that no mark could set is
// left out, not announced. Both paths give the same bytes, and the next run over the marked
// file announces none of the lines that the first one announced.
TEST_F(QueryMarkingTest, MarksExactlyTheFlagsTheReaderTook) {
  LineGenerator generator(4711);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    showNewArea = round % 2 == 0;
    const std::string content = generator.QueryFile(round % 10 == 0 ? 400 : 40);
    memory.files["qiv.que"] = content;
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", showNewArea);
    const auto filedLines = [](const QueryScan& read) {
      std::set<std::uint32_t> filed;
      for (const AreaRecord& area : read.areaTable.areas) {
        for (const FileEntry& entry : area.entries) filed.insert(entry.queueLine);
      }
      return filed;
    };
    const std::set<std::uint32_t> filed = filedLines(scan);
    const std::set<std::uint32_t> unmarkable(scan.unmarkable.firstLines.begin(),
                                             scan.unmarkable.firstLines.end());
    const std::string marked = ReadAndMark(content);
    ASSERT_EQ(ReadAndMark(content, Path::kRewrite), marked) << "the two paths differ";
    ASSERT_EQ(marked.size(), content.size());

    const std::vector<SplitLine> lines = SplitLines(content);
    std::uint64_t unmarkableSeen = 0;
    for (std::uint32_t n = 1; n <= lines.size(); ++n) {
      const SplitLine& line = lines[n - 1];
      const ReaderView view = ViewOf(line.text);
      const std::size_t end = line.start + line.text.size();
      std::size_t changed = std::string::npos;
      for (std::size_t i = line.start; i < end; ++i) {
        if (marked[i] == content[i]) continue;
        ASSERT_EQ(changed, std::string::npos) << "two changes in line " << n;
        changed = i - line.start;
      }
      const bool due = view.announce && !IsAnnouncedValue(view.flags);
      const bool dropped = !showNewArea && due && view.newArea;
      const bool markable =
          view.unitsDigit != std::string::npos && (line.text[view.unitsDigit] - '0') % 2 == 0;
      SCOPED_TRACE(::testing::PrintToString(line.text.substr(0, 200)));
      if (due && !dropped && !markable) {
        ++unmarkableSeen;
        EXPECT_EQ(filed.count(n), 0u) << "line " << n << " cannot be marked, yet is announced";
        if (unmarkableSeen <= kListedUnmarkableLines) {
          EXPECT_EQ(unmarkable.count(n), 1u) << n;
        }
      }
      if (changed == std::string::npos) {
        EXPECT_FALSE(markable && (filed.count(n) != 0 || dropped)) << "line " << n << " not marked";
        continue;
      }
      ASSERT_TRUE(filed.count(n) != 0 || dropped) << "line " << n << " announces nothing";
      ASSERT_EQ(changed, view.unitsDigit) << "line " << n;
      ASSERT_EQ(marked[line.start + changed], MarkedDigit(line.text[changed]));
    }
    EXPECT_EQ(scan.unmarkable.count, unmarkableSeen);
    for (std::size_t i = 0; i < content.size(); ++i) {
      if (marked[i] == content[i]) continue;
      const auto inLine = std::find_if(lines.begin(), lines.end(), [&](const SplitLine& l) {
        return i >= l.start && i < l.start + l.text.size();
      });
      ASSERT_NE(inLine, lines.end()) << "a byte changed outside every line at " << i;
    }

    // The next run over the marked file announces none of the lines that this one did.
    for (const std::uint32_t n : filedLines(ReadQueryFile(platform, "qiv.que", showNewArea))) {
      EXPECT_EQ(filed.count(n), 0u) << "line " << n << " announced on two runs";
    }
  }
}

// The real file system: identity, links, owner and permission bits.
class QueryFileOnDiskTest : public ::testing::Test {
 protected:
  // The identity of the file `name` reaches now.
  FileIdentity IdentityOf(const std::string& name) {
    const FilePlace place = Walked(platform, name);
    FileStatus status;
    EXPECT_EQ(place.directory.Status(place.leaf, status), 0);
    return status.stamp.identity;
  }

  void Mark(Path path) {
    platform.updateRefused = path == Path::kRewrite;
    const QueryScan scan = ReadQueryFile(platform, queryName, true);
    MarkQueryFile(Walked(platform, queryName), FileAsRead(scan), scan.marks);
  }

  ScratchDir scratch;
  TestPlatform platform;
  std::string queryName = "qiv.que";
};

constexpr char kDue[] = "Announce a b + 1 o 00 00 \"d\"\r\n";
constexpr char kMarked[] = "Announce a b + 1 o 01 00 \"d\"\r\n";

TEST_F(QueryFileOnDiskTest, KeepsItsIdentityAndPermissionsOnBothPaths) {
  namespace fs = std::filesystem;
  for (const Path path : {Path::kInPlace, Path::kRewrite}) {
    SCOPED_TRACE(path == Path::kInPlace ? "in place" : "rewrite");
    WriteFile(queryName, std::string(kDue) + "no line end");
    fs::permissions(queryName,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::perms before = fs::status(queryName).permissions();
    const auto identity = IdentityOf(queryName);
    Mark(path);
    EXPECT_EQ(ReadFile(queryName), std::string(kMarked) + "no line end");
    EXPECT_EQ(fs::status(queryName).permissions(), before);
    EXPECT_EQ(IdentityOf(queryName) == identity, path == Path::kInPlace)
        << "only the rewrite makes a new file";
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    fs::remove(queryName);
  }
}

TEST_F(QueryFileOnDiskTest, RewritesAQueryFileInAnotherDirectory) {
  std::filesystem::create_directory("inbound");
  queryName = "inbound/qiv.que";
  WriteFile(queryName, std::string("x\n") + kDue);
  Mark(Path::kRewrite);
  EXPECT_EQ(ReadFile(queryName), std::string("x\n") + kMarked);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("inbound"),
                          std::filesystem::directory_iterator()),
            1);
}

// A query file whose name is as long as a name may be: the rewrite's new file still finds a
// name beside it.
TEST_F(QueryFileOnDiskTest, RewritesAQueryFileWithTheLongestName) {
  queryName = std::string(255, 'q');
  WriteFile(queryName, kDue);
  ASSERT_TRUE(FileExists(queryName));
  Mark(Path::kRewrite);
  EXPECT_EQ(ReadFile(queryName), kMarked);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);
}

// Swaps the new file's name for a symbolic link to another file just before the rewrite sets
// the owner and permission bits, as a user who may write the query file's directory could.
class SwappingPlatform : public TestPlatform {
 public:
  int CreateTemporaryIn(FileHandle directory, const std::string& beside, FileHandle& file,
                        std::string& leaf) override {
    const int error = TestPlatform::CreateTemporaryIn(directory, beside, file, leaf);
    newName = leaf;
    return error;
  }
  int GiveAccess(FileHandle file, const FileAccess& access) override {
    std::filesystem::remove(newName);
    std::filesystem::create_symlink(std::filesystem::absolute("victim"), newName);
    return TestPlatform::GiveAccess(file, access);
  }
  std::string newName;
};

// The owner and permission bits go to the new file through its open handle, never through
// its name: a link swapped in under the name hands no other file the query file's bits.
TEST(QueryRewriteOnDiskTest, SetsOwnerAndPermissionsOnTheOpenFileOnly) {
  namespace fs = std::filesystem;
  ScratchDir scratch;
  WriteFile("victim", "secret");
  fs::permissions("victim", fs::perms::owner_read | fs::perms::owner_write);
  WriteFile("qiv.que", kDue);
  fs::permissions("qiv.que", fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
  std::error_code noLinks;
  fs::create_symlink("victim", "probe", noLinks);
  if (noLinks) GTEST_SKIP() << "this system makes no symbolic links";
  fs::remove("probe");
  SwappingPlatform platform;
  platform.updateRefused = true;
  const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
  MarkQueryFile(Walked(platform, "qiv.que"), FileAsRead(scan), scan.marks);
  EXPECT_EQ(fs::status("victim").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile("victim"), "secret");
}

// Every file operation of the marking fails in turn, on both paths. Each failure but the last
// stops the run with the injected error; the last (the close after the in-place sync, the
// directory's sync after the rename) comes once every mark is synced and is returned. Every
// line of the query file is then as it was or marked and nothing else changed, the file is
// never missing, and no new file is left beside it.
class MarkingFailureTest : public ::testing::TestWithParam<Path> {};

TEST_P(MarkingFailureTest, QueryFileIsNeverLostOrPartial) {
  const Path path = GetParam();
  const std::string before =
      std::string("keep\r\n") + kDue + "Announce c d + 1 o 02 00 \"e\"\r\ntail\rend";
  const std::string after =
      std::string("keep\r\n") + kMarked + "Announce c d + 1 o 03 00 \"e\"\r\ntail\rend";
  MemoryPlatform memory;
  if (path == Path::kRewrite) memory.readOnly.insert("qiv.que");
  long operations = 0;
  {
    TestPlatform platform(memory);
    memory.files["qiv.que"] = before;
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
    const long reading = platform.fileOperations;
    MarkQueryFile(Walked(platform, "qiv.que"), FileAsRead(scan), scan.marks);
    ASSERT_EQ(memory.files["qiv.que"], after);
    operations = platform.fileOperations - reading;
  }
  ASSERT_GT(operations, 4);
  std::vector<std::string> sequence;
  for (long failAt = 1; failAt <= operations; ++failAt) {
    memory.files.clear();
    memory.files["qiv.que"] = before;
    TestPlatform platform(memory);
    const QueryScan scan = ReadQueryFile(platform, "qiv.que", true);
    platform.failAt = platform.fileOperations + failAt;
    platform.failError = kInjectedError;
    try {
      const MarkingReport report =
          MarkQueryFile(Walked(platform, "qiv.que"), FileAsRead(scan), scan.marks);
      const std::vector<IoErrorStop>& late = report.lateFailures;
      EXPECT_EQ(memory.files["qiv.que"], after);
      EXPECT_EQ(report.warning, "");
      if (failAt == operations - 1) {
        // What is left once the marks are synced is only reported back.
        ASSERT_EQ(late.size(), 1u);
        EXPECT_EQ(late[0].error, kInjectedError);
      } else if (failAt == operations) {
        // The directory's close, once all is done, is nothing to report.
        EXPECT_EQ(platform.failedOperation, "close directory");
        EXPECT_TRUE(late.empty());
      } else {
        // An open for writing that fails only hands the marking to the rewrite.
        EXPECT_EQ(platform.failedOperation, "open for update") << failAt;
        EXPECT_TRUE(late.empty());
      }
    } catch (const IoErrorStop& stop) {
      EXPECT_EQ(stop.error, kInjectedError);
      // The stop names the query file, beside which the new file was to be made.
      if (platform.failedOperation == "create temporary") {
        EXPECT_EQ(stop.operation + " " + stop.fileName, "creating a file beside qiv.que");
      }
    }
    sequence.push_back(platform.failedOperation);
    SCOPED_TRACE(platform.failedOperation + " " + std::to_string(failAt));
    ASSERT_EQ(memory.files.count("qiv.que"), 1u);
    const std::string content = memory.files["qiv.que"];
    // Each line as it was or marked: the old content with some of the marked digits set.
    ASSERT_EQ(content.size(), before.size()) << content;
    for (std::size_t i = 0; i < content.size(); ++i) {
      if (content[i] != before[i]) {
        EXPECT_EQ(content[i], after[i]) << i;
      }
    }
    EXPECT_EQ(memory.files.size(), 1u) << "a new file was left behind";
    EXPECT_TRUE(platform.removedOnInterrupt.empty());
    // The new file is registered for removal on an interrupt, and taken off again, only while
    // interrupts are held: an interrupt never removes a name that is no longer the run's.
    for (const std::string& entry : platform.interruptLog) {
      EXPECT_TRUE(entry.ends_with(" held")) << entry;
    }
    EXPECT_EQ(platform.interruptsHeld, 0);
  }
  if (path == Path::kRewrite) {
    // The new content reaches the disk before it takes the query file's name, and the
    // rename itself is made durable last.
    const auto rename = std::find(sequence.begin(), sequence.end(), "rename");
    EXPECT_NE(std::find(sequence.begin(), rename, "sync"), rename);
    EXPECT_EQ(sequence[sequence.size() - 2], "sync directory");
  } else {
    // The lines are read back, and the file's size looked at, before any digit is written.
    const auto write = std::find(sequence.begin(), sequence.end(), "write at");
    EXPECT_NE(std::find(sequence.begin(), write, "read"), write);
    EXPECT_NE(std::find(sequence.begin(), write, "file status"), write);
    EXPECT_EQ(sequence[sequence.size() - 2], "close");
  }
  EXPECT_EQ(sequence.back(), "close directory");
}

INSTANTIATE_TEST_SUITE_P(Paths, MarkingFailureTest,
                         ::testing::Values(Path::kInPlace, Path::kRewrite), [](const auto& info) {
                           return info.param == Path::kInPlace ? "InPlace" : "Rewrite";
                         });

}  // namespace
}  // namespace kestrune
