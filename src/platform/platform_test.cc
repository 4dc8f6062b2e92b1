// The system platform's file contract, the same on every build: the walk to a file's
// directory, files shared with other handles, the exclusive create of the busy flag, marks
// written into a file held open, the new file beside the query file and the atomic rename,
// what each way of opening takes, the names of temporary files; and its clock.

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
std::string ReadAll(const File& file) {
  std::string text;
  char buffer[7];  // small, so that a file takes several reads
  for (;;) {
    std::size_t got = 0;
    EXPECT_EQ(file.ReadAt(text.size(), buffer, sizeof buffer, got), 0);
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
  // The place of `name`, which the walk must reach.
  FilePlace Walked(const std::string& name) {
    FilePlace place;
    EXPECT_EQ(WalkTo(platform, name, LastLink::kFollow, place), 0) << name;
    return place;
  }
  // `name` opened as `mode` says; the test fails when it cannot be.
  File Opened(const std::string& name, OpenMode mode) {
    const FilePlace place = Walked(name);
    File file;
    EXPECT_EQ(place.directory.Open(place.leaf, mode, file), 0) << name;
    return file;
  }

  ScratchDir dir;
  Platform& platform = SystemPlatform();
};

// The processor may hold the query file open (sharing everything) while a run reads it,
// replaces it by the rewritten file and deletes files beside it.
TEST_F(PlatformTest, QueryFileHeldOpenByAnotherHandleDoesNotStopARun) {
  WriteFile("qiv.que", "Announce one\r\n");
  File held;
  ASSERT_EQ(OpenToRead(platform, "qiv.que", held), 0);

  const FilePlace place = Walked("qiv.que");
  EXPECT_EQ(place.leaf, "qiv.que");
  EXPECT_EQ(ReadAll(Opened("qiv.que", OpenMode::kReadRegular)), "Announce one\r\n");

  File temporary;
  std::string temporaryName;
  ASSERT_EQ(place.directory.CreateTemporary("qiv.que", temporary, temporaryName), 0);
  ASSERT_EQ(temporary.Write("Announce two\r\n", 14), 0);
  FileStatus old;
  ASSERT_EQ(held.Status(old), 0);
  EXPECT_EQ(temporary.GiveAccess(old.access), 0);
  ASSERT_EQ(temporary.Sync(), 0);
  ASSERT_EQ(temporary.Close(), 0);
  EXPECT_EQ(place.directory.Rename(temporaryName, "qiv.que"), 0);
  EXPECT_EQ(place.directory.Sync(), 0);

  // The holder goes on reading the old file; the name now gives the new one.
  EXPECT_EQ(ReadAll(held), "Announce one\r\n");
  EXPECT_EQ(held.Close(), 0);
  EXPECT_EQ(ReadFile("qiv.que"), "Announce two\r\n");
  EXPECT_EQ(FileNames(), std::vector<std::string>{"qiv.que"});
}

// The normal marking: single bytes written into the query file itself while the processor
// holds it open; the file stays the same file, and the holder sees the change.
TEST_F(PlatformTest, BytesWrittenInPlaceIntoAFileHeldOpen) {
  WriteFile("qiv.que", "Announce a b + 1 o 00 00\r\n");
  File held;
  ASSERT_EQ(OpenToRead(platform, "qiv.que", held), 0);
  FileStatus before;
  ASSERT_EQ(held.Status(before), 0);

  File file = Opened("qiv.que", OpenMode::kUpdateRegular);
  FileStatus during;
  ASSERT_EQ(file.Status(during), 0);
  EXPECT_EQ(during.size, 26u);
  EXPECT_EQ(during.kind, FileKind::kRegular);
  char digit = 0;
  std::size_t got = 0;
  ASSERT_EQ(file.ReadAt(20, &digit, 1, got), 0);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(digit, '0');
  ASSERT_EQ(file.WriteAt(20, "1", 1), 0);
  ASSERT_EQ(file.Sync(), 0);
  ASSERT_EQ(file.Close(), 0);

  EXPECT_EQ(ReadAll(held), "Announce a b + 1 o 01 00\r\n");
  const FilePlace place = Walked("qiv.que");
  FileStatus after;
  ASSERT_EQ(place.directory.Status("qiv.que", after), 0);
  EXPECT_EQ(during.stamp.identity, before.stamp.identity);
  EXPECT_EQ(after.stamp.identity, before.stamp.identity);
}

// A query file whose name is as long as the system lets it be still gets a new file beside
// it: the part of the new name taken from the query file's is shortened to fit, and the
// directory's temporary files are found by that shortened name.
TEST_F(PlatformTest, TemporaryNameBesideALongNameFitsTheLimits) {
  std::filesystem::create_directory("inbound");
  // The longest name up to 250 characters that this system creates in the directory (where a
  // whole path is limited, the limit falls below 250).
  const FilePlace inbound = Walked("inbound/x");
  std::string queryName;
  for (std::size_t length = 250; length > 0; --length) {
    queryName = std::string(length, 'q');
    File file;
    if (inbound.directory.Open(queryName, OpenMode::kCreateNew, file) == 0) break;
  }
  ASSERT_GT(queryName.size(), 200u);
  File temporary;
  std::string temporaryName;
  ASSERT_EQ(inbound.directory.CreateTemporary(queryName, temporary, temporaryName), 0);
  EXPECT_EQ(temporary.Close(), 0);
  EXPECT_TRUE(FileExists("inbound/" + temporaryName));
  EXPECT_LE(temporaryName.size(), 255u);
  EXPECT_EQ(temporaryName.rfind("qqqq", 0), 0u) << temporaryName;
  std::vector<std::string> temporaries;
  ASSERT_EQ(inbound.directory.ListTemporaries(queryName, temporaries), 0);
  EXPECT_EQ(temporaries, std::vector<std::string>{temporaryName});
  EXPECT_EQ(inbound.directory.Rename(temporaryName, queryName), 0);
}

// Each new file beside the query file has a name of its own in the query file's directory,
// of one form: the query file's name, ".kestrune-" and six letters or digits. Listing them
// finds these and nothing else.
TEST_F(PlatformTest, TemporaryFilesBesideTheQueryFileHaveNamesOfTheirOwn) {
  std::filesystem::create_directory("inbound");
  WriteFile("inbound/qiv.que", "x");
  // Names that are none of them: another file's, other suffixes, another directory's.
  for (const char* other :
       {"inbound/qiv.que.kestrune-abc", "inbound/qiv.que.kestrune-abc12!",
        "inbound/qiv.qu.kestrune-abc123", "inbound/qiv.que.old", "qiv.que.kestrune-abc123"}) {
    WriteFile(other, "");
  }
  const FilePlace place = Walked("inbound/qiv.que");
  File first;
  File second;
  std::string firstName;
  std::string secondName;
  ASSERT_EQ(place.directory.CreateTemporary(place.leaf, first, firstName), 0);
  ASSERT_EQ(place.directory.CreateTemporary(place.leaf, second, secondName), 0);
  EXPECT_NE(firstName, secondName);
  for (const std::string& name : {firstName, secondName}) {
    EXPECT_EQ(name.size(), std::string("qiv.que.kestrune-abc123").size()) << name;
    EXPECT_EQ(name.rfind("qiv.que.kestrune-", 0), 0u) << name;
    EXPECT_TRUE(FileExists("inbound/" + name)) << name;
  }
  std::vector<std::string> temporaries;
  ASSERT_EQ(place.directory.ListTemporaries(place.leaf, temporaries), 0);
  std::sort(temporaries.begin(), temporaries.end());
  std::vector<std::string> made = {firstName, secondName};
  std::sort(made.begin(), made.end());
  EXPECT_EQ(temporaries, made);
  EXPECT_EQ(place.NameOf(firstName), "inbound/" + firstName);
  EXPECT_EQ(first.Close(), 0);
  EXPECT_EQ(second.Close(), 0);
  EXPECT_EQ(ReadFile("inbound/qiv.que"), "x");
}

TEST_F(PlatformTest, FileHeldOpenCanStillBeDeleted) {
  WriteFile("kestrune.out", "text");
  File held;
  ASSERT_EQ(OpenToRead(platform, "kestrune.out", held), 0);
  EXPECT_EQ(Walked("kestrune.out").directory.Delete("kestrune.out"), 0);
  EXPECT_EQ(held.Close(), 0);
  EXPECT_FALSE(FileExists("kestrune.out"));
}

// A file the run creates stays open to readers while it is written; creating one over an
// existing file empties it.
TEST_F(PlatformTest, CreatedFileCanBeReadThroughAnotherHandle) {
  WriteFile("kestrune.out", "old contents");
  File writer = Opened("kestrune.out", OpenMode::kCreateOrEmpty);
  EXPECT_EQ(ReadFile("kestrune.out"), "");
  ASSERT_EQ(writer.Write("header\r\n", 8), 0);
  ASSERT_EQ(writer.Sync(), 0);

  File reader;
  ASSERT_EQ(OpenToRead(platform, "kestrune.out", reader), 0);
  EXPECT_EQ(ReadAll(reader), "header\r\n");
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_EQ(writer.Close(), 0);
  std::filesystem::remove("kestrune.out");
  Opened("kestrune.out", OpenMode::kCreateOrEmpty);
  EXPECT_TRUE(FileExists("kestrune.out"));
}

// The busy flag: a second exclusive create of the same name fails as "already exists" and
// leaves the first one's file alone.
TEST_F(PlatformTest, ExclusiveCreateRefusesAnExistingFile) {
  File first = Opened("qiv.bsy", OpenMode::kCreateNew);
  ASSERT_EQ(first.Write("x", 1), 0);

  const FilePlace place = Walked("qiv.bsy");
  File second;
  const int error = place.directory.Open(place.leaf, OpenMode::kCreateNew, second);
  EXPECT_NE(error, 0);
  EXPECT_TRUE(platform.IsAlreadyExists(error)) << error << " " << platform.ErrorText(error);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(first.Close(), 0);
  EXPECT_EQ(ReadFile("qiv.bsy"), "x");
}

TEST_F(PlatformTest, RenameGivesTheNewFileTheOldName) {
  WriteFile("qiv.que", "old");
  WriteFile("qiv.que.new", "new");
  EXPECT_EQ(Walked("qiv.que").directory.Rename("qiv.que.new", "qiv.que"), 0);
  EXPECT_EQ(ReadFile("qiv.que"), "new");
  EXPECT_FALSE(FileExists("qiv.que.new"));
}

// What each way of opening takes: a regular file for reading, updating and emptying; a
// directory for none of them; a file standing as it is only when it is no regular file.
TEST_F(PlatformTest, EachOpenTakesItsKindOfFile) {
  WriteFile("plain", "x");
  std::filesystem::create_directory("area");
  const FilePlace place = Walked("plain");
  for (const OpenMode mode :
       {OpenMode::kReadRegular, OpenMode::kUpdateRegular, OpenMode::kCreateOrEmpty,
        OpenMode::kWriteAsItStands, OpenMode::kAppend}) {
    SCOPED_TRACE(static_cast<int>(mode));
    File file;
    EXPECT_NE(place.directory.Open("area", mode, file), 0);
    EXPECT_FALSE(file.IsOpen());
    const int plain = place.directory.Open("plain", mode, file);
    EXPECT_EQ(plain == 0, mode != OpenMode::kWriteAsItStands) << plain;
  }
  FileStatus status;
  ASSERT_EQ(place.directory.Status("area", status), 0);
  EXPECT_EQ(status.kind, FileKind::kDirectory);
  ASSERT_EQ(place.directory.Status(".", status), 0);
  EXPECT_EQ(status.kind, FileKind::kDirectory);
  ASSERT_EQ(place.directory.Status("plain", status), 0);
  EXPECT_EQ(status.kind, FileKind::kRegular);
  EXPECT_TRUE(status.ownedByThisUser);
  EXPECT_EQ(status.size, 0u);  // emptied above
}

// An append makes the file when there is none and never empties one; every write goes to the
// end of the file as it is then, whoever else appends meanwhile.
TEST_F(PlatformTest, AppendsGoToTheEndOfTheFile) {
  const File first = Opened("run.log", OpenMode::kAppend);
  ASSERT_TRUE(FileExists("run.log"));
  ASSERT_EQ(first.Write("one\n", 4), 0);
  const File second = Opened("run.log", OpenMode::kAppend);
  ASSERT_EQ(second.Write("two\n", 4), 0);
  ASSERT_EQ(first.Write("three\n", 6), 0);
  EXPECT_EQ(ReadFile("run.log"), "one\ntwo\nthree\n");
  FileStatus status;
  ASSERT_EQ(first.Status(status), 0);
  EXPECT_EQ(status.kind, FileKind::kRegular);
}

// A file without a name: it is written and read back through its handle, and no name of it
// shows in its directory, neither while it is open nor after.
TEST_F(PlatformTest, UnnamedFileLeavesNoName) {
  WriteFile("qiv.que", "Announce one\r\n");
  const std::vector<std::string> before = FileNames();
  const FilePlace place = Walked("qiv.que");
  File file;
  ASSERT_EQ(place.directory.CreateUnnamed(place.leaf, file), 0);
#ifndef _WIN32  // Windows deletes it at the close, and shows its name until then
  EXPECT_EQ(FileNames(), before);
#endif
  ASSERT_EQ(file.Write("the list\n", 9), 0);
  ASSERT_EQ(file.Write("and more\n", 9), 0);
  EXPECT_EQ(ReadAll(file), "the list\nand more\n");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(FileNames(), before);
}

// Failures give a non-zero error number that classifies as neither special case and has a
// one-line text.
TEST_F(PlatformTest, FailuresReportTheSystemError) {
  std::filesystem::create_directory("area");
  WriteFile("plain", "");
  const FilePlace here = Walked("x");
  File file;
  for (const std::string name : {"missing.que", "area"}) {
    SCOPED_TRACE(name);
    const int error = OpenToRead(platform, name, file);
    EXPECT_NE(error, 0);
    EXPECT_NE(here.directory.Open(name, OpenMode::kReadRegular, file), 0);
    EXPECT_NE(here.directory.Open(name, OpenMode::kUpdateRegular, file), 0);
    EXPECT_FALSE(platform.IsAlreadyExists(error));
    const std::string text = platform.ErrorText(error);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  EXPECT_NE(OpenToRead(platform, "nodir/qiv.que", file), 0);
  EXPECT_NE(here.directory.Delete("missing.que"), 0);
  EXPECT_NE(here.directory.Rename("missing.tmp", "qiv.que"), 0);
  FileStatus status;
  EXPECT_TRUE(platform.IsNotFound(here.directory.Status("missing.que", status)));
  // The walk: a directory on the way that is missing or no directory, a name that a closing
  // slash makes a directory when it is none, and an empty name.
  FilePlace place;
  for (const std::string name :
       {"nodir/kestrune.out", "plain/kestrune.out", "plain/", "missing.out/", ""}) {
    SCOPED_TRACE(name);
    EXPECT_NE(WalkTo(platform, name, LastLink::kFollow, place), 0);
    EXPECT_FALSE(place.directory.IsOpen());
  }
  // What a check asks before a run would create a file: the directory it may create it in.
  EXPECT_EQ(here.directory.MayCreate(), 0);
  EXPECT_EQ(Walked("area/kestrune.out").directory.MayCreate(), 0);
}

// The walk ends in the directory that holds the name's last part, however the name spells
// the way there; the identity of the directory and of the file are the same under every
// spelling, and another file has another.
TEST_F(PlatformTest, WalkReachesOneDirectoryUnderEverySpelling) {
  std::filesystem::create_directory("sub");
  WriteFile("sub/qiv.que", "x");
  WriteFile("other.que", "x");
  const auto identities = [&](const std::string& name) {
    const FilePlace place = Walked(name);
    FileStatus directory;
    FileStatus file;
    EXPECT_EQ(place.directory.Status(".", directory), 0) << name;
    EXPECT_EQ(place.directory.Status(place.leaf, file), 0) << name;
    return std::pair{directory.stamp.identity, file.stamp.identity};
  };
  const auto sub = identities("sub/qiv.que");
  EXPECT_EQ(identities("./sub//qiv.que"), sub);
  EXPECT_EQ(identities("sub/../sub/qiv.que"), sub);
  EXPECT_EQ(identities((std::filesystem::current_path() / "sub" / "qiv.que").string()), sub);
  const auto here = identities("other.que");
  EXPECT_NE(here.first, sub.first);
  EXPECT_NE(here.second, sub.second);
  EXPECT_EQ(identities("sub/../other.que"), here);
  const FilePlace place = Walked("./sub//qiv.que");
  EXPECT_EQ(place.leaf, "qiv.que");
  EXPECT_EQ(place.reached, "./sub//qiv.que");  // no link on the way: spelled as given
  // A name that does not exist yet is reached too, in its directory.
  EXPECT_EQ(Walked("sub/new.txt").leaf, "new.txt");
}

// A stamp tells a file that changed from the file as it was, and stays the same while the
// file does; the time since the change is the clock's.
TEST_F(PlatformTest, StampChangesWithTheFile) {
  using std::filesystem::last_write_time;
  WriteFile("qiv.bsy", "");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  last_write_time("qiv.bsy", old);
  const FilePlace place = Walked("qiv.bsy");
  FileStatus first, again, renewed;
  ASSERT_EQ(place.directory.Status("qiv.bsy", first), 0);
  ASSERT_EQ(place.directory.Status("qiv.bsy", again), 0);
  EXPECT_EQ(again.stamp, first.stamp);
  EXPECT_GE(first.secondsSinceChange, 2 * 60 * 60 - 60);
  EXPECT_LE(first.secondsSinceChange, 2 * 60 * 60 + 60);
  last_write_time("qiv.bsy", old + std::chrono::minutes(1));  // beyond any file system's grain
  ASSERT_EQ(place.directory.Status("qiv.bsy", renewed), 0);
  EXPECT_EQ(renewed.stamp.identity, first.stamp.identity);
  EXPECT_NE(renewed.stamp, first.stamp);
  const int error = place.directory.Status("missing.bsy", renewed);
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
