// The POSIX implementation of the platform interface (Linux and other Unix systems).

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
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
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt_names.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"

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

// How the walk opens a directory: without following a link, and only to reach the names in
// it (O_PATH asks for no right on the directory itself, as a path through it asks none).
#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// How every file is opened: never as the process's controlling terminal, and without
// waiting for the other end of a FIFO (the wait is switched off again once the file is
// open). In its directory, a file is opened by its name itself, never a link in its place
// (kInDirectory).
constexpr int kFileFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int kInDirectory = O_NOFOLLOW;

// An open descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kSpecial;
}

FileStatus StatusFrom(const struct stat& info) {
  constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
  FileStatus status;
  status.kind = KindOf(info.st_mode);
  status.stamp = {IdentityOf(info),
                  static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond +
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.ownedByThisUser = info.st_uid == ::geteuid();
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  status.secondsSinceChange =
      static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(info.st_mtim.tv_sec);
  status.access = {true, static_cast<std::uint32_t>(info.st_mode & 07777),
                   static_cast<std::uint32_t>(info.st_uid),
                   static_cast<std::uint32_t>(info.st_gid)};
  return status;
}

// The components of a name in order; empty ones (doubled slashes) left out. A closing slash
// says that the name is a directory, as the system reads it: it becomes a last component
// ".", so that the walk must enter the part before it.
std::vector<std::string> ComponentsOf(const std::string& name) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start < name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    if (slash > start) components.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  if (!components.empty() && name.back() == '/') components.emplace_back(".");
  return components;
}

// `component` in the directory `directory` ("" for the current one, "/" for the root).
std::string InDirectory(const std::string& directory, const std::string& component) {
  if (directory.empty()) return component;
  if (directory.back() == '/') return directory + component;
  return directory + '/' + component;
}

// What the link `name` in `directory` holds; `info` is its own status, whose size is the
// length.
int ReadLinkText(int directory, const std::string& name, const struct stat& info,
                 std::string& text) {
  std::vector<char> buffer(static_cast<std::size_t>(info.st_size) + 2);
  for (;;) {
    const ssize_t length = ::readlinkat(directory, name.c_str(), buffer.data(), buffer.size());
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

// The longest name that the file system of `directory` takes; 255 when it does not say.
std::size_t NameLengthLimit(int directory) {
  errno = 0;
  const long limit = ::fpathconf(directory, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The part of `beside` that a temporary name beside it keeps, so that the whole name fits
// the directory's limit on a name's length.
std::string TemporaryPrefix(int directory, const std::string& beside) {
  return TemporaryNamePrefix(beside, NameLengthLimit(directory));
}

// The walk of a name through its directories (Platform::Walk). A link's content takes its
// place among the parts still to walk, from the root when it is absolute and from the link's
// own directory otherwise; the directory reached so far is held open, so ".." is the parent
// of the directory actually reached, as the system takes it.
class NameWalk {
 public:
  NameWalk(const std::string& name, LastLink lastLink) : name_(name), lastLink_(lastLink) {}

  int Run(FileHandle& directory, WalkTrail& trail) {
    trail = WalkTrail{};
    const int error = Walk(trail);
    trail.reached = followed_ ? Spelled(trail.leaf) : name_;
    if (error != 0) return error;
    directory = directory_.Release();
    return 0;
  }

 private:
  int Walk(WalkTrail& trail) {
    if (name_.empty()) return ENOENT;
    pending_ = ComponentsOf(name_);
    std::reverse(pending_.begin(), pending_.end());  // the next part is the last
    if (const int error = Start(name_.starts_with('/')); error != 0) return error;
    for (int links = 0; !pending_.empty();) {
      const std::string part = pending_.back();
      pending_.pop_back();
      const bool last = pending_.empty();
      if (last && lastLink_ == LastLink::kKeep) {
        trail.leaf = part;
        return 0;
      }
      if (!last) {
        const int next =
            Retry([&] { return ::openat(directory_.get(), part.c_str(), kDirectoryFlags); });
        if (next >= 0) {
          directory_.Reset(next);
          walked_ = InDirectory(walked_, part);
          continue;
        }
        if (errno != ENOTDIR && errno != ELOOP) return Failed(part, LastError());
      }
      struct stat info;
      if (::fstatat(directory_.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (last && errno == ENOENT) {
          trail.leaf = part;  // a file still to be made
          return 0;
        }
        return Failed(part, LastError());
      }
      if (!S_ISLNK(info.st_mode) && last) {
        trail.leaf = part;
        return 0;
      }
      if (++links > kMaxLinksOnTheWay) return Failed(part, ELOOP);
      if (!S_ISLNK(info.st_mode)) {
        // A directory now, where the open met none a moment ago: another program swapped the
        // name meanwhile. The part is walked again (each time counted as a link, so that a
        // name swapped for ever still ends the walk); anything else is no directory.
        if (!S_ISDIR(info.st_mode)) return Failed(part, ENOTDIR);
        pending_.push_back(part);
        continue;
      }
      if (trail.foreignLink.empty() && IsForeignOwner(info.st_uid)) {
        trail.foreignLink = InDirectory(walked_, part);
        trail.foreignOwner = "user " + std::to_string(info.st_uid);
      }
      if (const int error = Follow(part, info); error != 0) return error;
    }
    trail.leaf.assign(1, '.');  // the name leads to a directory itself ("/", a link to one)
    return 0;
  }

  // Opens the directory the walk starts from: the root, or the current directory.
  int Start(bool fromRoot) {
    const int fd = Retry([&] { return ::open(fromRoot ? "/" : ".", kDirectoryFlags); });
    if (fd < 0) return LastError();
    directory_.Reset(fd);
    walked_.assign(fromRoot ? 1 : 0, '/');
    return 0;
  }

  // Puts what the link `part` holds in the place of the link.
  int Follow(const std::string& part, const struct stat& info) {
    std::string target;
    if (const int error = ReadLinkText(directory_.get(), part, info, target); error != 0) {
      return Failed(part, error);
    }
    followed_ = true;
    const std::vector<std::string> components = ComponentsOf(target);
    pending_.insert(pending_.end(), components.rbegin(), components.rend());
    return target.starts_with('/') ? Start(true) : 0;
  }

  // A failure at `part`: the walk got as far as `part`, the rest of the name behind it.
  int Failed(const std::string& part, int error) {
    pending_.push_back(part);
    return error;
  }

  // Where the walk got, with `leaf` or the parts still to walk behind it.
  std::string Spelled(const std::string& leaf) const {
    std::string spelled = walked_;
    for (auto part = pending_.rbegin(); part != pending_.rend(); ++part) {
      spelled = InDirectory(spelled, *part);
    }
    return leaf.empty() ? spelled : InDirectory(spelled, leaf);
  }

  const std::string& name_;
  LastLink lastLink_;
  Descriptor directory_;
  std::vector<std::string> pending_;  // the parts still to walk, the next one last
  std::string walked_;                // the directories walked, spelled
  bool followed_ = false;             // a link was followed
};

// The access flags and the kind a mode of Directory::Open asks for.
int AccessOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadRegular:
      return O_RDONLY;
    case OpenMode::kUpdateRegular:
      return O_RDWR;
    case OpenMode::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kCreateOrEmpty:
    case OpenMode::kWriteAsItStands:
      return O_WRONLY;
    case OpenMode::kAppend:
      return O_WRONLY | O_APPEND | O_CREAT;
  }
  return O_RDONLY;
}

// The error for a file of the wrong kind: a directory is one, anything else is no argument
// the mode takes.
int WrongKind(FileKind kind) { return kind == FileKind::kDirectory ? EISDIR : EINVAL; }

// Opens `leaf` in `directory` with `flags` (kFileFlags added), confirms on the handle that
// it is of a kind the mode takes, and lets reads and writes wait as usual from then on.
int OpenChecked(int directory, const std::string& leaf, int flags, OpenMode mode, int& fd) {
  const auto refused = [mode](mode_t type) {
    const FileKind kind = KindOf(type);
    const bool regular = kind == FileKind::kRegular;
    switch (mode) {
      case OpenMode::kWriteAsItStands:
        return regular || kind == FileKind::kDirectory;
      case OpenMode::kAppend:
        return kind == FileKind::kDirectory;
      default:
        return !regular;
    }
  };
  // A look first, so that a device that is no file of this mode is not even opened (opening
  // some devices does something); the look at the open handle decides.
  struct stat info;
  const int look = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
  if ((flags & O_EXCL) == 0 && ::fstatat(directory, leaf.c_str(), &info, look) == 0 &&
      !S_ISLNK(info.st_mode) && refused(info.st_mode)) {
    return WrongKind(KindOf(info.st_mode));
  }
  Descriptor opened(
      Retry([&] { return ::openat(directory, leaf.c_str(), flags | kFileFlags, 0666); }));
  if (opened.get() < 0) return LastError();
  if (::fstat(opened.get(), &info) != 0) return LastError();
  if (refused(info.st_mode)) return WrongKind(KindOf(info.st_mode));
  // Writes wait as usual from here on; an append stays an append.
  if (::fcntl(opened.get(), F_SETFL, flags & (O_ACCMODE | O_APPEND)) != 0) return LastError();
  fd = opened.Release();
  return 0;
}

// The completion flag's open: a new file where there is none, else the regular file there,
// emptied only once it is known to be one.
int CreateOrEmpty(int directory, const std::string& leaf, int& fd) {
  const int error = OpenChecked(directory, leaf, O_WRONLY | O_CREAT | O_EXCL | kInDirectory,
                                OpenMode::kCreateNew, fd);
  if (error != EEXIST) return error;
  if (const int opened =
          OpenChecked(directory, leaf, O_WRONLY | kInDirectory, OpenMode::kUpdateRegular, fd);
      opened != 0) {
    return opened;
  }
  if (Retry([&] { return ::ftruncate(fd, 0); }) == 0) return 0;
  const int truncate = LastError();
  ::close(fd);
  return truncate;
}

// Gives the open file `fd` `access`. Owner and group first, since a change of owner may
// clear the set-id bits; a process that may not give the file away may still give it a
// group it belongs to, and a refusal of either is no failure.
int GiveAccessTo(int fd, const FileAccess& access) {
  if (!access.known) return ::fchmod(fd, NewFileMode()) == 0 ? 0 : LastError();
  const auto owner = static_cast<uid_t>(access.owner);
  const auto group = static_cast<gid_t>(access.group);
  if (::fchown(fd, owner, group) != 0) {
    if (errno != EPERM) return LastError();
    if (::fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) return LastError();
  }
  return ::fchmod(fd, static_cast<mode_t>(access.mode)) == 0 ? 0 : LastError();
}

// Calls `visit` with the name of every entry of `directory`.
template <typename Visit>
int ForEachEntry(int directory, Visit visit) {
  const int fd =
      Retry([&] { return ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return LastError();
  DIR* entries = ::fdopendir(fd);
  if (entries == nullptr) {
    const int error = LastError();
    ::close(fd);
    return error;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(entries);
    if (entry == nullptr) break;
    visit(std::string_view(entry->d_name));
  }
  const int error = errno;
  ::closedir(entries);
  return error;
}

// Writes one line and its line end, and shows it at once. A failed write
// (a closed terminal, a reader that went away) is ignored: the log only informs, and must
// never stop a run half-way. Written straight to the descriptor, so that nothing waits in a buffer.
void WriteLineTo(int descriptor, std::string_view line) {
  std::string text(line);
  text += SystemLineEnd();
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
// as a shell reports a process that a signal ended. Only async-signal-safe calls: unlinkat
// of names stored beforehand in directories held open, and _exit.
void OnInterrupt(int number) {
  interruptNames.ForEach([](std::intptr_t directory, const char* name) {
    ::unlinkat(static_cast<int>(directory), name, 0);
  });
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

// The code point that `from` turns `byte` into alone, or kNoCharacter when it turns it
// into none or into more than one; `from` converts into UTF-32LE.
char32_t DecodedByte(iconv_t from, unsigned char byte) {
  ::iconv(from, nullptr, nullptr, nullptr, nullptr);  // the initial state for every byte
  char in = static_cast<char>(byte);
  unsigned char out[8] = {};
  char* inAt = &in;
  std::size_t inLeft = 1;
  char* outAt = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  if (::iconv(from, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
      sizeof out - outLeft != 4) {
    return kNoCharacter;
  }
  return static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
         static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
}

class PosixPlatform final : public Platform, public ConsoleStreams {
 public:
  PosixPlatform() { CatchInterrupts(); }

  // Opens without waiting (a pipe with no writer would hold the open forever), refuses
  // anything but a regular file, then reads block as usual.
  int OpenRegularForReading(const std::string& name, FileHandle& file) override {
    int fd = -1;
    const int error = OpenChecked(AT_FDCWD, name, O_RDONLY, OpenMode::kReadRegular, fd);
    if (error == 0) file = fd;
    return error;
  }

  // A copy of descriptor 1, so that closing it leaves the standard output open.
  int OpenStandardOutput(FileHandle& file) override {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return LastError();
    file = fd;
    return 0;
  }

  int Walk(const std::string& name, LastLink lastLink, FileHandle& directory,
           WalkTrail& trail) override {
    return NameWalk(name, lastLink).Run(directory, trail);
  }

  int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
             FileHandle& file) override {
    int fd = -1;
    const int dir = static_cast<int>(directory);
    const int error = mode == OpenMode::kCreateOrEmpty
                          ? CreateOrEmpty(dir, leaf, fd)
                          : OpenChecked(dir, leaf, AccessOf(mode) | kInDirectory, mode, fd);
    if (error == 0) file = fd;
    return error;
  }

  // The name is `beside`'s, shortened where the whole would pass the directory's limit on a
  // name's length, and a suffix of the program's own; the create is exclusive and never
  // follows a link, so an existing name is never taken over: another suffix is tried.
  int CreateTemporaryIn(FileHandle directory, const std::string& beside, FileHandle& file,
                        std::string& leaf) override {
    if (beside.empty()) return ENOENT;
    const int dir = static_cast<int>(directory);
    const std::string prefix = TemporaryPrefix(dir, beside);
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      leaf = prefix + TemporarySuffix(NextTemporaryValue());
      const int fd = Retry([&] {
        return ::openat(dir, leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | kInDirectory | O_CLOEXEC,
                        0600);
      });
      if (fd >= 0) {
        file = fd;
        return 0;
      }
      if (errno != EEXIST) return LastError();
    }
    return EEXIST;
  }

  // O_TMPFILE where the kernel and the file system have it, with O_EXCL so that not even this
  // process can give the file a name later; elsewhere a temporary name, removed at once.
  int CreateUnnamedIn(FileHandle directory, const std::string& beside, FileHandle& file) override {
    const int dir = static_cast<int>(directory);
#ifdef O_TMPFILE
    const int fd =
        Retry([&] { return ::openat(dir, ".", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600); });
    if (fd >= 0) {
      file = fd;
      return 0;
    }
    // Without O_TMPFILE in the file system (EOPNOTSUPP) or the kernel (EISDIR, ENOENT,
    // EINVAL), the other way; any other failure is the directory's.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT && errno != EINVAL) {
      return LastError();
    }
#endif
    InterruptsHeld held(*this);
    std::string leaf;
    FileHandle created = 0;
    if (const int error = CreateTemporaryIn(directory, beside, created, leaf); error != 0) {
      return error;
    }
    if (::unlinkat(dir, leaf.c_str(), 0) != 0) {
      const int error = LastError();
      ::close(static_cast<int>(created));
      return error;
    }
    file = created;
    return 0;
  }

  int ListTemporariesIn(FileHandle directory, const std::string& beside,
                        std::vector<std::string>& leaves) override {
    const int dir = static_cast<int>(directory);
    const std::string prefix = TemporaryPrefix(dir, beside);
    return ForEachEntry(dir, [&](std::string_view name) {
      if (IsTemporaryName(name, prefix)) leaves.emplace_back(name);
    });
  }

  int RenameIn(FileHandle directory, const std::string& from, const std::string& to) override {
    const int dir = static_cast<int>(directory);
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : LastError();
  }

  int DeleteIn(FileHandle directory, const std::string& leaf) override {
    return ::unlinkat(static_cast<int>(directory), leaf.c_str(), 0) == 0 ? 0 : LastError();
  }

  int StatusIn(FileHandle directory, const std::string& leaf, FileStatus& status) override {
    struct stat info;
    if (::fstatat(static_cast<int>(directory), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return LastError();
    }
    status = StatusFrom(info);
    return 0;
  }

  // The effective user's rights, as a create would use them: write and search.
  int MayCreateIn(FileHandle directory) override {
    return ::faccessat(static_cast<int>(directory), ".", W_OK | X_OK, AT_EACCESS) == 0
               ? 0
               : LastError();
  }

  // The walk's descriptor only reaches names; a sync needs the directory opened itself.
  int SyncDirectory(FileHandle directory) override {
    Descriptor fd(Retry([&] {
      return ::openat(static_cast<int>(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    if (fd.get() < 0) return LastError();
    return ::fsync(fd.get()) == 0 ? 0 : LastError();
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

  int StatusOf(FileHandle file, FileStatus& status) override {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) return LastError();
    status = StatusFrom(info);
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

  int GiveAccess(FileHandle file, const FileAccess& access) override {
    return GiveAccessTo(static_cast<int>(file), access);
  }

  int Close(FileHandle handle) override {
    return ::close(static_cast<int>(handle)) == 0 ? 0 : LastError();
  }

  // Every byte of a name counts.
  std::string ComparableName(const std::string& name) const override { return name; }

  bool IsAlreadyExists(int error) const override { return error == EEXIST; }
  bool IsNotFound(int error) const override { return error == ENOENT; }
  bool IsBrokenPipe(int error) const override { return error == EPIPE; }
  std::string ErrorText(int error) const override { return std::strerror(error); }

  void RemoveOnInterrupt(FileHandle directory, const std::string& leaf) override {
    InterruptsHeld held(*this);
    interruptNames.Add(directory, leaf);
  }

  void KeepOnInterrupt(FileHandle directory, const std::string& leaf) override {
    InterruptsHeld held(*this);
    interruptNames.Remove(directory, leaf);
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

  int DecodeCodePage(const CodePage& codePage, CodePageCharacters& characters) override {
    const iconv_t from = ::iconv_open("UTF-32LE", std::string(codePage.iconvName).c_str());
    if (from == reinterpret_cast<iconv_t>(-1)) return errno;
    for (unsigned byte = 0; byte < characters.size(); ++byte) {
      characters[byte] = DecodedByte(from, static_cast<unsigned char>(byte));
    }
    ::iconv_close(from);
    return 0;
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

  std::uint64_t ProcessId() const override { return static_cast<std::uint64_t>(::getpid()); }

 private:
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

std::string_view SystemVersionSuffix() { return " (Linux Version)"; }

std::string_view SystemLineEnd() { return "\n"; }

ConsoleStreams& SystemConsoleStreams() { return ThePlatform(); }

}  // namespace kestrune
