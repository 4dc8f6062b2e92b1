// The one door to the operating system: files by name, interrupts, sleep and the clock (the
// console's streams are in console.h).
// Every other file of the program reaches the system through this interface; each platform
// has one implementation (platform_posix.cc, platform_win32.cc) and the build picks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

// An open file. The value is the implementation's own (a descriptor, a HANDLE).
using FileHandle = std::intptr_t;

// What makes a file the same file under any of its names: the device and inode on POSIX
// systems, the volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What tells a file from one made later under the same name, which may get the same
// identity once the first is gone: its identity and the time of its last change, in the
// system's own units (nanoseconds on POSIX systems, 100 ns on Windows).
struct FileStamp {
  FileIdentity identity;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// What following the symbolic links of a name found (FollowLinks).
struct LinkTrail {
  // The name with each symbolic link on its way replaced by what the link holds, as far as
  // the links go: up to the first component that does not exist (the rest is kept as it
  // is), or to a file that is no link. The name itself, spelled as given, when no link is
  // on its way.
  std::string reached;
  // The first link on the way that belongs to a user other than this process's own and the
  // system's administrator, and that user as the system names it; both empty when none.
  std::string foreignLink;
  std::string foreignOwner;
};

// A moment in local time, as the system's clock and time zone give it.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;  // 0 to 60 (a leap second)
  // Local time minus universal time, in minutes (+60 for central European winter time).
  int utcOffsetMinutes = 0;
  // The zone's name or abbreviation as the system gives it ("CET"); empty when unknown.
  std::string zoneName;

  bool operator==(const LocalTime&) const = default;
};

// File operations return 0 on success or the system's error number of the failure; they
// never throw. Callers decide whether a failure is tested (a missing header is a warning)
// or guarded (the run stops with that number). Files are opened so that other processes
// may read, write and delete them at the same time: the busy flag is the only lock.
class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing file for reading. A directory is not a file: opening one fails.
  virtual int OpenForReading(const std::string& name, FileHandle& file) = 0;
  // Opens an existing regular file for reading, links followed. A directory, a pipe, a
  // device or any other special file fails at once, without waiting for a writer.
  virtual int OpenRegularForReading(const std::string& name, FileHandle& file) = 0;
  // Opens an existing regular file for reading and writing in place, links followed; the
  // content stays as it is.
  virtual int OpenForUpdate(const std::string& name, FileHandle& file) = 0;
  // Creates a file for reading and writing, emptying an existing one.
  virtual int CreateOrReplace(const std::string& name, FileHandle& file) = 0;
  // Creates a file that must not exist yet; an existing one fails with an error for which
  // IsAlreadyExists() is true.
  virtual int CreateExclusive(const std::string& name, FileHandle& file) = 0;
  // The process's standard output as a file open for writing: bytes go out unchanged, with
  // no line-end translation. Closing the handle leaves the standard output itself open.
  virtual int OpenStandardOutput(FileHandle& file) = 0;
  // Creates a new empty file in the directory of `beside`, under a name that no other file
  // has and that is returned in `name`: the last part of `beside`'s name, shortened where
  // need be so that the whole name fits the file system's limit on a name's length, and a
  // suffix of the platform's. Only this process knows the name. An empty `beside` names no
  // file and fails as not found.
  virtual int CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                                    std::string& name) = 0;
  // Reads up to `size` bytes from `offset` on; `got` is 0 only at the end of the file.
  virtual int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                     std::size_t& got) = 0;
  // Writes all `size` bytes at the end of what this handle has written (from the start of
  // the file), or fails.
  virtual int Write(FileHandle file, const char* data, std::size_t size) = 0;
  // Writes all `size` bytes at `offset`, leaving every other byte of the file as it is.
  virtual int WriteAt(FileHandle file, std::uint64_t offset, const char* data,
                      std::size_t size) = 0;
  // The file's size in bytes now.
  virtual int SizeOf(FileHandle file, std::uint64_t& size) = 0;
  // Makes what was written to the file durable on disk.
  virtual int Sync(FileHandle file) = 0;
  // Asks the system to start writing the file's data to disk now, without waiting, so that
  // a later Sync has less left to do. Only a hint: a system without it ignores it, and any
  // failure shows up again at Sync.
  virtual void StartWriteBack(FileHandle file) = 0;
  virtual int Close(FileHandle file) = 0;
  virtual int Delete(const std::string& name) = 0;
  // Gives `from` the name `to` in one atomic step, replacing an existing `to`.
  virtual int Replace(const std::string& from, const std::string& to) = 0;
  // Gives the open file `to` the permission bits of the open file `from`, and its owner and
  // group where this process may set them (a refusal of those is no failure). Works on the
  // open files themselves, never through a name that another process could change meanwhile.
  virtual int CopyOwnerAndPermissions(FileHandle from, FileHandle to) = 0;
  // Gives the open `file`, a new file that is to take the place of `replaced`, the access of
  // the file that `replaced` reaches: its permission bits, and its owner and group where
  // this process may set them (a refusal of those is no failure). When `replaced` reaches
  // no file, `file` gets the permission bits of a file newly created under that name.
  // Works on the open file, never by name.
  virtual int GiveAccessOf(FileHandle file, const std::string& replaced) = 0;
  // Makes the directory entry of `name` durable (a rename survives a power cut).
  virtual int SyncDirectoryOf(const std::string& name) = 0;
  // The name of the file that `name` reaches once every symbolic link is followed; `name`
  // itself when it is no link.
  virtual int ResolveLinks(const std::string& name, std::string& target) = 0;
  // Follows the symbolic links on the way of `name` one by one, also when the name reaches
  // no file yet (a link to a file still to be made). A component that does not exist ends
  // the walk without an error; a loop of links, or a link or directory that cannot be read,
  // is one.
  virtual int FollowLinks(const std::string& name, LinkTrail& trail) = 0;
  // The identity of an open file, and of the file that `name` reaches (links followed).
  virtual int IdentifyFile(FileHandle file, FileIdentity& identity) = 0;
  virtual int IdentifyName(const std::string& name, FileIdentity& identity) = 0;
  // 0 when the directory that holds (or would hold) `name` exists and this process may create
  // files in it; otherwise the error number that creating a file there would meet. Only looks.
  virtual int MayCreateFileNamed(const std::string& name) = 0;
  // The identity and the time of the last change of the file that `name` reaches.
  virtual int ReadStamp(const std::string& name, FileStamp& stamp) = 0;
  // `name` spelled so that two names which this system takes for one file compare equal,
  // whether or not the file exists yet. Windows gives the full path with "/" for every
  // separator and the letters A to Z in lower case, since its names ignore letter case and
  // take both separators; elsewhere every byte of a name counts and the name stays as it is.
  virtual std::string ComparableName(const std::string& name) const = 0;

  // Classifies error numbers that callers act upon.
  virtual bool IsAlreadyExists(int error) const = 0;
  // True for "no such file", also when a directory on the way is missing.
  virtual bool IsNotFound(int error) const = 0;
  // True for a write to a pipe whose reader has gone.
  virtual bool IsBrokenPipe(int error) const = 0;
  // A short human-readable text for an error number.
  virtual std::string ErrorText(int error) const = 0;

  // Files that this run made and must not leave behind when it is interrupted (its busy
  // flag, a temporary file): an interrupt removes every name registered here and not taken
  // off again, then ends the process at once with status 128 + the signal's number. Register
  // a file right after creating it and take it off together with its removal or rename,
  // both under InterruptsHeld, so that an interrupt never leaves a file of the run behind
  // and never removes a file that is not the run's. A name that cannot be kept (very long,
  // or too many at once) is left behind by an interrupt. Platforms without interrupts
  // ignore these calls.
  virtual void RemoveOnInterrupt(const std::string& name) = 0;
  virtual void KeepOnInterrupt(const std::string& name) = 0;
  // Hold interrupts back until the matching ResumeInterrupts; one that arrives in between
  // takes effect then. Calls nest. Use InterruptsHeld rather than calling them directly.
  virtual void HoldInterrupts() = 0;
  virtual void ResumeInterrupts() = 0;

  virtual void Sleep(unsigned milliseconds) = 0;
  // The local date and time now.
  virtual LocalTime LocalTimeNow() = 0;
  // The build's suffix of the start-up line, such as " (Linux Version)".
  virtual std::string_view VersionSuffix() const = 0;
};

// Holds interrupts back for its lifetime, for instance from creating a file to registering
// it with RemoveOnInterrupt.
class InterruptsHeld {
 public:
  explicit InterruptsHeld(Platform& platform) : platform_(platform) { platform_.HoldInterrupts(); }
  ~InterruptsHeld() { platform_.ResumeInterrupts(); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  Platform& platform_;
};

// The implementation of the platform this program was built for. Its first use prepares the
// process: from then on an interrupt (every signal that would end the process, but those of
// a fault of the program itself: platform_posix.cc lists them; on Windows Ctrl-C, Ctrl-Break,
// closing the console, shutting down) removes the registered files and ends the process,
// and a write to a pipe whose reader is gone, or beyond the file-size limit, fails instead of
// ending the process.
Platform& SystemPlatform();

}  // namespace kestrune
