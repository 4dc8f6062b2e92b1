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

// Counts first and compares afterwards, so operations are numbered from 1. The match is exact:
// with failAt 3, the third call returns true and the fourth succeeds again. Since every forwarding
// method asks here before it calls the wrapped platform, a failed operation leaves the files
// untouched, Close excepted.
bool TestPlatform::Fails(const char* operation) {
  ++fileOperations;
  // The cut does not fail the operation by itself: the call goes on to the wrapped platform, and a
  // MemoryPlatform that has lost its power answers EIO. The last test keeps an unset cutPower from
  // being called, which would throw.
  if (cutPowerAt != 0 && fileOperations == cutPowerAt && cutPower) cutPower();
  if (failAt == 0 || fileOperations != failAt) return false;
  failedOperation = operation;
  return true;
}

int TestPlatform::OpenForReading(const std::string& name, FileHandle& file) {
  return Fails("open") ? failError : wrapped().OpenForReading(name, file);
}
int TestPlatform::OpenRegularForReading(const std::string& name, FileHandle& file) {
  return Fails("open") ? failError : wrapped().OpenRegularForReading(name, file);
}
int TestPlatform::OpenForUpdate(const std::string& name, FileHandle& file) {
  // The refusal comes after the count, so a refused open still uses up an operation number, and an
  // injected failure wins over EACCES.
  if (Fails("open for update")) return failError;
  return updateRefused ? EACCES : wrapped().OpenForUpdate(name, file);
}
int TestPlatform::CreateOrReplace(const std::string& name, FileHandle& file) {
  return Fails("create") ? failError : wrapped().CreateOrReplace(name, file);
}
int TestPlatform::CreateExclusive(const std::string& name, FileHandle& file) {
  return Fails("create exclusive") ? failError : wrapped().CreateExclusive(name, file);
}
int TestPlatform::OpenStandardOutput(FileHandle& file) {
  if (Fails("open standard output")) return failError;
  // The wrapped platform never learns of this handle; Write, Sync, StartWriteBack and Close
  // recognise it and deal with it here.
  file = kCapturedOutput;
  standardOutputOpen = true;
  return 0;
}
int TestPlatform::CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                                        std::string& name) {
  return Fails("create temporary") ? failError
                                   : wrapped().CreateTemporaryBeside(beside, file, name);
}
int TestPlatform::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) {
  return Fails("read") ? failError : wrapped().ReadAt(file, offset, buffer, size, got);
}
int TestPlatform::Write(FileHandle file, const char* data, std::size_t size) {
  // Writes to the captured output are numbered like those to files, and a failed one appends
  // nothing.
  if (Fails("write")) return failError;
  if (file != kCapturedOutput) return wrapped().Write(file, data, size);
  standardOutput.append(data, size);
  return 0;
}
int TestPlatform::WriteAt(FileHandle file, std::uint64_t offset, const char* data,
                          std::size_t size) {
  return Fails("write at") ? failError : wrapped().WriteAt(file, offset, data, size);
}
int TestPlatform::SizeOf(FileHandle file, std::uint64_t& size) {
  return Fails("size") ? failError : wrapped().SizeOf(file, size);
}
int TestPlatform::Sync(FileHandle file) {
  if (Fails("sync")) return failError;
  return file == kCapturedOutput ? 0 : wrapped().Sync(file);
}
void TestPlatform::StartWriteBack(FileHandle file) {
  // Bypasses Fails, so hints never shift the operation numbers that failAt and cutPowerAt refer
  // to. A hint for the captured output is counted but goes no further.
  ++writeBackHints;
  if (file != kCapturedOutput) wrapped().StartWriteBack(file);
}
int TestPlatform::Close(FileHandle file) {
  if (file == kCapturedOutput) {
    // Cleared before the fault check, so the output counts as closed even when its close fails.
    standardOutputOpen = false;
    return Fails("close") ? failError : 0;
  }
  // A failed close still releases the handle, as the system's close does.
  if (Fails("close")) {
    // The result is dropped because the caller gets the injected error either way.
    wrapped().Close(file);
    return failError;
  }
  return wrapped().Close(file);
}
int TestPlatform::Delete(const std::string& name) {
  return Fails("delete") ? failError : wrapped().Delete(name);
}
int TestPlatform::Replace(const std::string& from, const std::string& to) {
  return Fails("rename") ? failError : wrapped().Replace(from, to);
}
int TestPlatform::CopyOwnerAndPermissions(FileHandle from, FileHandle to) {
  return Fails("copy owner and permissions") ? failError
                                             : wrapped().CopyOwnerAndPermissions(from, to);
}
int TestPlatform::GiveAccessOf(FileHandle file, const std::string& replaced) {
  return Fails("give access") ? failError : wrapped().GiveAccessOf(file, replaced);
}
int TestPlatform::SyncDirectoryOf(const std::string& name) {
  return Fails("sync directory") ? failError : wrapped().SyncDirectoryOf(name);
}
int TestPlatform::ResolveLinks(const std::string& name, std::string& target) {
  return Fails("resolve links") ? failError : wrapped().ResolveLinks(name, target);
}
int TestPlatform::FollowLinks(const std::string& name, LinkTrail& trail) {
  return Fails("follow links") ? failError : wrapped().FollowLinks(name, trail);
}
int TestPlatform::IdentifyFile(FileHandle file, FileIdentity& identity) {
  return Fails("identify") ? failError : wrapped().IdentifyFile(file, identity);
}
int TestPlatform::MayCreateFileNamed(const std::string& name) {
  return Fails("may create") ? failError : wrapped().MayCreateFileNamed(name);
}
int TestPlatform::IdentifyName(const std::string& name, FileIdentity& identity) {
  return Fails("identify name") ? failError : wrapped().IdentifyName(name, identity);
}
int TestPlatform::ReadStamp(const std::string& name, FileStamp& stamp) {
  return Fails("stamp") ? failError : wrapped().ReadStamp(name, stamp);
}
// The set holds what is registered now, the log the whole history. Registering "a" while held and
// dropping it after the release logs "+a held", then "-a", and leaves the set empty.
void TestPlatform::RemoveOnInterrupt(const std::string& name) {
  removedOnInterrupt.insert(name);
  interruptLog.push_back("+" + name + (interruptsHeld > 0 ? " held" : ""));
}
void TestPlatform::KeepOnInterrupt(const std::string& name) {
  // Erasing a name that was not registered does nothing, yet the call is still logged.
  removedOnInterrupt.erase(name);
  interruptLog.push_back("-" + name + (interruptsHeld > 0 ? " held" : ""));
}
// Holds nest: after two holds and one resume the count is 1, and registrations are still logged as
// held.
void TestPlatform::HoldInterrupts() { ++interruptsHeld; }
void TestPlatform::ResumeInterrupts() { --interruptsHeld; }
void TestPlatform::WriteConsoleLine(std::string_view line) { consoleLines.emplace_back(line); }
void TestPlatform::WriteErrorLine(std::string_view line) { errorLines.emplace_back(line); }
void TestPlatform::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  // Runs after the sleep is recorded, so the callback already finds it in sleeps. No time passes
  // here.
  if (onSleep) onSleep();
}
LocalTime TestPlatform::LocalTimeNow() {
  // The moment does not advance between readings; it changes only when a test sets now.
  ++clockReadings;
  return now;
}

}  // namespace kestrune::testing
