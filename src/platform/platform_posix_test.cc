// What only the POSIX platform does: symbolic links walked one by one (to files that do not
// exist yet too), the access a new file gets that takes the place of another, and the
// handling of interrupts, in processes of their own: interrupts take effect again once a held
// section ends, and a signal that was ignored when the program started stays ignored. (The
// shell test of signals shows the same on whole runs, more slowly.)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// A held section delays an interrupt to its end and then lets it through: the registered
// file is removed and the process ends with 128 + 15. Without the signal mask restored at
// the end of the hold, the process would outlive the signal and end with 0.
TEST(PosixInterruptTest, InterruptsWorkAgainAfterAHeldSection) {
  ScratchDir scratch;
  WriteFile("qiv.bsy", "");
  const int status = StatusOfChild([] {
    Platform& platform = SystemPlatform();
    platform.RemoveOnInterrupt("qiv.bsy");
    {
      InterruptsHeld held(platform);
      ::raise(SIGTERM);
      WriteFile("held", "");  // still here: the signal waits for the end of the hold
    }
    WriteFile("survived", "");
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
      platform.RemoveOnInterrupt("qiv.bsy");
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
