// What only the POSIX platform does: symbolic links walked one by one (to files that do not
// exist yet too), names swapped after the walk, a FIFO written as it stands, the access a new
// file gets that takes the place of another, descriptor 0 when standard input is closed, and
// the handling of interrupts, in processes of their own: a registered file is removed in its
// directory, interrupts take effect again once a held section ends, and a signal that was
// ignored when the program started stays ignored. (The shell tests of signals and swaps show
// the same on whole runs, more slowly.)

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scratch_dir.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::FileExists;
using testing::ScratchDir;
using testing::WriteFile;

// The identity of the file `name` names, as stat gives it.
FileIdentity IdentityOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  Platform& platform = SystemPlatform();
};

// The walk follows every link on the way itself, to a file that does not exist yet too, and
// ends in the directory that holds the last part; `reached` spells where the links led.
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
    std::string directory;  // where the last part is, relative to here
    std::string leaf;
  } cases[] = {
      {"qiv.que", "qiv.que", ".", "qiv.que"},
      {"./spool//x.txt", "./spool//x.txt", "spool", "x.txt"},  // no link: spelled as given
      {"ann.txt", "qiv.bsy", ".", "qiv.bsy"},
      {"flag.flg", "qiv.bsy", ".", "qiv.bsy"},
      {"jump/new.txt", "spool/inner/new.txt", "spool/inner", "new.txt"},
      // The system's "..": the directory that holds where the link led.
      {"jump/../back.txt", "spool/inner/../../out.txt", ".", "out.txt"},
      {"spool/back.txt", "spool/../out.txt", ".", "out.txt"},
      {"absolute/back.txt", here + "/spool/../out.txt", ".", "out.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilePlace place;
    ASSERT_EQ(WalkTo(platform, c.name, LastLink::kFollow, place), 0);
    EXPECT_EQ(place.reached, c.reached);
    EXPECT_EQ(place.leaf, c.leaf);
    EXPECT_EQ(place.foreignLink, "");  // every link here is this process's own
    FileStatus status;
    ASSERT_EQ(place.directory.Status(".", status), 0);
    EXPECT_EQ(status.stamp.identity, IdentityOf(c.directory));
  }
  // Kept, the last link is the name itself.
  FilePlace place;
  ASSERT_EQ(WalkTo(platform, "flag.flg", LastLink::kKeep, place), 0);
  EXPECT_EQ(place.leaf, "flag.flg");
  FileStatus link;
  ASSERT_EQ(place.directory.Status(place.leaf, link), 0);
  EXPECT_EQ(link.kind, FileKind::kLink);
  // A loop of links, and a missing directory, which the spelling still shows.
  EXPECT_EQ(WalkTo(platform, "loop.a", LastLink::kFollow, place), ELOOP);
  EXPECT_EQ(WalkTo(platform, "jump/missing/deeper/x", LastLink::kFollow, place), ENOENT);
  EXPECT_EQ(place.reached, "spool/inner/missing/deeper/x");
  EXPECT_FALSE(place.directory.IsOpen());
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
  FilePlace place;
  ASSERT_EQ(WalkTo(platform, "theirs/mine.txt", LastLink::kFollow, place), 0);
  EXPECT_EQ(place.reached, "spool/target.txt");
  EXPECT_EQ(place.foreignLink, "theirs");
  EXPECT_EQ(place.foreignOwner.rfind("user ", 0), 0u) << place.foreignOwner;
  ASSERT_EQ(WalkTo(platform, "spool/mine.txt", LastLink::kFollow, place), 0);
  EXPECT_EQ(place.foreignLink, "");
}

// What is done in a walked directory stays there when names are swapped afterwards: a link
// put in the place of the last part is refused by every open, and a directory renamed away
// and replaced by a link to another is still the one that files are made in.
TEST_F(PosixPlatformTest, ASwapAfterTheWalkMeetsTheWalkedDirectory) {
  fs::create_directories("pub");
  fs::create_directories("secret");
  WriteFile("secret/file.txt", "secret");
  FilePlace place;
  ASSERT_EQ(WalkTo(platform, "pub/ann.txt", LastLink::kFollow, place), 0);
  fs::create_symlink("../secret/file.txt", "pub/ann.txt");
  for (const OpenMode mode :
       {OpenMode::kReadRegular, OpenMode::kUpdateRegular, OpenMode::kCreateNew,
        OpenMode::kCreateOrEmpty, OpenMode::kWriteAsItStands}) {
    File file;
    EXPECT_NE(place.directory.Open(place.leaf, mode, file), 0) << static_cast<int>(mode);
  }
  fs::remove("pub/ann.txt");
  fs::rename("pub", "pub.old");
  fs::create_symlink("secret", "pub");
  File file;
  ASSERT_EQ(place.directory.Open(place.leaf, OpenMode::kCreateNew, file), 0);
  EXPECT_TRUE(FileExists("pub.old/ann.txt"));
  EXPECT_FALSE(FileExists("secret/ann.txt"));
  EXPECT_EQ(testing::ReadFile("secret/file.txt"), "secret");
}

// A FIFO is opened as it stands, or for appending, only when a reader waits on it, and at
// once either way; no other way of opening takes it, nor a device.
TEST_F(PosixPlatformTest, AFifoIsWrittenAsItStandsWithoutWaiting) {
  ASSERT_EQ(::mkfifo("ann.fifo", 0600), 0);
  FilePlace place;
  ASSERT_EQ(WalkTo(platform, "ann.fifo", LastLink::kFollow, place), 0);
  FileStatus status;
  ASSERT_EQ(place.directory.Status(place.leaf, status), 0);
  EXPECT_EQ(status.kind, FileKind::kSpecial);
#ifdef __linux__
  // The ways that refuse it do not even open it: a watch on the FIFO sees no open.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, "ann.fifo", IN_OPEN), 0);
#endif
  File file;
  EXPECT_EQ(place.directory.Open(place.leaf, OpenMode::kWriteAsItStands, file), ENXIO);
  for (const OpenMode mode :
       {OpenMode::kReadRegular, OpenMode::kUpdateRegular, OpenMode::kCreateOrEmpty}) {
    EXPECT_NE(place.directory.Open(place.leaf, mode, file), 0) << static_cast<int>(mode);
  }
  EXPECT_EQ(place.directory.Open(place.leaf, OpenMode::kAppend, file), ENXIO);
#ifdef __linux__
  char events[256];
  EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the FIFO was opened";
  ::close(watch);
#endif
  const int reader = ::open("ann.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(place.directory.Open(place.leaf, OpenMode::kWriteAsItStands, file), 0);
  ASSERT_EQ(file.Write("text", 4), 0);
  char buffer[8];
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 4);
  // An append (a log) takes it as it stands too.
  ASSERT_EQ(place.directory.Open(place.leaf, OpenMode::kAppend, file), 0);
  ASSERT_EQ(file.Write("log", 3), 0);
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 3);
  ::close(reader);
  EXPECT_EQ(fs::status("ann.fifo").type(), fs::file_type::fifo);
}

// A replacement gets the permission bits of the file it replaces, or those of a file newly
// created under the name when there is none; a new temporary file is this user's alone.
TEST_F(PosixPlatformTest, ReplacementTakesTheAccessOfTheFileItReplaces) {
  WriteFile("kestrune.out", "old");
  // Neither the bits of a new file here (0666 less the mask) nor those of a new temporary.
  fs::permissions("kestrune.out",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FilePlace place;
  ASSERT_EQ(WalkTo(platform, "kestrune.out", LastLink::kFollow, place), 0);
  {
    File created;
    ASSERT_EQ(place.directory.Open("fresh.out", OpenMode::kCreateNew, created), 0);
  }
  const fs::perms newFile = fs::status("fresh.out").permissions();
  fs::remove("fresh.out");

  for (const std::string replaced : {"kestrune.out", "fresh.out"}) {
    SCOPED_TRACE(replaced);
    File file;
    std::string name;
    ASSERT_EQ(place.directory.CreateTemporary(replaced, file, name), 0);
    EXPECT_EQ(fs::status(name).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    FileStatus status;
    const int error = place.directory.Status(replaced, status);
    EXPECT_EQ(file.GiveAccess(error == 0 ? status.access : FileAccess{}), 0);
    EXPECT_EQ(file.Close(), 0);
    const fs::perms expected =
        replaced == "kestrune.out" ? fs::status("kestrune.out").permissions() : newFile;
    EXPECT_EQ(fs::status(name).permissions(), expected);
    fs::remove(name);
  }
}

// Runs `child` in a process of its own and gives the status it ended with: its exit status,
// or 128 + the signal that ended it.
template <typename Child>
int StatusOfChild(Child child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    child();
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// A process that is not root may not give a file away, but may give it a group it belongs
// to: a new file that takes another's place keeps the old one's group where the process is
// in it, and its permission bits either way, and the refusal of the owner is no failure.
// Played by a process of its own that drops from root to the user nobody with one
// supplementary group; skipped where the tests do not run as root.
TEST(PosixAccessTest, ANonRootProcessCopiesTheGroupAndModeItMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can play another user here";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNobodysGroup = 65534;
  constexpr gid_t kMember = 4711;    // the child's supplementary group
  constexpr gid_t kStranger = 4712;  // a group the child is not in
  constexpr mode_t kMode = 0640;     // neither a new temporary's bits nor a new file's
  // The exit statuses of the child that are no error number of GiveAccess.
  constexpr int kNoNobody = 100;
  constexpr int kOutOfReach = 101;
  constexpr int kNoNewFile = 102;
  ScratchDir scratch;
  fs::permissions(".", fs::perms::all);
  const struct {
    gid_t group;  // the old file's
    gid_t kept;   // the new file's
  } cases[] = {{kMember, kMember}, {kStranger, kNobodysGroup}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    WriteFile("old.out", "old");
    ASSERT_EQ(::chown("old.out", 0, c.group), 0);
    ASSERT_EQ(::chmod("old.out", kMode), 0);
    const int status = StatusOfChild([&] {
      if (::setgroups(1, &kMember) != 0 || ::setgid(kNobodysGroup) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(kNoNobody);
      }
      if (::access(".", W_OK | X_OK) != 0) ::_exit(kOutOfReach);
      Platform& platform = SystemPlatform();
      FilePlace place;
      FileStatus old;
      File file;
      std::string leaf;
      if (WalkTo(platform, "old.out", LastLink::kFollow, place) != 0 ||
          place.directory.Status(place.leaf, old) != 0 ||
          place.directory.CreateTemporary(place.leaf, file, leaf) != 0) {
        ::_exit(kNoNewFile);
      }
      if (const int error = file.GiveAccess(old.access); error != 0) ::_exit(error);
      ::_exit(place.directory.Rename(leaf, "new.out") == 0 ? 0 : kNoNewFile);
    });
    if (status == kNoNobody) GTEST_SKIP() << "root cannot become the user nobody here";
    if (status == kOutOfReach) GTEST_SKIP() << "the scratch directory is out of nobody's reach";
    ASSERT_NE(status, kNoNewFile) << "no new file beside the old one";
    EXPECT_EQ(status, 0) << "GiveAccess failed: " << std::strerror(status);
    struct stat info {};
    ASSERT_EQ(::stat("new.out", &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, c.kept);
    EXPECT_EQ(info.st_mode & 07777, kMode);
    fs::remove("new.out");
  }
}

// A program started with its standard input closed gets descriptor 0 for the first file it
// opens, and again for the next once that one is closed: a whole run must take it for the
// open file it is.
TEST(PosixStartTest, ARunStartedWithoutStandardInputOpensItsFiles) {
  ScratchDir scratch;
  WriteFile("kestrune.cfg", "TPLFILENAME kestrune.tpl\r\n");
  WriteFile("kestrune.tpl", "@a\r\n@l( @f)\r\n");
  WriteFile("qiv.que", "Announce FILE.ZIP UTIL + 100 1:1/1 00 00 \"d\"\r\n");
  const int status = StatusOfChild([] {
    const int console = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (console < 0 || ::dup2(console, STDOUT_FILENO) < 0) ::_exit(126);
    ::close(console);
    ::close(STDIN_FILENO);
    ::execl(KESTRUNE_PROGRAM, KESTRUNE_PROGRAM, "kestrune.cfg", static_cast<char*>(nullptr));
    ::_exit(127);
  });
  EXPECT_EQ(status, 0) << testing::ReadFile("console.txt");
  EXPECT_EQ(testing::ReadFile("qiv.que"), "Announce FILE.ZIP UTIL + 100 1:1/1 01 00 \"d\"\r\n");
  EXPECT_EQ(testing::ReadFile("kestrune.out"), "UTIL\r\n FILE.ZIP\r\n");
}

// Every way the platform opens a descriptor, each while descriptor 0 is free: each takes 0
// for the descriptor it is, and leaves it free again once its handles are closed. A walk
// opens the next directory before it closes the one it is in, so the walk into spool/ ends
// holding another descriptor and leaves 0 free for what is opened there, and a walk two
// directories down opens the second one as 0.
TEST(PosixStartTest, DescriptorZeroIsOpenedLikeAnyOther) {
  ScratchDir scratch;
  fs::create_directories("spool/in");
  WriteFile("spool/file.txt", "text");
  static const struct {
    const char* what;
    int (*step)(Platform&, const FilePlace& spool);
  } steps[] = {
      {"the walk's first directory",
       [](Platform& platform, const FilePlace&) {
         FilePlace place;
         return WalkTo(platform, "file.txt", LastLink::kFollow, place);
       }},
      {"a directory on the way",
       [](Platform& platform, const FilePlace&) {
         FilePlace place;
         return WalkTo(platform, "spool/in/file.txt", LastLink::kFollow, place);
       }},
      {"a file opened by name",
       [](Platform& platform, const FilePlace&) {
         File file;
         return OpenToRead(platform, "spool/file.txt", file);
       }},
      {"a new file",
       [](Platform&, const FilePlace& spool) {
         File file;
         std::string leaf;
         const int error = spool.directory.CreateTemporary(spool.leaf, file, leaf);
         return error != 0 ? error : spool.directory.Delete(leaf);
       }},
      {"the sync of a directory",
       [](Platform&, const FilePlace& spool) { return spool.directory.Sync(); }},
      {"the listing of a directory",
       [](Platform&, const FilePlace& spool) {
         std::vector<std::string> leaves;
         return spool.directory.ListTemporaries(spool.leaf, leaves);
       }},
      {"the standard output",
       [](Platform& platform, const FilePlace&) {
         File file;
         return OpenStandardOutputFile(platform, file);
       }},
  };
  // Ends with 1 + the number of the step that failed, or 101 + the number of the step
  // after which descriptor 0 was still open.
  const int status = StatusOfChild([] {
    ::close(STDIN_FILENO);
    Platform& platform = SystemPlatform();
    for (int n = 0; n < static_cast<int>(std::size(steps)); ++n) {
      {
        FilePlace spool;
        if (WalkTo(platform, "spool/file.txt", LastLink::kFollow, spool) != 0 ||
            steps[n].step(platform, spool) != 0) {
          ::_exit(1 + n);
        }
      }
      if (::fcntl(STDIN_FILENO, F_GETFD) != -1) ::_exit(101 + n);
    }
  });
  if (status == 0) return;
  const int step = status > 100 ? status - 101 : status - 1;
  ASSERT_LT(step, static_cast<int>(std::size(steps))) << status;
  ADD_FAILURE() << steps[step].what << (status > 100 ? ": descriptor 0 left open" : ": failed");
}

// A held section delays an interrupt to its end and then lets it through: the registered
// file is removed and the process ends with 128 + 15. Without the signal mask restored at
// the end of the hold, the process would outlive the signal and end with 0.
TEST(PosixInterruptTest, InterruptsWorkAgainAfterAHeldSection) {
  ScratchDir scratch;
  WriteFile("qiv.bsy", "");
  const int status = StatusOfChild([] {
    Platform& platform = SystemPlatform();
    FilePlace place;
    WalkTo(platform, "qiv.bsy", LastLink::kKeep, place);
    place.directory.RemoveOnInterrupt(place.leaf);
    // The file is removed in its directory, wherever the process is.
    if (::chdir("/") != 0) std::_Exit(2);
    {
      InterruptsHeld held(platform);
      ::raise(SIGTERM);
      File file;  // still here: the signal waits for the end of the hold
      place.directory.Open("held", OpenMode::kCreateNew, file);
    }
    File file;
    place.directory.Open("survived", OpenMode::kCreateNew, file);
  });
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_TRUE(FileExists("held"));
  EXPECT_FALSE(FileExists("survived"));
  EXPECT_FALSE(FileExists("qiv.bsy"));

  // Nested holds: only the end of the outermost lets the signal through.
  const int nested = StatusOfChild([] {
    Platform& platform = SystemPlatform();
    {
      InterruptsHeld outer(platform);
      {
        InterruptsHeld inner(platform);
        ::raise(SIGTERM);
      }
      WriteFile("after inner", "");
    }
    WriteFile("after outer", "");
  });
  EXPECT_EQ(nested, 128 + SIGTERM);
  EXPECT_TRUE(FileExists("after inner"));
  EXPECT_FALSE(FileExists("after outer"));
}

// The signals that would end the process, each of them in a process of its own: caught
// while a file is registered, it removes the file and ends the process with 128 + its
// number, but only once a held section ends. A signal ignored where the test runs stays
// ignored (a background job of a script ignores SIGINT and SIGQUIT): its row is left out.
TEST(PosixInterruptTest, EverySignalThatWouldEndTheProcessCleansUp) {
  ScratchDir scratch;
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2,
                              SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef __linux__
                              SIGPOLL, SIGPWR,  SIGSTKFLT
#endif
  };
#ifdef SIGRTMIN
  signals.insert(signals.end(), {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX});
#endif
  SystemPlatform();  // the handlers in place before the look at what is ignored
  for (const int number : signals) {
    SCOPED_TRACE(::strsignal(number));
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(number, nullptr, &now), 0);
    if (now.sa_handler == SIG_IGN) {
      std::printf("signal %d is ignored here, as it stays in the program\n", number);
      continue;
    }
    WriteFile("qiv.bsy", "");
    const int status = StatusOfChild([number] {
      Platform& platform = SystemPlatform();
      FilePlace place;
      WalkTo(platform, "qiv.bsy", LastLink::kKeep, place);
      place.directory.RemoveOnInterrupt(place.leaf);
      {
        InterruptsHeld held(platform);
        ::raise(number);
        WriteFile("held", "");
      }
      WriteFile("survived", "");
    });
    EXPECT_EQ(status, 128 + number);
    EXPECT_TRUE(FileExists("held"));
    EXPECT_FALSE(FileExists("survived"));
    EXPECT_FALSE(FileExists("qiv.bsy"));
    fs::remove("held");
    fs::remove("survived");
  }
}

// What the program leaves to the system: the signals of its own faults keep the handling
// they had (a core dump, or the sanitizers' report), and those that would not end it are not
// caught. A write beyond the file-size limit fails with EFBIG instead of ending the process.
TEST(PosixInterruptTest, FaultsAndHarmlessSignalsAreNotCaughtAndWritesFailPastTheSizeLimit) {
  SystemPlatform();
  struct sigaction caught = {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &caught), 0);
  for (const int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT, SIGCHLD,
                           SIGWINCH, SIGURG, SIGCONT, SIGTSTP}) {
    SCOPED_TRACE(::strsignal(number));
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(number, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, caught.sa_handler);
  }
  for (const int number : {SIGPIPE, SIGXFSZ}) {
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(number, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << ::strsignal(number);
  }

  ScratchDir scratch;
  const int status = StatusOfChild([] {
    SystemPlatform();
    const struct rlimit limit = {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const int fd = ::open("big", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(8192, 'x');
    const ssize_t written = ::write(fd, block.data(), block.size());  // up to the limit
    errno = 0;
    if (written != 4096 || ::write(fd, block.data(), block.size()) != -1) ::_exit(3);
    ::_exit(errno == EFBIG ? 0 : 4);
  });
  EXPECT_EQ(status, 0);
}

// The program started with SIGINT ignored (nohup, a background job of a script): SIGINT
// stays ignored, and SIGTERM still ends the run. Both signals are sent to a run that waits
// for the processor's busy flag; pending together, SIGINT comes first, so a run that
// honoured it would end with 130.
TEST(PosixInterruptTest, SignalIgnoredAtStartStaysIgnored) {
  ScratchDir scratch;
  WriteFile("kestrune.cfg", "");
  WriteFile("qiv.que", "");
  WriteFile("qiv.bsy", "the processor's");
  int console[2];
  ASSERT_EQ(::pipe(console), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_DFL);
    ::dup2(console[1], STDOUT_FILENO);
    ::close(console[0]);
    ::execl(KESTRUNE_PROGRAM, KESTRUNE_PROGRAM, "kestrune.cfg", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(console[1]);
  // Waits for the waiting line: the run has found the flag and sleeps its minute.
  std::string output;
  char buffer[256];
  while (output.find("waiting") == std::string::npos) {
    const ssize_t got = ::read(console[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ASSERT_NE(output.find("waiting"), std::string::npos) << output;
  ::kill(pid, SIGINT);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(console[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_TRUE(FileExists("qiv.bsy"));  // the processor's flag stays
}

}  // namespace
}  // namespace kestrune
