// Whole runs over a copy of the example set in examples/: the announcement it gives is pinned
// byte for byte by tests/golden/example.out, whose footer shows the date of the test
// platform's clock (2024-03-03).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/identification.h"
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

const std::filesystem::path kSourceDir = KESTRUNE_SOURCE_DIR;

class ExampleTest : public ::testing::Test {
 protected:
  ExampleTest() {
    for (const auto& file : std::filesystem::directory_iterator(kSourceDir / "examples")) {
      std::filesystem::copy(file.path(), dir.path() / file.path().filename());
    }
  }

  int Run() {
    platform.consoleLines.clear();
    return RunKestrune(platform, platform, {"kestrune", "kestrune.cfg"});
  }

  // The configuration with `line` added at its end (a later line wins).
  void Configure(const std::string& line) {
    WriteFile("kestrune.cfg", ReadFile("kestrune.cfg") + line + "\r\n");
  }

  ScratchDir dir;
  TestPlatform platform;
};

TEST_F(ExampleTest, WritesTheGoldenAnnouncement) {
  ASSERT_EQ(Run(), 0);
  const std::string golden = ReadFile((kSourceDir / "tests/golden/example.out").string());
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ReadFile("kestrune.out"), golden);
  EXPECT_TRUE(FileExists("newarea.flg"));
  for (const std::string& line : platform.consoleLines) {
    EXPECT_NE(line.substr(0, 3), " ? ") << line;
  }
}

TEST_F(ExampleTest, SecondRunFindsNothingAndDeletesTheEmptyAnnouncement) {
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(FileExists("kestrune.out"));
}

TEST_F(ExampleTest, EmptyAnnouncementKeptWhenAsked) {
  ASSERT_EQ(Run(), 0);
  Configure("WRITEEMPTYANNOUNCES YES");
  ASSERT_EQ(Run(), 0);
  const std::string out = ReadFile("kestrune.out");
  EXPECT_EQ(
      out, ReadFile("header.txt") +
               "=============================================================================\r\n"
               " 0 areas, 0 files, 0 bytes (0K) in this announcement.\r\n"
               " Written by " +
               IdentificationLine() + " on 2024-03-03.\r\n" +
               "=============================================================================\r\n");
}

// `text` with every CR LF as a lone LF, as an ordinary Linux editor writes it.
std::string WithLineFeedEnds(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

// The example set written with LF line ends (configuration, header, template, footer and the
// query file) gives the same announcement and the same marks; the query file keeps its LF.
TEST_F(ExampleTest, LineFeedFilesGiveTheSameAnnouncementAndMarks) {
  const std::string query = ReadFile("qiv.que");
  ASSERT_EQ(Run(), 0);
  const std::string announcement = ReadFile("kestrune.out");
  const std::string marked = ReadFile("qiv.que");
  ASSERT_NE(marked, query);
  for (const char* name : {"kestrune.cfg", "header.txt", "kestrune.tpl", "footer.txt"}) {
    WriteFile(name, WithLineFeedEnds(ReadFile(name)));
  }
  ASSERT_EQ(query.find('\r'), query.find("\r\n")) << "the example query file has a lone CR";
  WriteFile("qiv.que", WithLineFeedEnds(query));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile("kestrune.out"), announcement);
  EXPECT_EQ(ReadFile("qiv.que"), WithLineFeedEnds(marked));
}

}  // namespace
}  // namespace kestrune
