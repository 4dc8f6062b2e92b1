// The test platform: another platform's files, a captured console, recorded sleeps, injected
// faults.

#include "test_platform.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace kestrune::testing {
namespace {

// The handle of the captured standard output: a value that no platform hands out for a file.
constexpr FileHandle kCapturedOutput = std::numeric_limits<FileHandle>::min();

}  // namespace

// The count goes up first, so the first operation is number 1. The power cut comes before the
// fault check and does not fail the operation by itself: the call goes on to the wrapped platform,
// which then answers for its state after the cut. The match is exact, so a fault strikes once:
// with failAt 3, operations 1 and 2 pass, 3 fails, and 4 passes again. A test sets failError along
// with failAt, since its default 0 would be returned as success.
bool TestPlatform::Fails(const char* operation) {
  ++fileOperations;
  if (cutPowerAt != 0 && fileOperations == cutPowerAt && cutPower) cutPower();
  if (failAt == 0 || fileOperations != failAt) return false;
  failedOperation = operation;
  return true;
}

const char* TestPlatform::OperationOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadRegular:
      return "open";
    case OpenMode::kUpdateRegular:
      return "open for update";
    case OpenMode::kCreateNew:
      return "create exclusive";
    case OpenMode::kCreateOrEmpty:
      return "create";
    case OpenMode::kWriteAsItStands:
      return "open as it stands";
    case OpenMode::kAppend:
      return "open for appending";
  }
  // Reached only by a value that has no case above.
  return "open";
}

// Here and in the calls below, the wrapped platform is reached only when Fails returns false, so
// an injected fault changes no file and leaves the output arguments as they were.
int TestPlatform::OpenRegularForReading(const std::string& name, FileHandle& file) {
  return Fails("open") ? failError : wrapped().OpenRegularForReading(name, file);
}
int TestPlatform::OpenStandardOutput(FileHandle& file) {
  if (Fails("open standard output")) return failError;
  file = kCapturedOutput;
  standardOutputOpen = true;
  return 0;
}
int TestPlatform::Walk(const std::string& name, LastLink lastLink, FileHandle& directory,
                       WalkTrail& trail) {
  if (Fails("walk")) {
    // The trail is replaced even on an injected failure, so nothing of an earlier walk stays in
    // it; the whole name goes into its second member.
    trail = WalkTrail{{}, name, {}, {}};
    return failError;
  }
  const int error = wrapped().Walk(name, lastLink, directory, trail);
  // Only a handle from a successful walk is recorded; Close looks it up to tell a directory from a
  // file.
  if (error == 0) directories_.insert(directory);
  return error;
}
int TestPlatform::OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
                         FileHandle& file) {
  if (Fails(OperationOf(mode))) return failError;
  // The refusal comes after the count, so the refused open still takes an operation number, but
  // failedOperation stays unchanged. An injected fault on the same call wins with failError.
  if (mode == OpenMode::kUpdateRegular && updateRefused) return EACCES;
  return wrapped().OpenIn(directory, leaf, mode, file);
}
int TestPlatform::CreateTemporaryIn(FileHandle directory, const std::string& beside,
                                    FileHandle& file, std::string& leaf) {
  return Fails("create temporary") ? failError
                                   : wrapped().CreateTemporaryIn(directory, beside, file, leaf);
}
int TestPlatform::CreateUnnamedIn(FileHandle directory, const std::string& beside,
                                  FileHandle& file) {
  return Fails("create unnamed") ? failError : wrapped().CreateUnnamedIn(directory, beside, file);
}
int TestPlatform::ListTemporariesIn(FileHandle directory, const std::string& beside,
                                    std::vector<std::string>& leaves) {
  return Fails("list temporaries") ? failError
                                   : wrapped().ListTemporariesIn(directory, beside, leaves);
}
int TestPlatform::RenameIn(FileHandle directory, const std::string& from, const std::string& to) {
  return Fails("rename") ? failError : wrapped().RenameIn(directory, from, to);
}
int TestPlatform::DeleteIn(FileHandle directory, const std::string& leaf) {
  return Fails("delete") ? failError : wrapped().DeleteIn(directory, leaf);
}
int TestPlatform::StatusIn(FileHandle directory, const std::string& leaf, FileStatus& status) {
  return Fails("status") ? failError : wrapped().StatusIn(directory, leaf, status);
}
int TestPlatform::MayCreateIn(FileHandle directory) {
  return Fails("may create") ? failError : wrapped().MayCreateIn(directory);
}
int TestPlatform::SyncDirectory(FileHandle directory) {
  return Fails("sync directory") ? failError : wrapped().SyncDirectory(directory);
}
int TestPlatform::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) {
  return Fails("read") ? failError : wrapped().ReadAt(file, offset, buffer, size, got);
}
int TestPlatform::Write(FileHandle file, const char* data, std::size_t size) {
  // Writes to the captured output are counted and can fail like those to a file; a failed one
  // appends nothing.
  if (Fails("write")) return failError;
  if (file != kCapturedOutput) return wrapped().Write(file, data, size);
  standardOutput.append(data, size);
  return 0;
}
int TestPlatform::WriteAt(FileHandle file, std::uint64_t offset, const char* data,
                          std::size_t size) {
  return Fails("write at") ? failError : wrapped().WriteAt(file, offset, data, size);
}
int TestPlatform::StatusOf(FileHandle file, FileStatus& status) {
  if (Fails("file status")) return failError;
  return file == kCapturedOutput ? EBADF : wrapped().StatusOf(file, status);
}
int TestPlatform::Sync(FileHandle file) {
  if (Fails("sync")) return failError;
  // The captured bytes have nothing to make durable, and the wrapped platform never gave out this
  // handle, so it must not see it.
  return file == kCapturedOutput ? 0 : wrapped().Sync(file);
}
void TestPlatform::StartWriteBack(FileHandle file) {
  // A hint for the captured output is counted too, though it goes no further.
  ++writeBackHints;
  if (file != kCapturedOutput) wrapped().StartWriteBack(file);
}
int TestPlatform::GiveAccess(FileHandle file, const FileAccess& access) {
  return Fails("give access") ? failError : wrapped().GiveAccess(file, access);
}
int TestPlatform::Close(FileHandle handle) {
  if (handle == kCapturedOutput) {
    // Cleared before the fault check, so the output counts as closed even when its close fails.
    standardOutputOpen = false;
    return Fails("close") ? failError : 0;
  }
  // Erased before the outcome is known, as the handle is gone either way; a file later given the
  // same handle value is then not taken for a directory.
  const bool directory = directories_.erase(handle) != 0;
  // A failed close still releases the handle, as the system's close does.
  if (Fails(directory ? "close directory" : "close")) {
    // The result is dropped because the caller gets failError.
    wrapped().Close(handle);
    return failError;
  }
  return wrapped().Close(handle);
}
void TestPlatform::RemoveOnInterrupt(FileHandle, const std::string& leaf) {
  removedOnInterrupt.insert(leaf);
  interruptLog.push_back("+" + leaf + (interruptsHeld > 0 ? " held" : ""));
}
void TestPlatform::KeepOnInterrupt(FileHandle, const std::string& leaf) {
  // Erasing a name that is not registered changes nothing in the set, but the log still gets its
  // entry.
  removedOnInterrupt.erase(leaf);
  interruptLog.push_back("-" + leaf + (interruptsHeld > 0 ? " held" : ""));
}
// A depth, not a flag: after two holds and one resume it is 1, and registrations are still logged
// as held.
void TestPlatform::HoldInterrupts() { ++interruptsHeld; }
void TestPlatform::ResumeInterrupts() { --interruptsHeld; }
void TestPlatform::WriteConsoleLine(std::string_view line) { consoleLines.emplace_back(line); }
void TestPlatform::WriteErrorLine(std::string_view line) { errorLines.emplace_back(line); }
void TestPlatform::Sleep(unsigned milliseconds) {
  // Recorded before the callback runs, so onSleep already finds this sleep in the list.
  sleeps.push_back(milliseconds);
  if (onSleep) onSleep();
}
LocalTime TestPlatform::LocalTimeNow() {
  ++clockReadings;
  // The moment stays the same over sleeps and readings until a test sets it.
  return now;
}
std::uint64_t TestPlatform::ProcessId() const { return processId; }

int TestPlatform::DecodeCodePage(const CodePage& codePage, CodePageCharacters& characters) {
  // Not counted as a file operation, so decoding shifts no failAt or cutPowerAt number and no
  // injected fault can hit it.
  return SystemPlatform().DecodeCodePage(codePage, characters);
}

}  // namespace kestrune::testing
