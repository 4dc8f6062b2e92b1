// The one door to the operating system: open files and directories, the walk that reaches a
// file through its directories, interrupts, sleep, the clock and the decoding of code pages
// (the console's streams are in console.h).
// Every other file of the program reaches the system through this interface; each platform
// has one implementation (platform_posix.cc, platform_win32.cc) and the build picks it.
//
// The shape. Every file a run writes, creates, renames or deletes is reached by a walk
// (WalkTo): the name's directories are opened one after another from the current directory
// (or the root), every symbolic link on the way is read and followed by the walk itself, and
// the walk ends with the directory that holds the last part of the name, open, and that last
// part. Everything after that is done relative to the open directory (Directory): the file is
// opened, created, renamed, deleted or looked at there, and the kind of an opened file is
// confirmed on its handle. A name that another user swaps between the walk and the use then
// meets the directory that was walked, or fails; it never leads the run to another file. The
// files a run only reads (the configuration, the template, header and footer, the query
// file's reading) are opened by name, regular files only.
//
// Open files and directories are move-only objects (File, Directory) that close themselves.
// Each carries the value of the implementation's handle and the platform that made it, and
// every operation on it goes through that platform's virtual functions below, so that a
// wrapper (PlatformWrapper, the tests' platforms) sees every operation and may fail it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune {

// The value of an open file or directory, as the implementation gives it (a descriptor, a
// HANDLE). Only implementations and wrappers see it; the program holds File and Directory.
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

// What a directory entry is.
enum class FileKind : std::uint8_t {
  kRegular,
  kDirectory,
  kLink,     // a symbolic link (a reparse point on Windows), looked at itself
  kSpecial,  // a character or block device, a FIFO, a socket: written as it stands
};

// Who may do what with a file, in the system's own terms (permission bits, owner and group
// on POSIX systems; nothing on Windows, where a new file takes the access lists of its
// directory). `known` is false for a file that does not exist: a new file gets the access of
// a file newly created there.
struct FileAccess {
  bool known = false;
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// What the system says of a file.
struct FileStatus {
  FileKind kind = FileKind::kRegular;
  FileStamp stamp;
  std::uint64_t size = 0;
  // Owned by the user this process runs as (its effective user).
  bool ownedByThisUser = true;
  // Seconds from the file's last change to now by the system's clock; negative for a time
  // of change in the future.
  std::int64_t secondsSinceChange = 0;
  FileAccess access;
};

// How Directory::Open opens the last part of a name. Every mode opens that name itself,
// never a symbolic link in its place (the walk has followed the links there already), and
// without waiting (a FIFO without a reader or writer fails at once); the kind of the file
// opened is confirmed on its handle.
enum class OpenMode : std::uint8_t {
  kReadRegular,      // an existing regular file, for reading
  kUpdateRegular,    // an existing regular file, for reading and writing in place
  kCreateNew,        // a new empty file for reading and writing; an existing name fails
                     // with an error for which IsAlreadyExists() is true
  kCreateOrEmpty,    // a regular file for writing, emptied, or made when there is none
  kWriteAsItStands,  // an existing device, FIFO or socket, for writing; a regular file or a
                     // directory fails
  kAppend,           // for appending: a regular file, made when there is none and never
                     // emptied, or an existing device or FIFO as it stands; a directory fails.
                     // Every Write goes to the end of the file as it is at that moment, also
                     // when another process appends to it too
};

// Whether a walk follows a symbolic link that stands at the last part of the name: every
// written file is reached through its link (a link stays a link), but the busy flag is its
// name itself, so that a link there is a flag like any other file.
enum class LastLink : std::uint8_t { kFollow, kKeep };

// The most symbolic links one walk follows, as Linux counts them for a path.
inline constexpr int kMaxLinksOnTheWay = 40;

// What a walk found out, besides the directory it ends in.
struct WalkTrail {
  // The last part of the name, in the walk's directory: a name that is no symbolic link (or
  // the link itself under LastLink::kKeep), or that does not exist yet.
  std::string leaf;
  // The name with each symbolic link on its way replaced by what the link holds, as far as
  // the walk got; the name itself, spelled as given, when no link is on its way. For messages
  // and for comparing names that cannot be walked.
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

// A character set of one byte a character, as the system names it: for iconv on POSIX
// systems, by its code page number on Windows.
struct CodePage {
  std::string_view iconvName;  // "CP437"
  unsigned number = 0;         // 437
};

// The character that each byte of a code page stands for, indexed by the byte's value: a
// Unicode code point, or kNoCharacter for a byte that stands for none.
using CodePageCharacters = std::array<char32_t, 256>;
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The operations of the system. File operations return 0 on success or the system's error
// number of the failure; they never throw. Callers decide whether a failure is tested (a
// missing header is a warning) or guarded (the run stops with that number). Files are opened
// so that other processes may read, write and delete them at the same time: the busy flag is
// the only lock.
//
// The program calls these through File, Directory and the functions after this class; the
// handle values are the implementation's, and only implementations and wrappers use them.
class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing regular file by name for reading, links followed by the system: a
  // directory, a pipe, a device or any other special file fails at once, without waiting.
  virtual int OpenRegularForReading(const std::string& name, FileHandle& file) = 0;
  // The process's standard output as a file open for writing: bytes go out unchanged, with
  // no line-end translation. Closing it leaves the standard output itself open.
  virtual int OpenStandardOutput(FileHandle& file) = 0;
  // Walks `name` (see the top of this file) and opens the directory that holds its last
  // part. A directory on the way that is missing, no directory or cannot be searched fails,
  // and so do more than kMaxLinksOnTheWay links, a link that cannot be read and an empty
  // name; `trail.reached` then tells how far the walk got (the rest of the name behind it).
  // A last part that does not exist is no failure.
  virtual int Walk(const std::string& name, LastLink lastLink, FileHandle& directory,
                   WalkTrail& trail) = 0;

  // Operations on a name in an open directory. `leaf` is one part of a name (no separator);
  // "." is the directory itself, for Status.
  virtual int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
                     FileHandle& file) = 0;
  // Creates a new empty file in `directory` for reading and writing (on POSIX systems
  // readable only by this process's user until GiveAccess), under a name that no other file
  // has, returned in `leaf`: `beside` (shortened where need be so that the whole name fits
  // the file system's limits), then ".kestrune-" and six characters (temporary_name.h).
  virtual int CreateTemporaryIn(FileHandle directory, const std::string& beside, FileHandle& file,
                                std::string& leaf) = 0;
  // Creates a new empty file in `directory` for reading and writing that has no name: no
  // other process can open it, and it is gone when it is closed, also after a kill. Where
  // the system cannot make a file without a name (an older kernel or file system), the file
  // is created as CreateTemporaryIn makes one and its name removed at once, with interrupts
  // held in between; only a kill or a power cut between the two leaves the name behind, which
  // RemoveFilesLeftBeside then removes. On Windows the file keeps its name while it is open
  // and the system deletes it when it is closed.
  virtual int CreateUnnamedIn(FileHandle directory, const std::string& beside,
                              FileHandle& file) = 0;
  // The names in `directory` that CreateTemporaryIn may have made beside `beside`.
  virtual int ListTemporariesIn(FileHandle directory, const std::string& beside,
                                std::vector<std::string>& leaves) = 0;
  // Gives `from` the name `to` in the same directory in one atomic step, replacing an
  // existing `to`.
  virtual int RenameIn(FileHandle directory, const std::string& from, const std::string& to) = 0;
  // Removes the name `leaf` (a symbolic link itself, never what it leads to).
  virtual int DeleteIn(FileHandle directory, const std::string& leaf) = 0;
  // What `leaf` is, a symbolic link looked at itself.
  virtual int StatusIn(FileHandle directory, const std::string& leaf, FileStatus& status) = 0;
  // 0 when this process may create files in `directory`; otherwise the error number that
  // creating a file there would meet. Only looks.
  virtual int MayCreateIn(FileHandle directory) = 0;
  // Makes the directory's entries durable (a rename survives a power cut).
  virtual int SyncDirectory(FileHandle directory) = 0;

  // Operations on an open file.
  // Reads up to `size` bytes from `offset` on; `got` is 0 only at the end of the file.
  virtual int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                     std::size_t& got) = 0;
  // Writes all `size` bytes at the end of what this handle has written (from the start of
  // the file), or, for a file opened with OpenMode::kAppend, at the end of the file; or
  // fails.
  virtual int Write(FileHandle file, const char* data, std::size_t size) = 0;
  // Writes all `size` bytes at `offset`, leaving every other byte of the file as it is.
  virtual int WriteAt(FileHandle file, std::uint64_t offset, const char* data,
                      std::size_t size) = 0;
  // What the open file is now: its kind, identity, size, access.
  virtual int StatusOf(FileHandle file, FileStatus& status) = 0;
  // Makes what was written to the file durable on disk.
  virtual int Sync(FileHandle file) = 0;
  // Asks the system to start writing the file's data to disk now, without waiting, so that
  // a later Sync has less left to do. Only a hint: a system without it ignores it, and any
  // failure shows up again at Sync.
  virtual void StartWriteBack(FileHandle file) = 0;
  // Gives the open file the permission bits, owner and group of `access` (owner and group
  // where this process may set them: a refusal of those is no failure), or, when the access
  // is not known, the permission bits of a file newly created. Never by name.
  virtual int GiveAccess(FileHandle file, const FileAccess& access) = 0;
  // Closes an open file or directory. The handle is gone whatever the result.
  virtual int Close(FileHandle handle) = 0;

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
  // flag, a temporary file), by their directory and name there: an interrupt removes every
  // file registered here and not taken off again, then ends the process at once with status
  // 128 + the signal's number. Register a file right after creating it and take it off
  // together with its removal or rename, both under InterruptsHeld, so that an interrupt
  // never leaves a file of the run behind and never removes a file that is not the run's;
  // keep the directory open while the file is registered. A name that cannot be kept (very
  // long, or too many at once) is left behind by an interrupt. Platforms without interrupts
  // ignore these calls.
  virtual void RemoveOnInterrupt(FileHandle directory, const std::string& leaf) = 0;
  virtual void KeepOnInterrupt(FileHandle directory, const std::string& leaf) = 0;
  // Hold interrupts back until the matching ResumeInterrupts; one that arrives in between
  // takes effect then. Calls nest. Use InterruptsHeld rather than calling them directly.
  virtual void HoldInterrupts() = 0;
  virtual void ResumeInterrupts() = 0;

  virtual void Sleep(unsigned milliseconds) = 0;
  // The local date and time now.
  virtual LocalTime LocalTimeNow() = 0;
  // The number by which the system knows this process.
  virtual std::uint64_t ProcessId() const = 0;

  // Fills `characters` with what each byte of `codePage` stands for, as the system's own
  // conversion decodes the byte alone (iconv on POSIX systems, MultiByteToWideChar on
  // Windows). Fails with the system's error number when the system cannot convert from that
  // code page; a byte that it cannot decode is kNoCharacter, no failure.
  virtual int DecodeCodePage(const CodePage& codePage, CodePageCharacters& characters) = 0;
};

// What File and Directory share: the handle of something open and the platform that made
// it, which closes it. Move-only; the one moved from, and one closed, owns nothing.
class OpenHandle {
 public:
  bool IsOpen() const { return platform_ != nullptr; }
  Platform& platform() const { return *platform_; }

 protected:
  OpenHandle() = default;
  OpenHandle(Platform& platform, FileHandle handle) : platform_(&platform), handle_(handle) {}
  OpenHandle(OpenHandle&& other) noexcept
      : platform_(std::exchange(other.platform_, nullptr)), handle_(other.handle_) {}
  OpenHandle& operator=(OpenHandle&& other) noexcept {
    if (this != &other) {
      Discard();
      platform_ = std::exchange(other.platform_, nullptr);
      handle_ = other.handle_;
    }
    return *this;
  }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;
  // Closes it, ignoring a failure.
  ~OpenHandle() { Discard(); }

  // Closes it now and returns the failure; it owns nothing afterwards either way.
  int CloseNow() {
    if (platform_ == nullptr) return 0;
    return std::exchange(platform_, nullptr)->Close(handle_);
  }
  void Discard() noexcept { CloseNow(); }

  Platform* platform_ = nullptr;
  FileHandle handle_ = 0;
};

// An open file that closes itself when it goes, ignoring a failure; Close reports one. An
// empty File (default-made, moved from, closed) owns nothing.
class File : public OpenHandle {
 public:
  File() = default;
  File(Platform& platform, FileHandle handle) : OpenHandle(platform, handle) {}

  int ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) const {
    return platform_->ReadAt(handle_, offset, buffer, size, got);
  }
  int Write(const char* data, std::size_t size) const {
    return platform_->Write(handle_, data, size);
  }
  int WriteAt(std::uint64_t offset, const char* data, std::size_t size) const {
    return platform_->WriteAt(handle_, offset, data, size);
  }
  int Status(FileStatus& status) const { return platform_->StatusOf(handle_, status); }
  int Sync() const { return platform_->Sync(handle_); }
  void StartWriteBack() const { platform_->StartWriteBack(handle_); }
  int GiveAccess(const FileAccess& access) const { return platform_->GiveAccess(handle_, access); }
  // Closes the file now and returns the failure; the File is empty afterwards either way.
  int Close() { return CloseNow(); }
  // Closes the file now, ignoring a failure: for a file that is given up.
  using OpenHandle::Discard;
};

// An open directory that closes itself when it goes; a failure means nothing for a
// directory, which holds no data of the run's, and is ignored. The names given to its
// operations are single parts of a name in it (see Platform's operations "In").
class Directory : public OpenHandle {
 public:
  Directory() = default;
  Directory(Platform& platform, FileHandle handle) : OpenHandle(platform, handle) {}

  // Opens `leaf` as `mode` says; `file` holds it on success.
  int Open(const std::string& leaf, OpenMode mode, File& file) const {
    FileHandle opened = 0;
    const int error = platform_->OpenIn(handle_, leaf, mode, opened);
    if (error == 0) file = File(*platform_, opened);
    return error;
  }
  int CreateTemporary(const std::string& beside, File& file, std::string& leaf) const {
    FileHandle created = 0;
    const int error = platform_->CreateTemporaryIn(handle_, beside, created, leaf);
    if (error == 0) file = File(*platform_, created);
    return error;
  }
  int CreateUnnamed(const std::string& beside, File& file) const {
    FileHandle created = 0;
    const int error = platform_->CreateUnnamedIn(handle_, beside, created);
    if (error == 0) file = File(*platform_, created);
    return error;
  }
  int ListTemporaries(const std::string& beside, std::vector<std::string>& leaves) const {
    return platform_->ListTemporariesIn(handle_, beside, leaves);
  }
  int Rename(const std::string& from, const std::string& to) const {
    return platform_->RenameIn(handle_, from, to);
  }
  int Delete(const std::string& leaf) const { return platform_->DeleteIn(handle_, leaf); }
  int Status(const std::string& leaf, FileStatus& status) const {
    return platform_->StatusIn(handle_, leaf, status);
  }
  int MayCreate() const { return platform_->MayCreateIn(handle_); }
  int Sync() const { return platform_->SyncDirectory(handle_); }
  void RemoveOnInterrupt(const std::string& leaf) const {
    platform_->RemoveOnInterrupt(handle_, leaf);
  }
  void KeepOnInterrupt(const std::string& leaf) const { platform_->KeepOnInterrupt(handle_, leaf); }
};

// Where a walk led: the directory that holds the file, open, and the file's name there,
// with what the walk saw on its way (WalkTrail).
struct FilePlace {
  Directory directory;
  std::string leaf;
  std::string reached;
  std::string foreignLink;
  std::string foreignOwner;

  // The name of another file in the same directory, spelled as `reached` spells the
  // directory: for messages about a file made beside this one.
  std::string NameOf(std::string_view leafBeside) const;
};

// Walks `name` (Platform::Walk); `place` holds the directory on success and the trail either
// way.
int WalkTo(Platform& platform, const std::string& name, LastLink lastLink, FilePlace& place);
// Opens the regular file `name` for reading (Platform::OpenRegularForReading).
int OpenToRead(Platform& platform, const std::string& name, File& file);
// The standard output as a File (Platform::OpenStandardOutput).
int OpenStandardOutputFile(Platform& platform, File& file);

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

// The build's suffix of the start-up line, such as " (Linux Version)".
std::string_view SystemVersionSuffix();

// The line end of the system's own text files, which the console and the log file write: a
// line feed, or carriage return and line feed on Windows.
std::string_view SystemLineEnd();

}  // namespace kestrune
