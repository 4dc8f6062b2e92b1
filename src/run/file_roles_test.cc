// One file, one role: names that reach one file under two roles end the run with status 1
// before any file is touched; names of different files do not.

#include "run/file_roles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "common/identification.h"
#include "run/run.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

using Lines = std::vector<std::string>;

constexpr char kQuery[] =
    "Announce NEW.ZIP <NEW> + 10 1:1/1 00 00 \"    A file of a new area.\"\r\n"
    "Announce OLD.ZIP UTIL + 20 1:1/1 00 00 \"    A file.\"\r\n";

// Everything under the current directory: each entry's kind, content or link target, and
// time of last change, so that a file created, changed, replaced or deleted shows.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    const std::string name = entry.path().generic_string();
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).generic_string();
    } else if (entry.is_directory()) {
      entries[name] = "directory";
    } else {
      entries[name] = ReadFile(name) + " @" +
                      std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    }
  }
  return entries;
}

// The working set of every case: a query file, a template, a header, a footer and a
// directory "sub" that holds a file.
void WriteWorkingSet() {
  WriteFile("qiv.que", kQuery);
  WriteFile("kestrune.tpl", "@a @t\r\n@l( @f)\r\n");
  WriteFile("header.txt", "New files\r\n");
  WriteFile("footer.txt", "@F files.\r\n");
  fs::create_directory("sub");
  WriteFile("sub/data.txt", "data\r\n");
}

// `text` with "{here}" replaced by `here`.
std::string WithPath(std::string text, const std::string& here) {
  const std::size_t at = text.find("{here}");
  if (at != std::string::npos) text.replace(at, 6, here);
  return text;
}

// True when this system takes `other` for the file that `name` names: a file is made under
// the one name and looked for under the other.
bool OneFileByTheseNames(const std::string& name, const std::string& other) {
  WriteFile(name, "");
  const bool same = FileExists(other);
  fs::remove(name);
  return same;
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
}

bool MakeHardLink(const std::string& target, const std::string& link) {
  std::error_code error;
  fs::create_hard_link(target, link, error);
  return !error;
}

TEST(NormalFileNameTest, LeavesOutOnlyWhatNeverChangesTheFile) {
  const struct {
    std::string name;
    std::string normal;
  } cases[] = {
      {"qiv.que", "qiv.que"},
      {"./qiv.que", "qiv.que"},
      {"././qiv.que", "qiv.que"},
      {"a//b", "a/b"},
      {"a/./b", "a/b"},
      {"a/.//./b", "a/b"},
      {"/srv//files/./qiv.que", "/srv/files/qiv.que"},
      {"///srv/qiv.que", "/srv/qiv.que"},
      {"dir/../qiv.que", "dir/../qiv.que"},  // dir may be a link to a directory elsewhere
      {"../qiv.que", "../qiv.que"},
      {"//server/share/./x", "//server/share/./x"},  // another root on some systems
      {"//", "//"},
      {"dir/", "dir/"},
      {"dir//", "dir/"},
      {"dir/.", "dir/."},
      {".", "."},
      {"./", "./"},
      {"/", "/"},
      {"", ""},
      {"a\\.\\b", "a\\.\\b"},  // a backslash is the platform's business
  };
  for (const auto& c : cases) EXPECT_EQ(NormalFileName(c.name), c.normal) << c.name;
}

TEST(FileRoleCollisionMessageTest, NamesBothRolesAndTheFile) {
  EXPECT_EQ(FileRoleCollisionMessage({FileRole::kAnnouncement, FileRole::kQueryFile, "qiv.que"}),
            " ! OUTFILENAME and SRCFILENAME name the same file (qiv.que).");
  EXPECT_EQ(
      FileRoleCollisionMessage({FileRole::kBusyFlag, FileRole::kConfigurationFile, "kestrune.bsy"}),
      " ! The busy flag and the configuration file name the same file (kestrune.bsy).");
  EXPECT_EQ(FileRoleCollisionMessage({FileRole::kCompletionFlag, FileRole::kBusyFlag, "x"}),
            " ! CREATEFLAGIFNEW and the busy flag name the same file (x).");
}

class FileRolesTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  TestPlatform platform;
};

TEST_F(FileRolesTest, EveryCollisionIsListedInOrder) {
  WriteWorkingSet();
  Settings settings;
  settings.sourceFileName = "files.bsy";
  settings.outputFileName = "./files.bsy";
  settings.completionFlagName = "files.bsy";
  settings.headerFileName = "header.txt";
  settings.footerFileName = "header.txt";  // read twice: no collision
  using R = FileRole;
  const std::vector<FileRoleCollision> expected = {
      {R::kAnnouncement, R::kQueryFile, "./files.bsy"},
      {R::kAnnouncement, R::kCompletionFlag, "./files.bsy"},
      {R::kAnnouncement, R::kBusyFlag, "./files.bsy"},
      {R::kCompletionFlag, R::kQueryFile, "files.bsy"},
      {R::kCompletionFlag, R::kBusyFlag, "files.bsy"},
      {R::kBusyFlag, R::kQueryFile, "files.bsy"},
  };
  EXPECT_EQ(FindFileRoleCollisions(platform, settings, "kestrune.cfg"), expected);
}

TEST_F(FileRolesTest, DefaultsAndEmptySettingsCollideWithNothing) {
  WriteWorkingSet();
  EXPECT_TRUE(FindFileRoleCollisions(platform, Settings{}, "kestrune.cfg").empty());
  Settings empty;
  empty.outputFileName = "";
  empty.templateFileName = "";
  EXPECT_TRUE(FindFileRoleCollisions(platform, empty, "").empty());
}

// Whole runs whose files collide: status 1, the start-up line, the configuration reader's
// lines, the message and the errorlevel line, and every file exactly as it was.
TEST_F(FileRolesTest, FileInTwoRolesEndsTheRunBeforeAnyFileIsTouched) {
  // "{here}" stands for the full path of the case's directory.
  const struct {
    const char* label;
    std::string configuration;
    std::string message;
    // Extra files; false when this system cannot make them, and the case is skipped.
    std::function<bool()> setUp = [] { return true; };
    Lines arguments = {"kestrune"};
    Lines readerLines = {};
  } cases[] = {
      {"announcement over the query file", "OUTFILENAME qiv.que\r\n",
       " ! OUTFILENAME and SRCFILENAME name the same file (qiv.que)."},
      {"another spelling", "OUTFILENAME ./qiv.que\r\n",
       " ! OUTFILENAME and SRCFILENAME name the same file (./qiv.que)."},
      {"two spellings of a file that does not exist",
       "SRCFILENAME sub//gone.que\r\nOUTFILENAME sub/./gone.que\r\n",
       " ! OUTFILENAME and SRCFILENAME name the same file (sub/./gone.que)."},
      {"the full path", "OUTFILENAME {here}/qiv.que\r\n",
       " ! OUTFILENAME and SRCFILENAME name the same file ({here}/qiv.que).",
       [] { return fs::current_path().generic_string().find(' ') == std::string::npos; }},
      {"announcement over the configuration", "OUTFILENAME kestrune.cfg\r\n",
       " ! OUTFILENAME and the configuration file name the same file (kestrune.cfg)."},
      {"a configuration named on the command line",
       "OUTFILENAME my.cfg\r\n",
       " ! OUTFILENAME and the configuration file name the same file (my.cfg).",
       [] { return fs::copy_file("kestrune.cfg", "my.cfg"); },
       {"kestrune", "./my.cfg"}},
      {"announcement over the template", "OUTFILENAME kestrune.tpl\r\n",
       " ! OUTFILENAME and TPLFILENAME name the same file (kestrune.tpl)."},
      {"template read from the announcement", "TPLFILENAME kestrune.out\r\n",
       " ! OUTFILENAME and TPLFILENAME name the same file (kestrune.out)."},
      {"announcement over the header", "HEADER header.txt\r\nOUTFILENAME header.txt\r\n",
       " ! OUTFILENAME and HEADER name the same file (header.txt)."},
      {"completion flag over the footer", "FOOTER footer.txt\r\nCREATEFLAGIFNEW footer.txt\r\n",
       " ! CREATEFLAGIFNEW and FOOTER name the same file (footer.txt)."},
      {"completion flag over the query file", "CREATEFLAGIFNEW qiv.que\r\n",
       " ! CREATEFLAGIFNEW and SRCFILENAME name the same file (qiv.que)."},
      {"announcement and completion flag", "OUTFILENAME done.flg\r\nCREATEFLAGIFNEW done.flg\r\n",
       " ! OUTFILENAME and CREATEFLAGIFNEW name the same file (done.flg)."},
      {"one file yet to be made, by way of a directory",
       "OUTFILENAME sub/../done.flg\r\nCREATEFLAGIFNEW done.flg\r\n",
       " ! OUTFILENAME and CREATEFLAGIFNEW name the same file (sub/../done.flg)."},
      {"another letter case of a file yet to be made", "TPLFILENAME KESTRUNE.OUT\r\n",
       " ! OUTFILENAME and TPLFILENAME name the same file (kestrune.out).",
       [] { return OneFileByTheseNames("probe", "PROBE"); }},
      {"another separator, with a way back",
       "OUTFILENAME sub\\..\\done.flg\r\n"
       "CREATEFLAGIFNEW done.flg\r\n",
       " ! OUTFILENAME and CREATEFLAGIFNEW name the same file (sub\\..\\done.flg).",
       [] { return OneFileByTheseNames("sub/probe", "sub\\probe"); }},
      {"announcement over the processor's busy flag", "OUTFILENAME qiv.bsy\r\n",
       " ! OUTFILENAME and the busy flag name the same file (qiv.bsy).",
       [] {
         WriteFile("qiv.bsy", "");
         return true;
       }},
      {"completion flag as the busy flag", "CREATEFLAGIFNEW ./qiv.bsy\r\n",
       " ! CREATEFLAGIFNEW and the busy flag name the same file (./qiv.bsy)."},
      {"query file as its own busy flag", "SRCFILENAME files.bsy\r\n",
       " ! The busy flag and SRCFILENAME name the same file (files.bsy).",
       [] {
         WriteFile("files.bsy", kQuery);
         return true;
       }},
      {"busy flag named like a query file that is missing", "SRCFILENAME bsy\r\n",
       " ! The busy flag and SRCFILENAME name the same file (bsy)."},
      {"after the configuration reader's lines",
       "NOSUCH\r\nOUTFILENAME qiv.que\r\n",
       " ! OUTFILENAME and SRCFILENAME name the same file (qiv.que).",
       [] { return true; },
       {"kestrune"},
       {"? Unknown keyword on string 1"}},
      {"a symbolic link to the template", "OUTFILENAME link.tpl\r\n",
       " ! OUTFILENAME and TPLFILENAME name the same file (link.tpl).",
       [] { return MakeSymlink("kestrune.tpl", "link.tpl"); }},
      {"a symbolic link to a directory", "HEADER sub/data.txt\r\nOUTFILENAME jump/data.txt\r\n",
       " ! OUTFILENAME and HEADER name the same file (jump/data.txt).",
       [] { return MakeSymlink("sub", "jump"); }},
      {"a hard link to the query file", "OUTFILENAME hard.que\r\n",
       " ! OUTFILENAME and SRCFILENAME name the same file (hard.que).",
       [] { return MakeHardLink("qiv.que", "hard.que"); }},
      // Links to files still to be made count by the names they lead to.
      {"a link to the busy flag to be", "OUTFILENAME ann.txt\r\n",
       " ! OUTFILENAME and the busy flag name the same file (ann.txt).",
       [] { return MakeSymlink("qiv.bsy", "ann.txt"); }},
      {"a preview into a link to the busy flag to be",
       "",
       " ! OUTFILENAME and the busy flag name the same file (preview.txt).",
       [] { return MakeSymlink("qiv.bsy", "preview.txt"); },
       {"kestrune", "-n", "-o", "preview.txt"}},
      {"a completion flag linked to the announcement to be",
       "OUTFILENAME ann.txt\r\nCREATEFLAGIFNEW newarea.flg\r\n",
       " ! OUTFILENAME and CREATEFLAGIFNEW name the same file (ann.txt).",
       [] { return MakeSymlink("ann.txt", "newarea.flg"); }},
      {"a chain of links through a directory", "OUTFILENAME jump/ann.txt\r\n",
       " ! OUTFILENAME and the busy flag name the same file (jump/ann.txt).",
       [] { return MakeSymlink("sub", "jump") && MakeSymlink("../qiv.bsy", "sub/ann.txt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir caseDir;
    WriteWorkingSet();
    const std::string here = fs::current_path().generic_string();
    WriteFile("kestrune.cfg", WithPath(c.configuration, here));
    if (!c.setUp()) {
      std::cout << "[ skipped  ] " << c.label << ": not possible on this system\n";
      continue;
    }
    const auto before = Snapshot();
    TestPlatform run;
    EXPECT_EQ(RunKestrune(run, run, c.arguments), 1);
    Lines expected = {IdentificationLine() + std::string(SystemVersionSuffix())};
    expected.insert(expected.end(), c.readerLines.begin(), c.readerLines.end());
    expected.push_back(WithPath(c.message, here));
    expected.push_back("Exiting with errorlevel 1");
    EXPECT_EQ(run.consoleLines, expected);
    EXPECT_TRUE(run.errorLines.empty());
    EXPECT_EQ(Snapshot(), before);
  }
}

// A check reports what a run would refuse, links to files still to be made included, at the
// line that names the file, and changes nothing.
TEST_F(FileRolesTest, CheckReportsFilesInTwoRoles) {
  WriteWorkingSet();
  WriteFile("kestrune.cfg", "HEADER header.txt\r\nOUTFILENAME ann.txt\r\n");
  if (!MakeSymlink("qiv.bsy", "ann.txt")) GTEST_SKIP() << "no symbolic links on this system";
  const auto before = Snapshot();
  EXPECT_EQ(RunKestrune(platform, platform, {"kestrune", "--check"}), 1);
  EXPECT_EQ(platform.consoleLines,
            Lines{"kestrune.cfg:2: OUTFILENAME and the busy flag name the same file (ann.txt)"});
  EXPECT_EQ(Snapshot(), before);
}

// Names that look alike but reach different files are no collision: the run goes through.
TEST_F(FileRolesTest, DifferentFilesAreNotRefused) {
  const struct {
    const char* label;
    std::string configuration;
    std::string announcement;  // where the announcement is to be found afterwards
    std::function<bool()> setUp = [] { return true; };
  } cases[] = {
      {"header, footer and template read from one file",
       "HEADER kestrune.tpl\r\nFOOTER kestrune.tpl\r\n", "kestrune.out"},
      {"the same name in another directory", "OUTFILENAME sub/qiv.que\r\n", "sub/qiv.que"},
      // "jump/.." is the directory that holds "sub/inner", not this one, where the system
      // follows the link before it goes back.
      {"a way back through a link", "OUTFILENAME jump/../qiv.que\r\n", "sub/qiv.que",
       [] {
         const Platform& system = SystemPlatform();
         fs::create_directory("sub/inner");
         return system.ComparableName("jump/../x") != system.ComparableName("x") &&
                MakeSymlink("sub/inner", "jump");
       }},
      {"a name that differs in letter case", "OUTFILENAME QIV.QUE\r\n", "QIV.QUE",
       [] { return !FileExists("QIV.QUE"); }},  // where names ignore case, it is one file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir caseDir;
    WriteWorkingSet();
    WriteFile("kestrune.cfg", c.configuration);
    if (!c.setUp()) {
      std::cout << "[ skipped  ] " << c.label << ": not possible on this system\n";
      continue;
    }
    TestPlatform run;
    EXPECT_EQ(RunKestrune(run, run, {"kestrune"}), 0);
    EXPECT_EQ(run.consoleLines.back(), "Kestrune end its not easy work.");
    EXPECT_NE(ReadFile(c.announcement).find("OLD.ZIP"), std::string::npos);
    EXPECT_NE(ReadFile("qiv.que").find(" 01 00 "), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrune
