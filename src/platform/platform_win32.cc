// The Win32 implementation of the platform interface (Windows console program).
//
// File names are taken as bytes in the ANSI code page: the program's arguments arrive in that
// code page through the C runtime, and the configuration file gives names as plain bytes, so
// the "A" functions of the system receive every name exactly as the user wrote it.
// Error numbers are the system's GetLastError() codes (2 file not found, 3 path not found,
// 5 access denied, 112 disk full, ...).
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
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt_names.h"
#include "platform/platform.h"

namespace kestrune {
namespace {

// Every file is shared for reading, writing and deleting, so that the busy flag stays the
// only lock between this program and the processor.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces of this size.
constexpr std::size_t kMaxTransfer = 1u << 30;

// Renames return only once the new name is on the disk.
constexpr DWORD kWriteThrough = MOVEFILE_WRITE_THROUGH;

int LastError() {
  const DWORD error = ::GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// An existing file that is neither a directory nor read-only: a name that a rename may take.
bool IsPlainFile(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// A UTF-16 text in the ANSI code page; empty when it cannot be converted.
std::string AnsiText(const WCHAR* wide) {
  const int length = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();  // the terminating zero
  return text;
}

// The full path of an ANSI name as UTF-16; empty when it cannot be formed.
std::wstring FullWidePath(const std::string& name) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), length);
  const DWORD fullLength = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (fullLength == 0) return {};
  std::wstring full(fullLength, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), fullLength, full.data(), nullptr);
  if (written == 0 || written >= fullLength) return {};
  full.resize(written);
  return full;
}

// The rename with POSIX semantics (Windows 10 and later on NTFS): atomic, and the name is
// replaced although others hold the old file open; they keep reading the old content.
// False where the system does not offer it.
bool RenameOverOpenFile(const std::string& from, const std::string& to) {
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  constexpr DWORD kReplaceIfExists = 0x1;
  constexpr DWORD kPosixSemantics = 0x2;
  const std::wstring target = FullWidePath(to);
  if (target.empty()) return false;
  const HANDLE file = ::CreateFileA(from.c_str(), DELETE | GENERIC_WRITE, kShareAll, nullptr,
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

// Where the POSIX rename is missing: an open file that shares deleting may still be renamed,
// so the old file steps aside, the new one takes its name, and the old one is deleted (it
// goes once its last holder closes it). When the new file cannot take the name, the old one
// gets it back. An aside name that already exists stops the attempt, so nothing is replaced.
bool MoveAsideAndRename(const std::string& from, const std::string& to) {
  const std::string aside = to + ".old-kestrune";
  if (!::MoveFileExA(to.c_str(), aside.c_str(), kWriteThrough)) return false;
  if (!::MoveFileExA(from.c_str(), to.c_str(), kWriteThrough)) {
    ::MoveFileExA(aside.c_str(), to.c_str(), kWriteThrough);
    return false;
  }
  // The new content is in place; an old file that cannot be deleted only stays behind.
  ::DeleteFileA(aside.c_str());
  return true;
}

int StampOfHandle(HANDLE handle, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return LastError();
  stamp.identity.device = info.dwVolumeSerialNumber;
  stamp.identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.modified =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  return 0;
}

int IdentityOfHandle(HANDLE handle, FileIdentity& identity) {
  FileStamp stamp;
  const int error = StampOfHandle(handle, stamp);
  if (error == 0) identity = stamp.identity;
  return error;
}

// Opens `name` without access rights (backup semantics reach directories too), only to ask
// the system about it.
int OpenToAsk(const std::string& name, HANDLE& handle) {
  handle = ::CreateFileA(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return handle == INVALID_HANDLE_VALUE ? LastError() : 0;
}

int OpenWith(const std::string& name, DWORD access, DWORD disposition, FileHandle& file) {
  const HANDLE handle = ::CreateFileA(name.c_str(), access, kShareAll, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = FromHandle(handle);
  return 0;
}

// Opens an existing file that lives on a disk: devices such as NUL or CON and pipes are
// refused, and directories cannot be opened without backup semantics.
int OpenDiskFile(const std::string& name, DWORD access, FileHandle& file) {
  FileHandle opened = 0;
  const int error = OpenWith(name, access, OPEN_EXISTING, opened);
  if (error != 0) return error;
  if (::GetFileType(ToHandle(opened)) != FILE_TYPE_DISK) {
    ::CloseHandle(ToHandle(opened));
    return ERROR_BAD_FILE_TYPE;
  }
  file = opened;
  return 0;
}

// An OVERLAPPED that names a file offset for one synchronous read or write.
OVERLAPPED AtOffset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Six characters for a temporary name, different for every call of this process and for
// every process.
std::string UniqueSuffix() {
  static unsigned counter = 0;
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  unsigned long long value = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 40) ^
                             static_cast<unsigned long long>(now.QuadPart) ^ (++counter * 7919u);
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix.push_back(kDigits[value % 36]);
    value /= 36;
  }
  return suffix;
}

// The longest last part of a name that the file systems take, and the longest full name that
// the "A" functions take, the terminating zero not counted.
constexpr std::size_t kMaxNameComponent = 255;
constexpr std::size_t kMaxFullName = MAX_PATH - 1;

// `name` with its last part cut so that `suffixLength` more characters keep both to their
// limits. The cut never splits a double-byte character of the code page; bytes are counted,
// which is never less than the characters the system counts.
std::string ShortenedForSuffix(const std::string& name, std::size_t suffixLength) {
  const std::size_t separator = name.find_last_of("\\/:");
  const std::size_t base = separator == std::string::npos ? 0 : separator + 1;
  const std::size_t baseLength = name.size() - base;
  const DWORD fullLength = ::GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  const std::size_t full = fullLength > 0 ? fullLength - 1 : name.size();
  const std::size_t directory = full > baseLength ? full - baseLength : 0;
  std::size_t room = kMaxNameComponent > suffixLength ? kMaxNameComponent - suffixLength : 0;
  const std::size_t pathRoom =
      kMaxFullName > directory + suffixLength ? kMaxFullName - directory - suffixLength : 0;
  room = std::min({room, pathRoom, baseLength});
  std::size_t kept = 0;
  while (kept < room) {
    const std::size_t step = ::IsDBCSLeadByte(static_cast<BYTE>(name[base + kept])) ? 2 : 1;
    if (kept + step > room) break;
    kept += step;
  }
  return name.substr(0, base + kept);
}

// Writes the line and CR LF in one call straight to the standard
// handle, so that nothing is held in a buffer and the C runtime's text mode adds no second
// carriage return. A failed write (a closed console, a pipe whose reader went away) is
// ignored: the log only informs, and must never stop a run half-way.
void WriteLineTo(DWORD standardHandle, std::string_view line) {
  const HANDLE handle = ::GetStdHandle(standardHandle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::string text(line);
  text += "\r\n";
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

// The files an interrupt removes, and the lock that keeps the console handler, which the
// system runs in a thread of its own, from reading them while the run changes them or while
// it holds interrupts back. The platform initialises the lock before it installs the handler.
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
  interruptNames.ForEach([](const char* name) { ::DeleteFileA(name); });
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

  // Opening a directory fails here (access denied), as CreateFile opens directories only
  // with backup semantics, which are not asked for.
  int OpenForReading(const std::string& name, FileHandle& file) override {
    return OpenWith(name, GENERIC_READ, OPEN_EXISTING, file);
  }

  int OpenRegularForReading(const std::string& name, FileHandle& file) override {
    return OpenDiskFile(name, GENERIC_READ, file);
  }

  int OpenForUpdate(const std::string& name, FileHandle& file) override {
    return OpenDiskFile(name, GENERIC_READ | GENERIC_WRITE, file);
  }

  int CreateOrReplace(const std::string& name, FileHandle& file) override {
    return OpenWith(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, file);
  }

  int CreateExclusive(const std::string& name, FileHandle& file) override {
    return OpenWith(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, file);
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

  // The name is the file's own followed by ".kestrune-" and six characters; the create is
  // exclusive, so a name that exists already is never taken over. The file's own part is
  // shortened when the whole would pass the limits on a name's length.
  int CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                            std::string& name) override {
    if (beside.empty()) return ERROR_PATH_NOT_FOUND;  // as CreateFileA gives for ""
    const std::string suffix = ".kestrune-";
    const std::string kept = ShortenedForSuffix(beside, suffix.size() + 6);
    int error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && IsAlreadyExists(error); ++attempt) {
      name = kept + suffix + UniqueSuffix();
      error = CreateExclusive(name, file);
    }
    return error;
  }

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

  int SizeOf(FileHandle file, std::uint64_t& size) override {
    LARGE_INTEGER length;
    if (!::GetFileSizeEx(ToHandle(file), &length)) return LastError();
    size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
  }

  // FlushFileBuffers waits for the disk; there is nothing to start ahead of it.
  void StartWriteBack(FileHandle /*file*/) override {}

  int Sync(FileHandle file) override {
    return ::FlushFileBuffers(ToHandle(file)) ? 0 : LastError();
  }

  int Close(FileHandle file) override { return ::CloseHandle(ToHandle(file)) ? 0 : LastError(); }

  int Delete(const std::string& name) override {
    return ::DeleteFileA(name.c_str()) ? 0 : LastError();
  }

  // One rename that replaces the target; write-through returns only once the new name is on
  // the disk. A move to another volume is refused (ERROR_NOT_SAME_DEVICE) rather than copied.
  // The classic rename refuses to replace a name that another program holds open, even with
  // delete sharing (access denied); then the open target is replaced in the other ways below.
  int Replace(const std::string& from, const std::string& to) override {
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | kWriteThrough)) {
      return 0;
    }
    const int error = LastError();
    if (error != ERROR_ACCESS_DENIED || !IsPlainFile(to)) return error;
    if (RenameOverOpenFile(from, to) || MoveAsideAndRename(from, to)) return 0;
    return error;
  }

  // Access on Windows is governed by the directory's inherited access lists, which a new file
  // beside the original already has; no attribute is copied, so a read-only original cannot
  // leave behind a temporary file that the next run could not replace. Fails only when
  // `from` is no open file, as on other systems.
  int CopyOwnerAndPermissions(FileHandle from, FileHandle to) override {
    static_cast<void>(to);
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileInformationByHandle(ToHandle(from), &info) ? 0 : LastError();
  }

  // As CopyOwnerAndPermissions: the new file beside `replaced` already has the access that
  // the directory's inherited access lists give, and a file created there anew gets the same.
  int GiveAccessOf(FileHandle file, const std::string& replaced) override {
    static_cast<void>(file);
    static_cast<void>(replaced);
    return 0;
  }

  // Replace writes through, so the directory entry is already durable.
  int SyncDirectoryOf(const std::string& name) override {
    static_cast<void>(name);
    return 0;
  }

  // Only a reparse point (a symbolic link or junction) is asked for its final path, so that
  // every ordinary name stays exactly as the configuration gives it.
  int ResolveLinks(const std::string& name, std::string& target) override {
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      target = name;
      return 0;
    }
    const HANDLE handle = ::CreateFileA(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    char path[MAX_PATH * 4];
    const DWORD length = ::GetFinalPathNameByHandleA(handle, path, sizeof path, 0);
    const int error = length == 0 || length >= sizeof path ? LastError() : 0;
    ::CloseHandle(handle);
    if (error != 0) return error;
    target.assign(path, length);
    return 0;
  }

  // A symbolic link on Windows is made only with a privilege (an administrator's, or any
  // user's in developer mode), and who may put a name into a directory is decided by the
  // directory's access lists, not by who owns a link in it: the rule that no run writes
  // through another user's link has no counterpart, and no link counts as another user's.
  // A name that is a link (or a junction) to an existing file reaches that file, as the
  // query file's rewrite finds it (ResolveLinks), so that a link stays a link when the file
  // is replaced; any other name, a link to nothing yet included, is taken as it is.
  int FollowLinks(const std::string& name, LinkTrail& trail) override {
    trail = LinkTrail{name, "", ""};
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return 0;
    }
    std::string target;
    if (ResolveLinks(name, target) == 0) trail.reached = target;
    return 0;
  }

  int IdentifyFile(FileHandle file, FileIdentity& identity) override {
    return IdentityOfHandle(ToHandle(file), identity);
  }

  // Only that the directory exists: whether its access lists let this process create files
  // there shows when it tries.
  int MayCreateFileNamed(const std::string& name) override {
    const std::size_t separator = name.find_last_of("/\\:");
    std::string directory = separator == std::string::npos ? "." : name.substr(0, separator + 1);
    const DWORD attributes = ::GetFileAttributesA(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
  }

  int IdentifyName(const std::string& name, FileIdentity& identity) override {
    HANDLE handle = nullptr;
    if (const int error = OpenToAsk(name, handle); error != 0) return error;
    const int error = IdentityOfHandle(handle, identity);
    ::CloseHandle(handle);
    return error;
  }

  int ReadStamp(const std::string& name, FileStamp& stamp) override {
    HANDLE handle = nullptr;
    if (const int error = OpenToAsk(name, handle); error != 0) return error;
    const int error = StampOfHandle(handle, stamp);
    ::CloseHandle(handle);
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

  void RemoveOnInterrupt(const std::string& name) override {
    InterruptsHeld held(*this);
    interruptNames.Add(name);
  }

  void KeepOnInterrupt(const std::string& name) override {
    InterruptsHeld held(*this);
    interruptNames.Remove(name);
  }

  // The lock counts its own nesting.
  void HoldInterrupts() override { ::EnterCriticalSection(&interruptLock); }
  void ResumeInterrupts() override { ::LeaveCriticalSection(&interruptLock); }

  void WriteConsoleLine(std::string_view line) override { WriteLineTo(STD_OUTPUT_HANDLE, line); }

  void WriteErrorLine(std::string_view line) override { WriteLineTo(STD_ERROR_HANDLE, line); }

  void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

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
    time.zoneName = AnsiText(name);
    return time;
  }

  std::string_view VersionSuffix() const override { return " (W32 Version)"; }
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

}  // namespace kestrune
