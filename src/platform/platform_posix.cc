// The POSIX implementation of the platform interface (Linux and other Unix systems).

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt_names.h"
#include "platform/platform.h"

namespace kestrune {
namespace {

int LastError() { return errno != 0 ? errno : EIO; }

// Retries a call that a signal interrupted.
template <typename Call>
auto Retry(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileStamp StampOf(const struct stat& info) {
  constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
  return {IdentityOf(info), static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond +
                                static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// The most links one name may pass through, as Linux counts them for a path.
constexpr int kMaxLinksOnTheWay = 40;

// The components of a name in order; empty ones (doubled and closing slashes) left out.
std::vector<std::string> ComponentsOf(const std::string& name) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start < name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    if (slash > start) components.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  return components;
}

// `component` in the directory `directory` ("" for the current one, "/" for the root).
std::string InDirectory(const std::string& directory, const std::string& component) {
  if (directory.empty()) return component;
  if (directory.back() == '/') return directory + component;
  return directory + '/' + component;
}

// What the link `name` holds; `info` is its own status (lstat), whose size is the length.
int ReadLinkText(const std::string& name, const struct stat& info, std::string& text) {
  std::vector<char> buffer(static_cast<std::size_t>(info.st_size) + 2);
  for (;;) {
    const ssize_t length = ::readlink(name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return LastError();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
      return 0;
    }
    buffer.resize(buffer.size() * 2);  // the link was made anew, longer, since the lstat
  }
}

// A link belongs to another user unless this process's effective user or root owns it: the
// two whose links a run may follow without lending its rights to someone else.
bool IsForeignOwner(uid_t owner) { return owner != ::geteuid() && owner != 0; }

// The permission bits that a file created now with mode 0666 gets. The mask can only be
// read by setting it; the program has one thread, so nothing creates a file in between.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// Writes one line and its line end, and shows it at once. A failed write
// (a closed terminal, a reader that went away) is ignored: the log only informs, and must
// never stop a run half-way. Written straight to the descriptor, so that nothing waits in a buffer.
void WriteLineTo(int descriptor, std::string_view line) {
  std::string text(line);
  text += '\n';
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t n = Retry([&] { return ::write(descriptor, data, size); });
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The files an interrupt removes. Changed only while the interrupt signals are blocked, so
// that the handler always finds whole names.
constinit InterruptNames interruptNames;

// The signals that end a run with clean-up: every signal whose default action ends the
// process and that a handler can take without hiding a fault of the program itself. Ctrl-C
// and Ctrl-\, a stop (kill, systemctl stop, shutdown), a terminal that went away, the user
// signals, the timers, a CPU time limit, a power failure and the real-time signals.
// Left to the system:
// - the faults of the running program (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS,
//   SIGEMT, and SIGABRT, which abort() raises on a failed assertion or std::terminate): a
//   handler that returned would run the faulting instruction again, and one that cleaned up
//   would trust names in a memory that may be corrupt and take away the core dump. Such an
//   end leaves the busy flag as a kill does;
// - SIGKILL and SIGSTOP, which no handler can take, and the signals whose default is to stop
//   the process or to do nothing (SIGTSTP, SIGCHLD, SIGWINCH, SIGURG, SIGCONT, ...);
// - SIGPIPE and SIGXFSZ, which the platform ignores (IgnoreWriteSignals).
template <typename Visit>
void ForEachInterruptSignal(Visit visit) {
  for (const int number :
       {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    visit(number);
  }
  // Where the system has them with their POSIX default (not where SIGIO is only ignored).
#ifdef SIGPOLL
  visit(SIGPOLL);
#endif
#ifdef SIGPWR
  visit(SIGPWR);
#endif
#ifdef SIGSTKFLT
  visit(SIGSTKFLT);
#endif
#ifdef SIGLOST
  visit(SIGLOST);
#endif
#ifdef SIGRTMIN
  // The system's C library keeps those below SIGRTMIN for itself.
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) visit(number);
#endif
}

sigset_t InterruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  ForEachInterruptSignal([&](int number) { sigaddset(&signals, number); });
  return signals;
}

// Removes the registered files and ends the process at once with 128 + the signal's number,
// as a shell reports a process that a signal ended. Only async-signal-safe calls: unlink of
// names stored beforehand, and _exit.
void OnInterrupt(int number) {
  interruptNames.ForEach([](const char* name) { ::unlink(name); });
  ::_exit(128 + number);
}

// Writes fail instead of ending the process. A write to a pipe whose reader has gone fails
// with EPIPE: the console log then goes nowhere, and the run goes on. A write beyond the
// file-size limit (ulimit -f, a service's LimitFSIZE=) fails with EFBIG: an I/O error stop,
// which cleans up as every stop does.
void IgnoreWriteSignals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// Catches the interrupt signals, each blocking the others while its handler runs. Only a
// signal at its default action is caught: one that was ignored when the program started
// (nohup, a background job of a script) stays ignored, and one that code in the process
// took before (a profiler's SIGPROF) keeps its handler.
void CatchInterrupts() {
  IgnoreWriteSignals();
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_mask = InterruptSignals();
  ForEachInterruptSignal([&](int number) {
    struct sigaction previous = {};
    if (::sigaction(number, nullptr, &previous) != 0) return;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) return;
    ::sigaction(number, &action, nullptr);
  });
}

// Gives the open file `fd` the owner, group and permission bits in `info`. Owner and group
// first, since a change of owner may clear the set-id bits; a process that may not give the
// file away may still give it a group it belongs to, and a refusal of either is no failure.
int GiveAccess(int fd, const struct stat& info) {
  if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
    if (errno != EPERM) return LastError();
    if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0 && errno != EPERM) {
      return LastError();
    }
  }
  return ::fchmod(fd, info.st_mode & 07777) == 0 ? 0 : LastError();
}

class PosixPlatform final : public Platform, public ConsoleStreams {
 public:
  PosixPlatform() { CatchInterrupts(); }

  int OpenForReading(const std::string& name, FileHandle& file) override {
    const int fd = Retry([&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return LastError();
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
      error = LastError();
    } else if (S_ISDIR(info.st_mode)) {
      error = EISDIR;
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    file = fd;
    return 0;
  }

  int OpenRegularForReading(const std::string& name, FileHandle& file) override {
    return OpenRegular(name, O_RDONLY, file);
  }

  int OpenForUpdate(const std::string& name, FileHandle& file) override {
    return OpenRegular(name, O_RDWR, file);
  }

  int CreateOrReplace(const std::string& name, FileHandle& file) override {
    return OpenWith(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, file);
  }

  int CreateExclusive(const std::string& name, FileHandle& file) override {
    return OpenWith(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, file);
  }

  // A copy of descriptor 1, so that closing it leaves the standard output open.
  int OpenStandardOutput(FileHandle& file) override {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return LastError();
    file = fd;
    return 0;
  }

  // The name is the file's own followed by ".kestrune-" and six characters that mkstemp
  // chooses so that no existing file has the name; the file is created exclusively. The
  // file's own part is shortened when the whole would pass the directory's limit on a name's
  // length.
  int CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                            std::string& name) override {
    if (beside.empty()) return ENOENT;
    const std::string suffix = ".kestrune-XXXXXX";
    const std::size_t slash = beside.find_last_of('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t room = NameLengthLimit(DirectoryOf(beside));
    const std::size_t kept = room > suffix.size() ? room - suffix.size() : 0;
    std::vector<char> pattern(
        beside.begin(),
        beside.begin() + static_cast<std::ptrdiff_t>(base + std::min(beside.size() - base, kept)));
    pattern.insert(pattern.end(), suffix.begin(), suffix.end());
    pattern.push_back('\0');
    const int fd = Retry([&] { return ::mkstemp(pattern.data()); });
    if (fd < 0) return LastError();
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    file = fd;
    name.assign(pattern.data());
    return 0;
  }

  int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
             std::size_t& got) override {
    const ssize_t n = Retry(
        [&] { return ::pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset)); });
    if (n < 0) return LastError();
    got = static_cast<std::size_t>(n);
    return 0;
  }

  int Write(FileHandle file, const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = Retry([&] { return ::write(static_cast<int>(file), data, size); });
      if (n < 0) return LastError();
      if (n == 0) return ENOSPC;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = Retry(
          [&] { return ::pwrite(static_cast<int>(file), data, size, static_cast<off_t>(offset)); });
      if (n < 0) return LastError();
      if (n == 0) return ENOSPC;
      data += n;
      offset += static_cast<std::uint64_t>(n);
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  int SizeOf(FileHandle file, std::uint64_t& size) override {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) return LastError();
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
  }

  void StartWriteBack(FileHandle file) override {
#ifdef __linux__
    ::sync_file_range(static_cast<int>(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(file);
#endif
  }

  int Sync(FileHandle file) override {
    return ::fsync(static_cast<int>(file)) == 0 ? 0 : LastError();
  }

  int Close(FileHandle file) override {
    return ::close(static_cast<int>(file)) == 0 ? 0 : LastError();
  }

  int Delete(const std::string& name) override {
    return ::unlink(name.c_str()) == 0 ? 0 : LastError();
  }

  int Replace(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
  }

  int CopyOwnerAndPermissions(FileHandle from, FileHandle to) override {
    struct stat info;
    if (::fstat(static_cast<int>(from), &info) != 0) return LastError();
    return GiveAccess(static_cast<int>(to), info);
  }

  int GiveAccessOf(FileHandle file, const std::string& replaced) override {
    const int fd = static_cast<int>(file);
    struct stat info;
    if (::stat(replaced.c_str(), &info) != 0) {
      if (errno != ENOENT) return LastError();
      return ::fchmod(fd, NewFileMode()) == 0 ? 0 : LastError();
    }
    return GiveAccess(fd, info);
  }

  int SyncDirectoryOf(const std::string& name) override {
    const int fd = ::open(DirectoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    const int error = ::fsync(fd) == 0 ? 0 : LastError();
    ::close(fd);
    return error;
  }

  int ResolveLinks(const std::string& name, std::string& target) override {
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return LastError();
    target.assign(resolved);
    std::free(resolved);
    return 0;
  }

  // Walks the name one component at a time with lstat, so that a link is seen whether or not
  // its target exists; a link's content takes its place among the components still to walk,
  // from the root when it is absolute and from the link's own directory otherwise. What has
  // been walked holds no link, so a ".." in it means what the system makes of it.
  int FollowLinks(const std::string& name, LinkTrail& trail) override {
    trail = LinkTrail{name, "", ""};
    std::vector<std::string> pending = ComponentsOf(name);
    std::reverse(pending.begin(), pending.end());  // the next component is the last
    std::string walked = name.starts_with('/') ? "/" : "";
    bool followed = false;
    for (int links = 0; !pending.empty();) {
      const std::string next = InDirectory(walked, pending.back());
      pending.pop_back();
      struct stat info;
      if (::lstat(next.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return LastError();
        walked = next;
        break;
      }
      if (!S_ISLNK(info.st_mode)) {
        walked = next;
        continue;
      }
      if (++links > kMaxLinksOnTheWay) return ELOOP;
      if (trail.foreignLink.empty() && IsForeignOwner(info.st_uid)) {
        trail.foreignLink = next;
        trail.foreignOwner = "user " + std::to_string(info.st_uid);
      }
      std::string target;
      if (const int error = ReadLinkText(next, info, target); error != 0) return error;
      const std::vector<std::string> components = ComponentsOf(target);
      pending.insert(pending.end(), components.rbegin(), components.rend());
      if (target.starts_with('/')) walked.assign(1, '/');  // from the root
      followed = true;
    }
    if (!followed) return 0;
    while (!pending.empty()) {
      walked = InDirectory(walked, pending.back());
      pending.pop_back();
    }
    trail.reached = walked;
    return 0;
  }

  int IdentifyFile(FileHandle file, FileIdentity& identity) override {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) return LastError();
    identity = IdentityOf(info);
    return 0;
  }

  // The effective user's rights, as a create would use them: write and search.
  int MayCreateFileNamed(const std::string& name) override {
    const std::string directory = DirectoryOf(name);
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0) return LastError();
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : LastError();
  }

  int IdentifyName(const std::string& name, FileIdentity& identity) override {
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) return LastError();
    identity = IdentityOf(info);
    return 0;
  }

  int ReadStamp(const std::string& name, FileStamp& stamp) override {
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) return LastError();
    stamp = StampOf(info);
    return 0;
  }

  // Every byte of a name counts.
  std::string ComparableName(const std::string& name) const override { return name; }

  bool IsAlreadyExists(int error) const override { return error == EEXIST; }
  bool IsNotFound(int error) const override { return error == ENOENT; }
  bool IsBrokenPipe(int error) const override { return error == EPIPE; }
  std::string ErrorText(int error) const override { return std::strerror(error); }

  void RemoveOnInterrupt(const std::string& name) override {
    InterruptsHeld held(*this);
    interruptNames.Add(name);
  }

  void KeepOnInterrupt(const std::string& name) override {
    InterruptsHeld held(*this);
    interruptNames.Remove(name);
  }

  // The program has one thread, so the process's signal mask is the one to set.
  void HoldInterrupts() override {
    if (holdDepth_++ > 0) return;
    const sigset_t signals = InterruptSignals();
    ::sigprocmask(SIG_BLOCK, &signals, &maskBeforeHold_);
  }

  void ResumeInterrupts() override {
    if (holdDepth_ == 0 || --holdDepth_ > 0) return;
    ::sigprocmask(SIG_SETMASK, &maskBeforeHold_, nullptr);
  }

  void WriteConsoleLine(std::string_view line) override { WriteLineTo(STDOUT_FILENO, line); }

  void WriteErrorLine(std::string_view line) override { WriteLineTo(STDERR_FILENO, line); }

  void Sleep(unsigned milliseconds) override {
    timespec pause{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }

  // The system's time zone rules decide, as the TZ variable or /etc/localtime set them.
  LocalTime LocalTimeNow() override {
    ::tzset();  // a changed zone takes effect in a long-lived process too
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {};
    LocalTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    if (local.tm_zone != nullptr) time.zoneName = local.tm_zone;
    return time;
  }

  std::string_view VersionSuffix() const override { return " (Linux Version)"; }

 private:
  // Opens without waiting (a pipe with no writer would hold the open forever), refuses
  // anything but a regular file, then reads and writes block as usual.
  static int OpenRegular(const std::string& name, int access, FileHandle& file) {
    const int fd = Retry([&] { return ::open(name.c_str(), access | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) return LastError();
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
      error = LastError();
    } else if (!S_ISREG(info.st_mode)) {
      error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    } else if (::fcntl(fd, F_SETFL, access) != 0) {
      error = LastError();
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    file = fd;
    return 0;
  }

  // The longest name that the file system of `directory` takes; 255 when it does not say.
  static std::size_t NameLengthLimit(const std::string& directory) {
    errno = 0;
    const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
  }

  static int OpenWith(const std::string& name, int flags, FileHandle& file) {
    const int fd = Retry([&] { return ::open(name.c_str(), flags, 0666); });
    if (fd < 0) return LastError();
    file = fd;
    return 0;
  }

  unsigned holdDepth_ = 0;
  sigset_t maskBeforeHold_ = {};
};

}  // namespace

namespace {

PosixPlatform& ThePlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace

Platform& SystemPlatform() { return ThePlatform(); }

ConsoleStreams& SystemConsoleStreams() { return ThePlatform(); }

}  // namespace kestrune
