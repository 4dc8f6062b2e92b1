// Whole runs over hostile input: binary garbage, lines of ten megabytes, a query file of a
// million lines, a template of a hundred thousand lines, files that are directories. Every
// run must end with a clear result (an announcement, a warning line or its fatal status)
// and must neither crash nor lose a character of the query file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "query/query_reader.h"
#include "run/run.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;
constexpr char kClosingLine[] = "Kestrune end its not easy work.";

constexpr char kConfiguration[] =
    "HEADER header.txt\r\n"
    "FOOTER footer.txt\r\n"
    "BADAREANAME Rejected\r\n";
constexpr char kHeader[] = "Header line\r\n";
constexpr char kTemplate[] = "Area @a (@t files)\r\n@l( @f,14 @s,10,r @d,50@n)\r\n";
constexpr char kFooter[] = "@F files in @A areas\r\n";
constexpr char kQuery[] =
    "Announce ONE.ZIP UTILS + 100 2:240/1 00 00 \"First file.\"\r\n"
    "Announce TWO.ZIP GAMES + 200 2:240/1 00 00 \"Second file.\"\r\n";

// Bytes of every value from a fixed seed, without Ctrl-Z, so that the readers meet all of
// them instead of stopping at the first end-of-text mark.
std::string Garbage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() % 256);
    if (c == '\x1a') c = 'Z';
  }
  return bytes;
}

// The whole file in one read; the stream iterator of ReadFile is slow for tens of megabytes.
std::string ReadBig(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::string content(std::filesystem::file_size(name), '\0');
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

class BadInputTest : public ::testing::Test {
 protected:
  BadInputTest() {
    WriteFile("kestrune.cfg", kConfiguration);
    WriteFile("header.txt", kHeader);
    WriteFile("kestrune.tpl", kTemplate);
    WriteFile("footer.txt", kFooter);
    WriteFile("qiv.que", kQuery);
  }

  int Run() { return RunKestrune(platform, platform, {"kestrune"}); }

  bool Console(const std::string& line) const {
    const auto& lines = platform.consoleLines;
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // A run that ended normally, left its announcement and gave the busy flag back.
  void ExpectNormalEnd(int status) {
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(platform.errorLines.empty());
    ASSERT_FALSE(platform.consoleLines.empty());
    EXPECT_EQ(platform.consoleLines.back(), kClosingLine);
    EXPECT_TRUE(FileExists("kestrune.out"));
    EXPECT_FALSE(FileExists("qiv.bsy"));
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string().find(".kestrune-"), std::string::npos)
          << "a new query file was left: " << entry.path();
    }
  }

  ScratchDir scratch;
  TestPlatform platform;
};

TEST_F(BadInputTest, GarbageConfigurationIsReportedLineByLine) {
  WriteFile("kestrune.cfg", Garbage(64 * 1024, 1));
  ExpectNormalEnd(Run());
  const auto unknown = std::count_if(
      platform.consoleLines.begin(), platform.consoleLines.end(),
      [](const std::string& line) { return line.starts_with("? Unknown keyword on string "); });
  EXPECT_GT(unknown, 100);
  EXPECT_NE(ReadFile("kestrune.out").find("ONE.ZIP"), std::string::npos);
}

// Garbage lines and Announce lines with garbage fields: the run files what it can, and the
// marking keeps every byte but the units digits of flags, each of which gets bit 0 set.
TEST_F(BadInputTest, GarbageQueryFileKeepsEveryLine) {
  std::string query = "Announce a.zip AREA + 1 o 00 00 \"    due\"\r\n";
  std::mt19937 random(2);
  for (int i = 0; i < 2000; ++i) {
    const std::string noise = Garbage(random() % 400, static_cast<unsigned>(i));
    query += (i % 2 == 0 ? "Announce " : "") + noise + "\r\n";
  }
  WriteFile("qiv.que", query);
  ExpectNormalEnd(Run());
  const std::string marked = ReadFile("qiv.que");
  ASSERT_EQ(marked.size(), query.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (marked[i] == query[i]) continue;
    ++changed;
    ASSERT_TRUE(query[i] >= '0' && query[i] <= '8' && (query[i] - '0') % 2 == 0) << i;
    ASSERT_EQ(marked[i], query[i] + 1) << i;
  }
  EXPECT_GT(changed, 0u);
}

TEST_F(BadInputTest, GarbageTemplateIsRenderedForEveryArea) {
  WriteFile("kestrune.tpl", Garbage(64 * 1024, 3));
  ExpectNormalEnd(Run());
  const std::string announcement = ReadFile("kestrune.out");
  EXPECT_TRUE(announcement.starts_with("Header line\r\n"));
  EXPECT_TRUE(announcement.ends_with("2 files in 2 areas\r\n"));
}

TEST_F(BadInputTest, TenMegabyteConfigurationLineCountsWithItsFirstCharacters) {
  WriteFile("kestrune.cfg",
            "HEADER header.txt " + std::string(kTenMegabytes, 'x') + "\r\nFOOTER footer.txt\r\n");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(ReadFile("kestrune.out").starts_with("Header line\r\n"));
  EXPECT_TRUE(ReadFile("kestrune.out").ends_with("2 files in 2 areas\r\n"));
}

TEST_F(BadInputTest, TenMegabyteQueryLineIsAnnouncedAndCarriedWhole) {
  const std::string description(kTenMegabytes, 'd');
  const std::string before = std::string(kQuery) + "Announce BIG.ZIP UTILS + 300 2:240/1 00 00 \"" +
                             description + "\"\r\n";
  WriteFile("qiv.que", before);
  ExpectNormalEnd(Run());
  EXPECT_NE(ReadFile("kestrune.out").find("BIG.ZIP"), std::string::npos);
  std::string after = before;
  for (std::size_t at = after.find(" 00 00 "); at != std::string::npos;
       at = after.find(" 00 00 ", at + 1)) {
    after[at + 2] = '1';
  }
  EXPECT_TRUE(ReadBig("qiv.que") == after);
}

TEST_F(BadInputTest, TenMegabyteTemplateLineIsRenderedFromItsFirstCharacters) {
  WriteFile("kestrune.tpl", std::string(kTenMegabytes, 'a') + "\r\nArea @a\r\n");
  ExpectNormalEnd(Run());
  const std::string announcement = ReadFile("kestrune.out");
  EXPECT_LT(announcement.size(), 4096u);
  EXPECT_NE(announcement.find("Area GAMES\r\n"), std::string::npos);
}

// Far beyond the table and beyond 16-bit line numbers: the areas fill up, the lines without
// room are left for a later run, and a file's description is still found by its line number.
TEST_F(BadInputTest, MillionLineQueryFile) {
  constexpr std::size_t kLines = 1000000;
  constexpr std::size_t kLateLine = 900001;
  std::string query;
  query.reserve(kLines * 8);
  for (std::size_t line = 1; line <= kLines; ++line) {
    if (line == kLateLine) {
      query += "Announce LATE.ZIP LATE + 1 o 00 00 \"    Found far down.\"\r\n";
    } else if (line % 1000 == 0) {
      query += "Announce F" + std::to_string(line) + " A" + std::to_string(line % 70000) +
               " + 1 o 00 00 \"due\"\r\n";
    } else if (line % 10 == 0) {
      query += "Announce OLD.ZIP A + 1 o 01 00 \"old\"\r\n";
    } else {
      query += "x\r\n";
    }
  }
  WriteFile("qiv.que", query);
  ExpectNormalEnd(Run());
  EXPECT_TRUE(
      Console(" ? No room for 1 line in area LATE (60 areas already), left for a later run."));
  const std::string rewritten = ReadBig("qiv.que");
  EXPECT_EQ(CountOf(rewritten, "\r\n"), kLines);
  EXPECT_EQ(CountOf(rewritten, "LATE + 1 o 00 00"), 1u);
}

// Lines that are marked without announcing anything ("<NEW>" lines passed over) are noted up
// to a bound on the bytes their marks hold, so that no query file can take the run's memory:
// the rest wait, with a warning, for a later run.
TEST_F(BadInputTest, MarksOfLinesThatAnnounceNothingAreBounded) {
  const std::string line = "Announce N.ZIP <NEW> + 1 o 00 00 \"new\"\r\n";
  // A mark holds its line's characters up to the units digit of the flags.
  const std::size_t markBytes = sizeof(QueueMark) + line.find(" 00 00") + 3;
  const std::size_t kept = kMaxMarkBytesOfUnfiledLines / markBytes;
  const std::size_t lines = kept + 5;
  std::string query;
  query.reserve(lines * line.size());
  for (std::size_t n = 0; n < lines; ++n) query += line;
  WriteFile("qiv.que", query);
  WriteFile("kestrune.cfg", std::string(kConfiguration) + "SHOWNEWAREA NO\r\n");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Console(" ? The marks of lines that announce nothing fill 16 MiB; from line " +
                      std::to_string(kept + 1) + " on they wait for a later run."));
  const std::string marked = ReadBig("qiv.que");
  EXPECT_EQ(CountOf(marked, " 01 00 "), kept);
  EXPECT_EQ(CountOf(marked, " 00 00 "), 5u);
}

TEST_F(BadInputTest, DescriptionOfALineBeyondSixteenBitNumbers) {
  std::string query;
  for (int line = 1; line <= 70000; ++line) query += "Poll 2:240/1 00\r\n";
  query += "Announce LATE.ZIP LATE + 1 o 00 00 \"    Found far down.\"\r\n";
  WriteFile("qiv.que", query);
  ExpectNormalEnd(Run());
  const std::string announcement = ReadFile("kestrune.out");
  const std::size_t name = announcement.find("LATE.ZIP");
  const std::size_t description = announcement.find("Found far down.");
  ASSERT_NE(name, std::string::npos);
  ASSERT_NE(description, std::string::npos);
  EXPECT_EQ(announcement.find('\r', name), description + 15) << announcement;
}

TEST_F(BadInputTest, HundredThousandLineTemplate) {
  constexpr std::size_t kTemplateLines = 100000;
  std::string body;
  body.reserve(kTemplateLines * 16);
  for (std::size_t line = 0; line < kTemplateLines; ++line) body += "@a @t @l(@f )\r\n";
  WriteFile("kestrune.tpl", body);
  ExpectNormalEnd(Run());
  const std::string announcement = ReadFile("kestrune.out");
  EXPECT_EQ(CountOf(announcement, "UTILS 1 ONE.ZIP \r\n"), kTemplateLines);
  EXPECT_EQ(CountOf(announcement, "GAMES 1 TWO.ZIP \r\n"), kTemplateLines);
}

// A directory in place of a file is no file: the same result as a missing one.
struct DirectoryCase {
  const char* name;
  int status;
  const char* line;
};

// What ctest shows for a case: the file that is a directory.
void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }

class DirectoryInputTest : public BadInputTest,
                           public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryInputTest, EndsAsForAMissingFile) {
  const DirectoryCase& directory = GetParam();
  std::filesystem::remove(directory.name);
  std::filesystem::create_directory(directory.name);
  const int status = Run();
  EXPECT_EQ(status, directory.status);
  EXPECT_TRUE(platform.errorLines.empty());
  EXPECT_TRUE(Console(directory.line));
  EXPECT_FALSE(FileExists("qiv.bsy"));
  if (status == 0) {
    EXPECT_EQ(platform.consoleLines.back(), kClosingLine);
  } else {
    EXPECT_EQ(platform.consoleLines.back(), "Exiting with errorlevel " + std::to_string(status));
  }
  if (status != 0 && std::filesystem::is_regular_file("qiv.que")) {
    EXPECT_EQ(ReadFile("qiv.que"), kQuery);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DirectoryInputTest,
    ::testing::Values(DirectoryCase{"header.txt", 0, " ? Header not found."},
                      DirectoryCase{"footer.txt", 0, " ? Footer not found."},
                      DirectoryCase{"kestrune.cfg", 1, " ! Config not found."},
                      DirectoryCase{"qiv.que", 2, "QIV/tz sourcefile not found"},
                      DirectoryCase{"kestrune.tpl", 3, " ! Template file not found. Exiting"}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

}  // namespace
}  // namespace kestrune
