// The system platform's file contract, the same on every build: files shared with other
// handles, the exclusive create of the busy flag, marks written into a file held open, the
// new file beside the query file and the atomic replace; and its clock.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace kestrune {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Reads the whole file through the platform; fails the test on any error.
std::string ReadAll(Platform& platform, FileHandle file) {
  std::string text;
  char buffer[7];  // small, so that a file takes several reads
  for (;;) {
    std::size_t got = 0;
    EXPECT_EQ(platform.ReadAt(file, text.size(), buffer, sizeof buffer, got), 0);
    if (got == 0) return text;
    text.append(buffer, got);
  }
}

// The names in the current directory, sorted.
std::vector<std::string> FileNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PlatformTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  Platform& platform = SystemPlatform();
};

// The processor may hold the query file open (sharing everything) while a run reads it,
// replaces it by the rewritten file and deletes files beside it.
TEST_F(PlatformTest, QueryFileHeldOpenByAnotherHandleDoesNotStopARun) {
  WriteFile("qiv.que", "Announce one\r\n");
  FileHandle held = 0;
  ASSERT_EQ(platform.OpenForReading("qiv.que", held), 0);

  FileHandle reader = 0;
  ASSERT_EQ(platform.OpenForReading("qiv.que", reader), 0);
  EXPECT_EQ(ReadAll(platform, reader), "Announce one\r\n");
  EXPECT_EQ(platform.Close(reader), 0);

  FileHandle temporary = 0;
  std::string temporaryName;
  ASSERT_EQ(platform.CreateTemporaryBeside("qiv.que", temporary, temporaryName), 0);
  ASSERT_EQ(platform.Write(temporary, "Announce two\r\n", 14), 0);
  EXPECT_EQ(platform.CopyOwnerAndPermissions(held, temporary), 0);
  ASSERT_EQ(platform.Sync(temporary), 0);
  ASSERT_EQ(platform.Close(temporary), 0);
  EXPECT_EQ(platform.Replace(temporaryName, "qiv.que"), 0);
  EXPECT_EQ(platform.SyncDirectoryOf("qiv.que"), 0);

  // The holder goes on reading the old file; the name now gives the new one.
  EXPECT_EQ(ReadAll(platform, held), "Announce one\r\n");
  EXPECT_EQ(platform.Close(held), 0);
  EXPECT_EQ(ReadFile("qiv.que"), "Announce two\r\n");
  EXPECT_EQ(FileNames(), std::vector<std::string>{"qiv.que"});
}

// The normal marking: single bytes written into the query file itself while the processor
// holds it open; the file stays the same file, and the holder sees the change.
TEST_F(PlatformTest, BytesWrittenInPlaceIntoAFileHeldOpen) {
  WriteFile("qiv.que", "Announce a b + 1 o 00 00\r\n");
  FileHandle held = 0;
  ASSERT_EQ(platform.OpenForReading("qiv.que", held), 0);
  FileIdentity before;
  ASSERT_EQ(platform.IdentifyName("qiv.que", before), 0);

  FileHandle file = 0;
  ASSERT_EQ(platform.OpenForUpdate("qiv.que", file), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(platform.SizeOf(file, size), 0);
  EXPECT_EQ(size, 26u);
  char digit = 0;
  std::size_t got = 0;
  ASSERT_EQ(platform.ReadAt(file, 20, &digit, 1, got), 0);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(digit, '0');
  ASSERT_EQ(platform.WriteAt(file, 20, "1", 1), 0);
  ASSERT_EQ(platform.Sync(file), 0);
  FileIdentity during;
  ASSERT_EQ(platform.IdentifyFile(file, during), 0);
  ASSERT_EQ(platform.Close(file), 0);

  EXPECT_EQ(ReadAll(platform, held), "Announce a b + 1 o 01 00\r\n");
  EXPECT_EQ(platform.Close(held), 0);
  FileIdentity after;
  ASSERT_EQ(platform.IdentifyName("qiv.que", after), 0);
  EXPECT_EQ(during, before);
  EXPECT_EQ(after, before);
}

// A query file whose name is as long as the system lets it be still gets a new file beside
// it: the part of the new name taken from the query file's is shortened to fit.
TEST_F(PlatformTest, TemporaryNameBesideALongNameFitsTheLimits) {
  std::filesystem::create_directory("inbound");
  // The longest name up to 250 characters that this system creates in the directory (where a
  // whole path is limited, the limit falls below 250).
  std::string queryName;
  FileHandle file = 0;
  for (std::size_t length = 250; length > 0; --length) {
    queryName = "inbound/" + std::string(length, 'q');
    if (platform.CreateExclusive(queryName, file) == 0) break;
  }
  ASSERT_EQ(platform.Close(file), 0);
  ASSERT_GT(queryName.size(), 8u + 200);
  FileHandle temporary = 0;
  std::string temporaryName;
  ASSERT_EQ(platform.CreateTemporaryBeside(queryName, temporary, temporaryName), 0);
  EXPECT_EQ(platform.Close(temporary), 0);
  EXPECT_EQ(std::filesystem::path(temporaryName).parent_path(), "inbound") << temporaryName;
  EXPECT_TRUE(FileExists(temporaryName));
  EXPECT_LE(std::filesystem::path(temporaryName).filename().string().size(), 255u);
  EXPECT_EQ(temporaryName.rfind("inbound/qqqq", 0), 0u) << temporaryName;
  EXPECT_EQ(platform.Replace(temporaryName, queryName), 0);
}

// Each new file beside the query file has a name of its own in the query file's directory.
TEST_F(PlatformTest, TemporaryFilesBesideTheQueryFileHaveNamesOfTheirOwn) {
  std::filesystem::create_directory("inbound");
  WriteFile("inbound/qiv.que", "x");
  FileHandle first = 0;
  FileHandle second = 0;
  std::string firstName;
  std::string secondName;
  ASSERT_EQ(platform.CreateTemporaryBeside("inbound/qiv.que", first, firstName), 0);
  ASSERT_EQ(platform.CreateTemporaryBeside("inbound/qiv.que", second, secondName), 0);
  EXPECT_NE(firstName, secondName);
  for (const std::string& name : {firstName, secondName}) {
    EXPECT_EQ(std::filesystem::path(name).parent_path(), "inbound") << name;
    EXPECT_TRUE(FileExists(name)) << name;
  }
  EXPECT_EQ(platform.Close(first), 0);
  EXPECT_EQ(platform.Close(second), 0);
  EXPECT_EQ(ReadFile("inbound/qiv.que"), "x");
}

TEST_F(PlatformTest, FileHeldOpenCanStillBeDeleted) {
  WriteFile("kestrune.out", "text");
  FileHandle held = 0;
  ASSERT_EQ(platform.OpenForReading("kestrune.out", held), 0);
  EXPECT_EQ(platform.Delete("kestrune.out"), 0);
  EXPECT_EQ(platform.Close(held), 0);
  EXPECT_FALSE(FileExists("kestrune.out"));
}

// A file the run creates stays open to readers while it is written.
TEST_F(PlatformTest, CreatedFileCanBeReadThroughAnotherHandle) {
  FileHandle writer = 0;
  ASSERT_EQ(platform.CreateOrReplace("kestrune.out", writer), 0);
  ASSERT_EQ(platform.Write(writer, "header\r\n", 8), 0);
  ASSERT_EQ(platform.Sync(writer), 0);

  FileHandle reader = 0;
  ASSERT_EQ(platform.OpenForReading("kestrune.out", reader), 0);
  EXPECT_EQ(ReadAll(platform, reader), "header\r\n");
  EXPECT_EQ(platform.Close(reader), 0);
  EXPECT_EQ(platform.Close(writer), 0);
}

TEST_F(PlatformTest, CreateOrReplaceEmptiesAnExistingFile) {
  WriteFile("done.flg", "old contents");
  FileHandle file = 0;
  ASSERT_EQ(platform.CreateOrReplace("done.flg", file), 0);
  EXPECT_EQ(ReadAll(platform, file), "");
  EXPECT_EQ(platform.Close(file), 0);
  EXPECT_EQ(ReadFile("done.flg"), "");
}

// The busy flag: a second exclusive create of the same name fails as "already exists" and
// leaves the first one's file alone.
TEST_F(PlatformTest, ExclusiveCreateRefusesAnExistingFile) {
  FileHandle first = 0;
  ASSERT_EQ(platform.CreateExclusive("qiv.bsy", first), 0);
  ASSERT_EQ(platform.Write(first, "x", 1), 0);

  FileHandle second = 0;
  const int error = platform.CreateExclusive("qiv.bsy", second);
  EXPECT_NE(error, 0);
  EXPECT_TRUE(platform.IsAlreadyExists(error)) << error << " " << platform.ErrorText(error);
  EXPECT_EQ(platform.Close(first), 0);
  EXPECT_EQ(ReadFile("qiv.bsy"), "x");
}

TEST_F(PlatformTest, ReplaceGivesTheNewFileTheOldName) {
  WriteFile("qiv.que", "old");
  WriteFile("qiv.que.new", "new");
  EXPECT_EQ(platform.Replace("qiv.que.new", "qiv.que"), 0);
  EXPECT_EQ(ReadFile("qiv.que"), "new");
  EXPECT_FALSE(FileExists("qiv.que.new"));
}

// Failures give a non-zero error number that classifies as neither special case and has a
// one-line text.
TEST_F(PlatformTest, FailuresReportTheSystemError) {
  std::filesystem::create_directory("area");
  FileHandle file = 0;
  const std::string cases[] = {"missing.que", "area", "nodir/qiv.que"};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    const int error = platform.OpenForReading(name, file);
    EXPECT_NE(error, 0);
    EXPECT_NE(platform.OpenRegularForReading(name, file), 0);
    EXPECT_NE(platform.OpenForUpdate(name, file), 0);
    EXPECT_FALSE(platform.IsAlreadyExists(error));
    const std::string text = platform.ErrorText(error);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  EXPECT_NE(platform.Delete("missing.que"), 0);
  EXPECT_NE(platform.Replace("missing.tmp", "qiv.que"), 0);
  EXPECT_NE(platform.CopyOwnerAndPermissions(-1, -1), 0);  // no open files
  std::string name;
  EXPECT_NE(platform.CreateTemporaryBeside("nodir/qiv.que", file, name), 0);
  FileIdentity identity;
  EXPECT_NE(platform.IdentifyName("missing.que", identity), 0);
  FileHandle created = 0;
  EXPECT_NE(platform.CreateOrReplace("nodir/kestrune.out", created), 0);
  // What a check asks before a run would create a file: its directory must be there.
  EXPECT_NE(platform.MayCreateFileNamed("nodir/kestrune.out"), 0);
  WriteFile("plain", "");
  EXPECT_NE(platform.MayCreateFileNamed("plain/kestrune.out"), 0);
  EXPECT_EQ(platform.MayCreateFileNamed("kestrune.out"), 0);
  EXPECT_EQ(platform.MayCreateFileNamed("area/kestrune.out"), 0);
}

// The identity by which two names are found to be one file: the same under every spelling
// of a file or a directory (a directory's name may end in a slash), another for another
// file, the same for a file open and by name; a name that reaches nothing has none.
TEST_F(PlatformTest, IdentityIsTheSameUnderEverySpellingOfAFile) {
  std::filesystem::create_directory("sub");
  WriteFile("sub/qiv.que", "x");
  WriteFile("other.que", "x");
  FileIdentity file, sameFile, otherFile, directory, sameDirectory, here, sameHere, open;
  ASSERT_EQ(platform.IdentifyName("sub/qiv.que", file), 0);
  ASSERT_EQ(platform.IdentifyName("./sub//qiv.que", sameFile), 0);
  ASSERT_EQ(platform.IdentifyName("other.que", otherFile), 0);
  EXPECT_EQ(file, sameFile);
  EXPECT_NE(file, otherFile);
  ASSERT_EQ(platform.IdentifyName("sub", directory), 0);
  ASSERT_EQ(platform.IdentifyName("sub/", sameDirectory), 0);
  ASSERT_EQ(platform.IdentifyName(".", here), 0);
  ASSERT_EQ(platform.IdentifyName("sub/../", sameHere), 0);
  EXPECT_EQ(directory, sameDirectory);
  EXPECT_EQ(here, sameHere);
  EXPECT_NE(here, directory);
  FileHandle handle = 0;
  ASSERT_EQ(platform.OpenForReading("sub/qiv.que", handle), 0);
  EXPECT_EQ(platform.IdentifyFile(handle, open), 0);
  EXPECT_EQ(platform.Close(handle), 0);
  EXPECT_EQ(open, file);
  FileIdentity none;
  EXPECT_NE(platform.IdentifyName("missing.que", none), 0);
}

// A stamp tells a file that changed from the file as it was, and stays the same while the
// file does.
TEST_F(PlatformTest, StampChangesWithTheFile) {
  using std::filesystem::last_write_time;
  WriteFile("qiv.bsy", "");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  last_write_time("qiv.bsy", old);
  FileStamp first, again, renewed;
  ASSERT_EQ(platform.ReadStamp("qiv.bsy", first), 0);
  ASSERT_EQ(platform.ReadStamp("./qiv.bsy", again), 0);
  EXPECT_EQ(again, first);
  FileIdentity identity;
  ASSERT_EQ(platform.IdentifyName("qiv.bsy", identity), 0);
  EXPECT_EQ(first.identity, identity);
  last_write_time("qiv.bsy", old + std::chrono::minutes(1));  // beyond any file system's grain
  ASSERT_EQ(platform.ReadStamp("qiv.bsy", renewed), 0);
  EXPECT_EQ(renewed.identity, first.identity);
  EXPECT_NE(renewed, first);
  const int error = platform.ReadStamp("missing.bsy", renewed);
  EXPECT_NE(error, 0);
  EXPECT_TRUE(platform.IsNotFound(error));
  EXPECT_FALSE(platform.IsNotFound(0));
}

// The local time, taken back by its offset, is the universal time of the moment: the fields
// and the sign of the offset agree with the standard library's clock.
TEST(PlatformClockTest, LocalTimeAndOffsetGiveTheUniversalTime) {
  using namespace std::chrono;
  const auto before = floor<seconds>(system_clock::now());
  const LocalTime local = SystemPlatform().LocalTimeNow();
  const auto after = floor<seconds>(system_clock::now());
  const year_month_day date{year{local.year}, month{static_cast<unsigned>(local.month)},
                            day{static_cast<unsigned>(local.day)}};
  ASSERT_TRUE(date.ok()) << local.year << "-" << local.month << "-" << local.day;
  EXPECT_LT(local.hour, 24);
  EXPECT_LT(local.minute, 60);
  EXPECT_LE(local.second, 60);
  EXPECT_LE(std::abs(local.utcOffsetMinutes), 14 * 60);
  const auto universal = sys_days{date} + hours{local.hour} + minutes{local.minute} +
                         seconds{std::min(local.second, 59)} - minutes{local.utcOffsetMinutes};
  EXPECT_GE(universal, before - seconds{1});
  EXPECT_LE(universal, after);
}

}  // namespace
}  // namespace kestrune
