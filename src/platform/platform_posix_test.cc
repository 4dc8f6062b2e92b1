// The POSIX platform's interrupt handling, in processes of their own: interrupts take effect
// again once a held section ends, and a signal that was ignored when the program started
// stays ignored. (The shell test of signals shows the same on whole runs, more slowly.)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "scratch_dir.h"

namespace kestrune {
namespace {

using testing::FileExists;
using testing::ScratchDir;
using testing::WriteFile;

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
