// The Win32 implementation of the platform interface (Windows console program).
//
// File names are taken as bytes in the ANSI code page: the program's arguments arrive in that
// code page through the C runtime, and the configuration file gives names as plain bytes.
// Each name is turned into a full UTF-16 path and handed to the "W" functions with "\\?\"
// in front, so that no path is cut at MAX_PATH characters.
// Error numbers are the system's GetLastError() codes (2 file not found, 3 path not found,
// 5 access denied, 112 disk full, ...).
//
// The walk. Windows has no handle-relative open in the functions this program uses, so the
// walk works by full names and holds the directory it ends in: each directory on the way is
// looked at, and each reparse point (a symbolic link or a junction) met is followed by the
// walk itself to the final path the system gives for it; the last directory is then opened
// without delete sharing, so that it can be neither renamed nor removed while the run holds
// it, and the names in it are spelled after the path that the system gives for that open
// handle. A file in it is opened with FILE_FLAG_OPEN_REPARSE_POINT, so that a reparse point
// put at its name after the walk is opened itself and refused, never followed. Why the owner
// rule of other platforms has no counterpart here: a symbolic link is made only with a
// privilege (an administrator's, or any user's in developer mode), and who may put a name
// into a directory is decided by the directory's access lists, not by who owns a link in it;
// no link counts as another user's. Names in the device namespace (NUL, CON, COM1, "\\.\")
// are devices: written as they stand, never renamed over or deleted.
//
// Interrupts end the process at once with the statuses a POSIX shell gives for the nearest
// signal: Ctrl-C 130 (SIGINT), Ctrl-Break 149 (128 + 21, the C runtime's SIGBREAK), closing
// the console 129 (SIGHUP, the terminal went away), shutting down 143 (SIGTERM). Logging off
// is left to the system, as that event does not tell whose session ends.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt_names.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"

namespace kestrune {
namespace {

// Every file is shared for reading, writing and deleting, so that the busy flag stays the
// only lock between this program and the processor. A directory the run holds is not shared
// for deleting: it stays where the walk found it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kShareDirectory = FILE_SHARE_READ | FILE_SHARE_WRITE;

// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces of this size.
constexpr std::size_t kMaxTransfer = 1u << 30;

// Renames return only once the new name is on the disk.
constexpr DWORD kWriteThrough = MOVEFILE_WRITE_THROUGH;

// The refusal of a reparse point that the walk did not follow, and of a file of the wrong
// kind for the way it is opened.
constexpr int kUncheckedReparsePoint = ERROR_CANT_ACCESS_FILE;
constexpr int kWrongKind = ERROR_BAD_FILE_TYPE;

int LastError() {
  const DWORD error = ::GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// Every path the platform works with is a full path in UTF-16, without the "\\?\" in front;
// Long() puts that in front for a call, so that no path is cut at MAX_PATH characters.
using Path = std::wstring;

// An ANSI text in UTF-16; empty when it cannot be converted.
Path Wide(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int size = static_cast<int>(ansi.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  if (length <= 0) return {};
  Path wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), length);
  return wide;
}

// A UTF-16 text in the code page `page`; empty when it cannot be converted.
std::string Narrow(const WCHAR* wide, UINT page = CP_ACP) {
  const int length = ::WideCharToMultiByte(page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(page, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();  // the terminating zero
  return text;
}

// Where the names of devices stand.
constexpr wchar_t kDeviceNamespace[] = L"\\\\.\\";

// `path` as the wide functions take it beyond MAX_PATH characters.
Path Long(const Path& path) {
  if (path.starts_with(L"\\\\?\\") || path.starts_with(kDeviceNamespace)) return path;
  if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

// The full path of `name` as the system forms it: separators made "\", "." and ".."
// resolved against the current directory.
int FullPathOf(const std::string& name, Path& full) {
  const Path wide = Wide(name);
  if (wide.empty()) return ERROR_PATH_NOT_FOUND;
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return LastError();
  full.assign(length, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return LastError();
  full.resize(written);
  return 0;
}

// An existing file that is neither a directory nor read-only: a name that a rename may take.
bool IsPlainFile(const Path& name) {
  const DWORD attributes = ::GetFileAttributesW(Long(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// The rename with POSIX semantics (Windows 10 and later on NTFS): atomic, and the name is
// replaced although others hold the old file open; they keep reading the old content.
// False where the system does not offer it.
bool RenameOverOpenFile(const Path& from, const Path& to) {
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  constexpr DWORD kReplaceIfExists = 0x1;
  constexpr DWORD kPosixSemantics = 0x2;
  const Path target = Long(to);
  const HANDLE file = ::CreateFileW(Long(from).c_str(), DELETE | GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> block(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
  info->Flags = kReplaceIfExists | kPosixSemantics;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.data(), nameBytes);
  const bool renamed = ::SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                                    static_cast<DWORD>(block.size())) != 0;
  if (renamed) ::FlushFileBuffers(file);  // as durable as the write-through rename
  ::CloseHandle(file);
  return renamed;
}

// Renames `from` to `to`, replacing `to` when `flags` say so; true when it worked.
bool Move(const Path& from, const Path& to, DWORD flags) {
  return ::MoveFileExW(Long(from).c_str(), Long(to).c_str(), flags | kWriteThrough) != 0;
}

// Where the POSIX rename is missing: an open file that shares deleting may still be renamed,
// so the old file steps aside, the new one takes its name, and the old one is deleted (it
// goes once its last holder closes it). When the new file cannot take the name, the old one
// gets it back. An aside name that already exists stops the attempt, so nothing is replaced.
bool MoveAsideAndRename(const Path& from, const Path& to) {
  const Path aside = to + L".old-kestrune";
  if (!Move(to, aside, 0)) return false;
  if (!Move(from, to, 0)) {
    Move(aside, to, 0);
    return false;
  }
  // The new content is in place; an old file that cannot be deleted only stays behind.
  ::DeleteFileW(Long(aside).c_str());
  return true;
}

// One rename that replaces the target; write-through returns only once the new name is on
// the disk. A move to another volume is refused (ERROR_NOT_SAME_DEVICE) rather than copied.
// The classic rename refuses to replace a name that another program holds open, even with
// delete sharing (access denied); then the open target is replaced in the other ways above.
int Replace(const Path& from, const Path& to) {
  if (Move(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  const int error = LastError();
  if (error != ERROR_ACCESS_DENIED || !IsPlainFile(to)) return error;
  if (RenameOverOpenFile(from, to) || MoveAsideAndRename(from, to)) return 0;
  return error;
}

// A FILETIME as one number of 100 ns steps.
std::int64_t TimeValue(const FILETIME& time) {
  return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

// What the open `handle` is. Devices, pipes and consoles have no file information: they are
// special files without identity.
int StatusOfHandle(HANDLE handle, FileStatus& status) {
  status = FileStatus{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    status.kind = FileKind::kSpecial;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return LastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.kind = FileKind::kLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = FileKind::kDirectory;
  }
  status.stamp.identity.device = info.dwVolumeSerialNumber;
  status.stamp.identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  status.stamp.modified = TimeValue(info.ftLastWriteTime);
  status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  constexpr std::int64_t kStepsPerSecond = 10000000;
  status.secondsSinceChange = (TimeValue(now) - status.stamp.modified) / kStepsPerSecond;
  return 0;
}

// The path that the system gives for an open handle, without the "\\?\" in front ("\\?\UNC\"
// becomes "\\").
int FinalPathOf(HANDLE handle, Path& path) {
  const DWORD length = ::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (length == 0) return LastError();
  path.assign(length, L'\0');
  const DWORD written =
      ::GetFinalPathNameByHandleW(handle, path.data(), length, FILE_NAME_NORMALIZED);
  if (written == 0 || written >= length) return LastError();
  path.resize(written);
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    path = L"\\\\" + path.substr(8);
  } else if (path.starts_with(L"\\\\?\\")) {
    path.erase(0, 4);
  }
  return 0;
}

// Where the reparse point `name` leads, as the system resolves it; an error when it leads
// nowhere.
int ReparseTarget(const Path& name, Path& target) {
  const HANDLE handle = ::CreateFileW(Long(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const int error = FinalPathOf(handle, target);
  ::CloseHandle(handle);
  return error;
}

// The length of the root of a full path: "C:\", "\\server\share\"; 0 when it has none.
std::size_t RootLength(const Path& full) {
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return 3;
  if (!full.starts_with(L"\\\\")) return 0;
  std::size_t at = 2;
  for (int separators = 0; separators < 2; ++separators) {
    at = full.find(L'\\', at);
    if (at == Path::npos) return full.size();
    ++at;
  }
  return at;
}

// The parts of a full path behind its root, in order. A closing separator says that the path
// is a directory: it becomes a last part ".", so that the walk must enter the part before it.
std::vector<Path> PartsOf(const Path& full, std::size_t root) {
  std::vector<Path> parts;
  std::size_t start = root;
  while (start < full.size()) {
    const std::size_t end = std::min(full.find(L'\\', start), full.size());
    if (end > start) parts.push_back(full.substr(start, end - start));
    start = end + 1;
  }
  if (!parts.empty() && full.back() == L'\\') parts.emplace_back(L".");
  return parts;
}

// An open directory: its handle (none for the device namespace) and its path, which ends in
// a separator and comes before every name in it.
struct OpenDirectory {
  HANDLE handle = INVALID_HANDLE_VALUE;
  Path path;
};

// Opens the directory `path` (ending in a separator) for the run to hold, itself and no
// reparse point, and takes its path from the handle.
int HoldDirectory(const Path& path, OpenDirectory& directory) {
  const Path name = path.size() > RootLength(path) ? path.substr(0, path.size() - 1) : path;
  const HANDLE handle =
      ::CreateFileW(Long(name).c_str(), GENERIC_READ, kShareDirectory, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  FileStatus status;
  int error = StatusOfHandle(handle, status);
  if (error == 0 && status.kind != FileKind::kDirectory) error = kUncheckedReparsePoint;
  Path held;
  if (error == 0) error = FinalPathOf(handle, held);
  if (error != 0) {
    ::CloseHandle(handle);
    return error;
  }
  if (held.empty() || held.back() != L'\\') held += L'\\';
  directory = {handle, held};
  return 0;
}

// The walk of a name (Platform::Walk; see the top of this file).
int WalkName(const std::string& name, LastLink lastLink, OpenDirectory& directory,
             WalkTrail& trail) {
  trail = WalkTrail{};
  trail.reached = name;
  if (name.empty()) return ERROR_PATH_NOT_FOUND;
  Path full;
  if (const int error = FullPathOf(name, full); error != 0) return error;
  if (full.starts_with(kDeviceNamespace)) {
    directory = {INVALID_HANDLE_VALUE, kDeviceNamespace};
    trail.leaf = Narrow(full.c_str() + std::wcslen(kDeviceNamespace));
    return 0;
  }
  std::size_t root = RootLength(full);
  Path walked = full.substr(0, root);
  std::vector<Path> pending = PartsOf(full, root);
  std::reverse(pending.begin(), pending.end());  // the next part is the last
  bool followed = false;
  Path leaf;
  for (int links = 0; !pending.empty();) {
    const Path part = pending.back();
    pending.pop_back();
    const bool last = pending.empty();
    if (last && lastLink == LastLink::kKeep) {
      leaf = part;
      break;
    }
    const Path path = walked + part;
    const DWORD attributes = ::GetFileAttributesW(Long(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const int error = LastError();
      if (!last || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) return error;
      leaf = part;  // a file still to be made
      break;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      if (++links > kMaxLinksOnTheWay) return ERROR_CANT_RESOLVE_FILENAME;
      Path target;
      if (const int error = ReparseTarget(path, target); error != 0) {
        if (!last) return error;
        leaf = part;  // a link that leads nowhere: its open refuses it
        break;
      }
      followed = true;
      root = RootLength(target);
      walked = target.substr(0, root);
      const std::vector<Path> parts = PartsOf(target, root);
      pending.insert(pending.end(), parts.rbegin(), parts.rend());
      continue;
    }
    if (last) {
      leaf = part;
      break;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    walked = path + L"\\";
  }
  if (leaf.empty()) leaf = L".";  // the name is a root or leads to a directory
  trail.leaf = Narrow(leaf.c_str());
  if (followed) trail.reached = Narrow((walked + leaf).c_str());
  return HoldDirectory(walked, directory);
}

// The flags of the open of a name in a directory: a reparse point is opened itself.
constexpr DWORD kOpenItself = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// Opens `path` with `access` and `disposition`, and confirms on the handle that it is no
// reparse point and of the kind the mode takes.
int OpenChecked(const Path& path, DWORD access, DWORD disposition, OpenMode mode, HANDLE& opened) {
  const HANDLE handle = ::CreateFileW(Long(path).c_str(), access, kShareAll, nullptr, disposition,
                                      kOpenItself, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  FileStatus status;
  int error = StatusOfHandle(handle, status);
  if (error == 0 && status.kind == FileKind::kLink) error = kUncheckedReparsePoint;
  const bool regular = status.kind == FileKind::kRegular;
  const bool wrongKind = mode == OpenMode::kAppend
                             ? status.kind == FileKind::kDirectory
                             : (mode == OpenMode::kWriteAsItStands) == regular;
  if (error == 0 && wrongKind) error = kWrongKind;
  if (error != 0) {
    ::CloseHandle(handle);
    return error;
  }
  opened = handle;
  return 0;
}

// An OVERLAPPED that names a file offset for one synchronous read or write.
OVERLAPPED AtOffset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// The longest last part of a name that the file systems take.
constexpr std::size_t kMaxNameComponent = 255;

// The part of `leaf` that a name with `suffixLength` more characters keeps, so that it fits
// the limit on a name's length. The cut never splits a double-byte character of the code
// page; bytes are counted, which is never less than the characters the system counts.
std::string ShortenedForSuffix(const std::string& leaf, std::size_t suffixLength) {
  const std::size_t room = std::min(
      leaf.size(), kMaxNameComponent > suffixLength ? kMaxNameComponent - suffixLength : 0);
  std::size_t kept = 0;
  while (kept < room) {
    const std::size_t step = ::IsDBCSLeadByte(static_cast<BYTE>(leaf[kept])) ? 2 : 1;
    if (kept + step > room) break;
    kept += step;
  }
  return leaf.substr(0, kept);
}

// Writes the line and CR LF in one call straight to the standard
// handle, so that nothing is held in a buffer and the C runtime's text mode adds no second
// carriage return. A failed write (a closed console, a pipe whose reader went away) is
// ignored: the log only informs, and must never stop a run half-way.
void WriteLineTo(DWORD standardHandle, std::string_view line) {
  const HANDLE handle = ::GetStdHandle(standardHandle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::string text(line);
  text += SystemLineEnd();
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (!::WriteFile(handle, data, piece, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

// The files an interrupt removes, each by its full name in UTF-8, and the lock that keeps the
// console handler, which the system runs in a thread of its own, from reading them while the run
// changes them or while it holds interrupts back. The platform initialises the lock before
// it installs the handler.
constinit InterruptNames interruptNames;
CRITICAL_SECTION interruptLock;

// The status of an interrupt, or 0 for an event that this program leaves to the system.
UINT InterruptStatus(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return 130;
    case CTRL_BREAK_EVENT:
      return 149;
    case CTRL_CLOSE_EVENT:
      return 129;
    case CTRL_SHUTDOWN_EVENT:
      return 143;
    default:
      return 0;
  }
}

// Waits until the run holds interrupts no longer, removes the registered files and ends the
// process at once. TerminateProcess, unlike ExitProcess, runs no code of the libraries the
// run may have been stopped in, so nothing can wait for a lock the run's thread held.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const UINT status = InterruptStatus(event);
  if (status == 0) return FALSE;
  ::EnterCriticalSection(&interruptLock);
  interruptNames.ForEach([](std::intptr_t, const char* name) {
    // Under the lock, so one buffer serves every name.
    static wchar_t wide[32768];
    if (::MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, std::size(wide)) > 0) {
      ::DeleteFileW(wide);
    }
  });
  ::TerminateProcess(::GetCurrentProcess(), status);
  return TRUE;
}

class Win32Platform final : public Platform, public ConsoleStreams {
 public:
  // A Ctrl-C that was switched off for this process when it started stays off: the system
  // then sends the handler no Ctrl-C event.
  Win32Platform() {
    ::InitializeCriticalSection(&interruptLock);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  }

  // Devices such as NUL or CON, pipes and directories are refused: only a file on a disk.
  int OpenRegularForReading(const std::string& name, FileHandle& file) override {
    Path full;
    if (const int error = FullPathOf(name, full); error != 0) return error;
    const HANDLE handle = ::CreateFileW(Long(full).c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      ::CloseHandle(handle);
      return kWrongKind;
    }
    file = FromHandle(handle);
    return 0;
  }

  // A duplicate of the standard output handle, so that closing it leaves the standard output
  // open. WriteFile on it passes the bytes as they are: the C runtime's text mode, which
  // would add a carriage return before each line feed, is not involved.
  int OpenStandardOutput(FileHandle& file) override {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == INVALID_HANDLE_VALUE) return LastError();
    if (output == nullptr) return ERROR_INVALID_HANDLE;  // started without a standard output
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), output, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      return LastError();
    }
    file = FromHandle(copy);
    return 0;
  }

  int Walk(const std::string& name, LastLink lastLink, FileHandle& directory,
           WalkTrail& trail) override {
    OpenDirectory opened;
    if (const int error = WalkName(name, lastLink, opened, trail); error != 0) return error;
    directory = reinterpret_cast<FileHandle>(new OpenDirectory(std::move(opened)));
    directories_.insert(directory);
    return 0;
  }

  int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
             FileHandle& file) override {
    const Path path = PathIn(directory, leaf);
    constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
    HANDLE handle = INVALID_HANDLE_VALUE;
    int error = 0;
    switch (mode) {
      case OpenMode::kReadRegular:
        error = OpenChecked(path, GENERIC_READ, OPEN_EXISTING, mode, handle);
        break;
      case OpenMode::kUpdateRegular:
        error = OpenChecked(path, kReadWrite, OPEN_EXISTING, mode, handle);
        break;
      case OpenMode::kCreateNew:
        error = OpenChecked(path, kReadWrite, CREATE_NEW, mode, handle);
        break;
      case OpenMode::kCreateOrEmpty:
        error = OpenChecked(path, kReadWrite, OPEN_ALWAYS, mode, handle);
        if (error == 0 && !::SetEndOfFile(handle)) {  // at its start: emptied
          error = LastError();
          ::CloseHandle(handle);
        }
        break;
      case OpenMode::kWriteAsItStands:
        error = OpenChecked(path, GENERIC_WRITE, OPEN_EXISTING, mode, handle);
        break;
      case OpenMode::kAppend:
        // Without FILE_WRITE_DATA every write goes to the end of the file, where it is then.
        error = OpenChecked(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            OPEN_ALWAYS, mode, handle);
        break;
    }
    if (error == 0) file = FromHandle(handle);
    return error;
  }

  // The name is `beside` followed by ".kestrune-" and six characters; the create is
  // exclusive, so a name that exists already is never taken over. The file's own part is
  // shortened when the whole would pass the limits on a name's length.
  int CreateTemporaryIn(FileHandle directory, const std::string& beside, FileHandle& file,
                        std::string& leaf) override {
    if (beside.empty()) return ERROR_PATH_NOT_FOUND;  // as CreateFileA gives for ""
    const std::string prefix = TemporaryPrefix(directory, beside);
    int error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && IsAlreadyExists(error); ++attempt) {
      leaf = prefix + TemporarySuffix(NextTemporaryValue());
      error = OpenIn(directory, leaf, OpenMode::kCreateNew, file);
    }
    return error;
  }

  // A new file under a temporary name that the system deletes when its handle is closed,
  // the process's end included; FILE_ATTRIBUTE_TEMPORARY lets the system keep it in its cache
  // rather than write it to disk. Shared with nobody but a deletion, so that no other
  // process reads the list.
  int CreateUnnamedIn(FileHandle directory, const std::string& beside, FileHandle& file) override {
    if (beside.empty()) return ERROR_PATH_NOT_FOUND;
    if (InDeviceNamespace(directory)) return ERROR_ACCESS_DENIED;
    const std::string prefix = TemporaryPrefix(directory, beside);
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
    constexpr DWORD kFlags =
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT;
    int error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && IsAlreadyExists(error); ++attempt) {
      const Path path = PathIn(directory, prefix + TemporarySuffix(NextTemporaryValue()));
      const HANDLE handle = ::CreateFileW(Long(path).c_str(), kAccess, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, kFlags, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        file = FromHandle(handle);
        return 0;
      }
      error = LastError();
    }
    return error;
  }

  int ListTemporariesIn(FileHandle directory, const std::string& beside,
                        std::vector<std::string>& leaves) override {
    const std::string prefix = TemporaryPrefix(directory, beside);
    WIN32_FIND_DATAW found;
    const Path pattern = Long(PathIn(directory, prefix + std::string(kTemporaryMark) + "*"));
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      const int error = LastError();
      return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    do {
      const std::string leaf = Narrow(found.cFileName);
      if (IsTemporaryName(leaf, prefix)) leaves.push_back(leaf);
    } while (::FindNextFileW(search, &found));
    const int error = ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : LastError();
    ::FindClose(search);
    return error;
  }

  int RenameIn(FileHandle directory, const std::string& from, const std::string& to) override {
    return Replace(PathIn(directory, from), PathIn(directory, to));
  }

  // A device is never deleted.
  int DeleteIn(FileHandle directory, const std::string& leaf) override {
    if (InDeviceNamespace(directory)) return ERROR_ACCESS_DENIED;
    return ::DeleteFileW(Long(PathIn(directory, leaf)).c_str()) ? 0 : LastError();
  }

  int StatusIn(FileHandle directory, const std::string& leaf, FileStatus& status) override {
    if (leaf == "." && !InDeviceNamespace(directory)) {
      return StatusOfHandle(DirectoryOf(directory).handle, status);
    }
    const HANDLE handle =
        ::CreateFileW(Long(PathIn(directory, leaf)).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    const int error = StatusOfHandle(handle, status);
    ::CloseHandle(handle);
    return error;
  }

  // Whether the access lists let this process create files there shows when it tries.
  int MayCreateIn(FileHandle directory) override {
    return InDeviceNamespace(directory) ? ERROR_ACCESS_DENIED : 0;
  }

  // Renames write through, so the directory's entries are already durable.
  int SyncDirectory(FileHandle) override { return 0; }

  int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
             std::size_t& got) override {
    DWORD count = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size, kMaxTransfer));
    OVERLAPPED at = AtOffset(offset);
    if (!::ReadFile(ToHandle(file), buffer, piece, &count, &at)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_HANDLE_EOF) return LastError();
      count = 0;
    }
    got = count;
    return 0;
  }

  int Write(FileHandle file, const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD written = 0;
      const DWORD piece = static_cast<DWORD>(std::min(size, kMaxTransfer));
      if (!::WriteFile(ToHandle(file), data, piece, &written, nullptr)) return LastError();
      if (written == 0) return ERROR_DISK_FULL;
      data += written;
      size -= written;
    }
    return 0;
  }

  int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD written = 0;
      const DWORD piece = static_cast<DWORD>(std::min(size, kMaxTransfer));
      OVERLAPPED at = AtOffset(offset);
      if (!::WriteFile(ToHandle(file), data, piece, &written, &at)) return LastError();
      if (written == 0) return ERROR_DISK_FULL;
      data += written;
      offset += written;
      size -= written;
    }
    return 0;
  }

  int StatusOf(FileHandle file, FileStatus& status) override {
    return StatusOfHandle(ToHandle(file), status);
  }

  // FlushFileBuffers waits for the disk; there is nothing to start ahead of it.
  void StartWriteBack(FileHandle /*file*/) override {}

  int Sync(FileHandle file) override {
    return ::FlushFileBuffers(ToHandle(file)) ? 0 : LastError();
  }

  // Access on Windows is governed by the directory's inherited access lists, which a new file
  // beside the original already has; no attribute is copied, so a read-only original cannot
  // leave behind a temporary file that the next run could not replace.
  int GiveAccess(FileHandle, const FileAccess&) override { return 0; }

  int Close(FileHandle handle) override {
    if (directories_.erase(handle) == 0) return ::CloseHandle(ToHandle(handle)) ? 0 : LastError();
    const OpenDirectory* directory = reinterpret_cast<OpenDirectory*>(handle);
    int error = 0;
    if (directory->handle != INVALID_HANDLE_VALUE && !::CloseHandle(directory->handle)) {
      error = LastError();
    }
    delete directory;
    return error;
  }

  // The full path as the system forms it ("." and ".." resolved, the current directory or
  // drive put in front, trailing dots and blanks dropped), with one separator and one letter
  // case, as the file system ignores case. Only A to Z are folded: two names that differ in
  // other letters of the code page still compare unequal here, and only their identity shows
  // them to be one file once it exists.
  std::string ComparableName(const std::string& name) const override {
    const DWORD length = ::GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    if (length == 0) return name;
    std::string full(length, '\0');
    const DWORD written = ::GetFullPathNameA(name.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return name;
    full.resize(written);
    std::replace(full.begin(), full.end(), '\\', '/');
    // A to Z only, by hand: the system's own folding follows the code page.
    for (char& c : full) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return full;
  }

  bool IsAlreadyExists(int error) const override {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  }

  bool IsNotFound(int error) const override {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }

  // A write to a pipe whose reading end is closed fails with ERROR_NO_DATA ("The pipe is
  // being closed"), or with ERROR_BROKEN_PIPE once it is gone.
  bool IsBrokenPipe(int error) const override {
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
  }

  // The system's message for the code, on one line without the closing full stop.
  std::string ErrorText(int error) const override {
    char buffer[512];
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                         buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    text = text.substr(0, text.find_first_of("\r\n"));
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    if (text.empty()) text = "Windows error " + std::to_string(error);
    return text;
  }

  void RemoveOnInterrupt(FileHandle directory, const std::string& leaf) override {
    InterruptsHeld held(*this);
    interruptNames.Add(0, Narrow(Long(PathIn(directory, leaf)).c_str(), CP_UTF8));
  }

  void KeepOnInterrupt(FileHandle directory, const std::string& leaf) override {
    InterruptsHeld held(*this);
    interruptNames.Remove(0, Narrow(Long(PathIn(directory, leaf)).c_str(), CP_UTF8));
  }

  // The lock counts its own nesting.
  void HoldInterrupts() override { ::EnterCriticalSection(&interruptLock); }
  void ResumeInterrupts() override { ::LeaveCriticalSection(&interruptLock); }

  void WriteConsoleLine(std::string_view line) override { WriteLineTo(STD_OUTPUT_HANDLE, line); }

  void WriteErrorLine(std::string_view line) override { WriteLineTo(STD_ERROR_HANDLE, line); }

  void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

  // Each byte decoded alone by the system's tables of the code page; a byte that decodes to
  // no single UTF-16 unit of a character (none, or a surrogate) stands for none.
  int DecodeCodePage(const CodePage& codePage, CodePageCharacters& characters) override {
    if (!::IsValidCodePage(codePage.number)) return ERROR_INVALID_PARAMETER;
    for (unsigned byte = 0; byte < characters.size(); ++byte) {
      const char in = static_cast<char>(byte);
      WCHAR out[2] = {};
      const int units =
          ::MultiByteToWideChar(codePage.number, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
      const bool surrogate = out[0] >= 0xD800 && out[0] <= 0xDFFF;
      characters[byte] = units == 1 && !surrogate ? static_cast<char32_t>(out[0]) : kNoCharacter;
    }
    return 0;
  }

  // The clock and the zone as the system's settings give them; the zone's name comes in the
  // ANSI code page, like every other text of the program.
  LocalTime LocalTimeNow() override {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    LocalTime time;
    time.year = local.wYear;
    time.month = local.wMonth;
    time.day = local.wDay;
    time.hour = local.wHour;
    time.minute = local.wMinute;
    time.second = local.wSecond;
    if (kind == TIME_ZONE_ID_INVALID) return time;
    LONG bias = zone.Bias;
    const WCHAR* name = zone.StandardName;
    if (kind == TIME_ZONE_ID_DAYLIGHT) {
      bias += zone.DaylightBias;
      name = zone.DaylightName;
    } else if (kind == TIME_ZONE_ID_STANDARD) {
      bias += zone.StandardBias;
    }
    time.utcOffsetMinutes = static_cast<int>(-bias);
    time.zoneName = Narrow(name);
    return time;
  }

  std::uint64_t ProcessId() const override { return ::GetCurrentProcessId(); }

 private:
  static const OpenDirectory& DirectoryOf(FileHandle directory) {
    return *reinterpret_cast<const OpenDirectory*>(directory);
  }
  static Path PathIn(FileHandle directory, const std::string& leaf) {
    return DirectoryOf(directory).path + Wide(leaf);
  }
  static bool InDeviceNamespace(FileHandle directory) {
    return DirectoryOf(directory).handle == INVALID_HANDLE_VALUE;
  }
  // The part of `beside` that a temporary name beside it keeps.
  static std::string TemporaryPrefix(FileHandle, const std::string& beside) {
    return ShortenedForSuffix(beside, kTemporarySuffixLength);
  }

  std::set<FileHandle> directories_;  // the handles that are directories, not files
};

}  // namespace

namespace {

Win32Platform& ThePlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace

Platform& SystemPlatform() { return ThePlatform(); }

ConsoleStreams& SystemConsoleStreams() { return ThePlatform(); }

std::string_view SystemVersionSuffix() { return " (W32 Version)"; }

std::string_view SystemLineEnd() { return "\r\n"; }

}  // namespace kestrune
