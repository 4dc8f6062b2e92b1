// What only the POSIX platform does: symbolic links walked one by one (to files that do not
// exist yet too), and the access a new file gets that takes the place of another.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "scratch_dir.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::WriteFile;

class PosixPlatformTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  Platform& platform = SystemPlatform();
};

TEST_F(PosixPlatformTest, LinksAreFollowedAsFarAsTheyGo) {
  fs::create_directories("spool/inner");
  WriteFile("qiv.que", "");
  fs::create_symlink("qiv.bsy", "ann.txt");            // to a file still to be made
  fs::create_symlink("ann.txt", "flag.flg");           // to that link
  fs::create_symlink("spool/inner", "jump");           // to a directory
  fs::create_symlink("../out.txt", "spool/back.txt");  // relative to the link's directory
  fs::create_symlink(fs::current_path() / "spool", "absolute");
  fs::create_symlink("loop.b", "loop.a");
  fs::create_symlink("loop.a", "loop.b");
  const std::string here = fs::current_path().string();
  const struct {
    std::string name;
    std::string reached;
  } cases[] = {
      {"qiv.que", "qiv.que"},
      {"./missing/x.txt", "./missing/x.txt"},  // no link on the way: spelled as given
      {"ann.txt", "qiv.bsy"},
      {"flag.flg", "qiv.bsy"},
      {"jump/new.txt", "spool/inner/new.txt"},
      // The system's "..": the directory that holds where the link led.
      {"jump/../back.txt", "spool/inner/../../out.txt"},
      {"spool/back.txt", "spool/../out.txt"},
      {"absolute/back.txt", here + "/spool/../out.txt"},
      {"jump/missing/deeper/x", "spool/inner/missing/deeper/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkTrail trail;
    ASSERT_EQ(platform.FollowLinks(c.name, trail), 0);
    EXPECT_EQ(trail.reached, c.reached);
    EXPECT_EQ(trail.foreignLink, "");  // every link here is this process's own
  }
  LinkTrail trail;
  EXPECT_NE(platform.FollowLinks("loop.a", trail), 0);
}

// Root may follow root's links and its own; a link of any other user is named with its owner.
// Only root can give a link away, so the case is skipped for other users.
TEST_F(PosixPlatformTest, AnotherUsersLinkIsNamed) {
  fs::create_directory("spool");
  fs::create_symlink("spool", "theirs");
  fs::create_symlink("target.txt", "spool/mine.txt");
  if (std::system("chown -h nobody theirs 2>/dev/null") != 0) {
    GTEST_SKIP() << "links cannot be given to another user here (not root)";
  }
  LinkTrail trail;
  ASSERT_EQ(platform.FollowLinks("theirs/mine.txt", trail), 0);
  EXPECT_EQ(trail.reached, "spool/target.txt");
  EXPECT_EQ(trail.foreignLink, "theirs");
  EXPECT_EQ(trail.foreignOwner.rfind("user ", 0), 0u) << trail.foreignOwner;
  ASSERT_EQ(platform.FollowLinks("spool/mine.txt", trail), 0);
  EXPECT_EQ(trail.foreignLink, "");
}

// A replacement gets the permission bits of the file it replaces, or those of a file newly
// created under the name when there is none.
TEST_F(PosixPlatformTest, ReplacementTakesTheAccessOfTheFileItReplaces) {
  WriteFile("kestrune.out", "old");
  // Neither the bits of a new file here (0666 less the mask) nor those of a new temporary.
  fs::permissions("kestrune.out",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FileHandle created = 0;
  ASSERT_EQ(platform.CreateOrReplace("fresh.out", created), 0);
  ASSERT_EQ(platform.Close(created), 0);
  const fs::perms newFile = fs::status("fresh.out").permissions();
  fs::remove("fresh.out");

  for (const std::string replaced : {"kestrune.out", "fresh.out"}) {
    SCOPED_TRACE(replaced);
    FileHandle file = 0;
    std::string name;
    ASSERT_EQ(platform.CreateTemporaryBeside(replaced, file, name), 0);
    EXPECT_EQ(platform.GiveAccessOf(file, replaced), 0);
    EXPECT_EQ(platform.Close(file), 0);
    const fs::perms expected =
        replaced == "kestrune.out" ? fs::status("kestrune.out").permissions() : newFile;
    EXPECT_EQ(fs::status(name).permissions(), expected);
    fs::remove(name);
  }
}

}  // namespace
}  // namespace kestrune
