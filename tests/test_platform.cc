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

bool TestPlatform::Fails(const char* operation) {
  ++fileOperations;
  if (cutPowerAt != 0 && fileOperations == cutPowerAt && cutPower) cutPower();
  if (failAt == 0 || fileOperations != failAt) return false;
  failedOperation = operation;
  return true;
}

int TestPlatform::OpenForReading(const std::string& name, FileHandle& file) {
  return Fails("open") ? failError : files_.OpenForReading(name, file);
}
int TestPlatform::OpenRegularForReading(const std::string& name, FileHandle& file) {
  return Fails("open") ? failError : files_.OpenRegularForReading(name, file);
}
int TestPlatform::OpenForUpdate(const std::string& name, FileHandle& file) {
  if (Fails("open for update")) return failError;
  return updateRefused ? EACCES : files_.OpenForUpdate(name, file);
}
int TestPlatform::CreateOrReplace(const std::string& name, FileHandle& file) {
  return Fails("create") ? failError : files_.CreateOrReplace(name, file);
}
int TestPlatform::CreateExclusive(const std::string& name, FileHandle& file) {
  return Fails("create exclusive") ? failError : files_.CreateExclusive(name, file);
}
int TestPlatform::OpenStandardOutput(FileHandle& file) {
  if (Fails("open standard output")) return failError;
  file = kCapturedOutput;
  standardOutputOpen = true;
  return 0;
}
int TestPlatform::CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                                        std::string& name) {
  return Fails("create temporary") ? failError : files_.CreateTemporaryBeside(beside, file, name);
}
int TestPlatform::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) {
  return Fails("read") ? failError : files_.ReadAt(file, offset, buffer, size, got);
}
int TestPlatform::Write(FileHandle file, const char* data, std::size_t size) {
  if (Fails("write")) return failError;
  if (file != kCapturedOutput) return files_.Write(file, data, size);
  standardOutput.append(data, size);
  return 0;
}
int TestPlatform::WriteAt(FileHandle file, std::uint64_t offset, const char* data,
                          std::size_t size) {
  return Fails("write at") ? failError : files_.WriteAt(file, offset, data, size);
}
int TestPlatform::SizeOf(FileHandle file, std::uint64_t& size) {
  return Fails("size") ? failError : files_.SizeOf(file, size);
}
int TestPlatform::Sync(FileHandle file) {
  if (Fails("sync")) return failError;
  return file == kCapturedOutput ? 0 : files_.Sync(file);
}
void TestPlatform::StartWriteBack(FileHandle file) {
  ++writeBackHints;
  if (file != kCapturedOutput) files_.StartWriteBack(file);
}
int TestPlatform::Close(FileHandle file) {
  if (file == kCapturedOutput) {
    standardOutputOpen = false;
    return Fails("close") ? failError : 0;
  }
  // A failed close still releases the handle, as the system's close does.
  if (Fails("close")) {
    files_.Close(file);
    return failError;
  }
  return files_.Close(file);
}
int TestPlatform::Delete(const std::string& name) {
  return Fails("delete") ? failError : files_.Delete(name);
}
int TestPlatform::Replace(const std::string& from, const std::string& to) {
  return Fails("rename") ? failError : files_.Replace(from, to);
}
int TestPlatform::CopyOwnerAndPermissions(FileHandle from, FileHandle to) {
  return Fails("copy owner and permissions") ? failError : files_.CopyOwnerAndPermissions(from, to);
}
int TestPlatform::GiveAccessOf(FileHandle file, const std::string& replaced) {
  return Fails("give access") ? failError : files_.GiveAccessOf(file, replaced);
}
int TestPlatform::SyncDirectoryOf(const std::string& name) {
  return Fails("sync directory") ? failError : files_.SyncDirectoryOf(name);
}
int TestPlatform::ResolveLinks(const std::string& name, std::string& target) {
  return Fails("resolve links") ? failError : files_.ResolveLinks(name, target);
}
int TestPlatform::FollowLinks(const std::string& name, LinkTrail& trail) {
  return Fails("follow links") ? failError : files_.FollowLinks(name, trail);
}
int TestPlatform::IdentifyFile(FileHandle file, FileIdentity& identity) {
  return Fails("identify") ? failError : files_.IdentifyFile(file, identity);
}
int TestPlatform::MayCreateFileNamed(const std::string& name) {
  return Fails("may create") ? failError : files_.MayCreateFileNamed(name);
}
int TestPlatform::IdentifyName(const std::string& name, FileIdentity& identity) {
  return Fails("identify name") ? failError : files_.IdentifyName(name, identity);
}
int TestPlatform::ReadStamp(const std::string& name, FileStamp& stamp) {
  return Fails("stamp") ? failError : files_.ReadStamp(name, stamp);
}
std::string TestPlatform::ComparableName(const std::string& name) const {
  return files_.ComparableName(name);
}
bool TestPlatform::IsAlreadyExists(int error) const { return files_.IsAlreadyExists(error); }
bool TestPlatform::IsNotFound(int error) const { return files_.IsNotFound(error); }
std::string TestPlatform::ErrorText(int error) const { return files_.ErrorText(error); }
void TestPlatform::RemoveOnInterrupt(const std::string& name) {
  removedOnInterrupt.insert(name);
  interruptLog.push_back("+" + name + (interruptsHeld > 0 ? " held" : ""));
}
void TestPlatform::KeepOnInterrupt(const std::string& name) {
  removedOnInterrupt.erase(name);
  interruptLog.push_back("-" + name + (interruptsHeld > 0 ? " held" : ""));
}
void TestPlatform::HoldInterrupts() { ++interruptsHeld; }
void TestPlatform::ResumeInterrupts() { --interruptsHeld; }
void TestPlatform::WriteConsoleLine(std::string_view line) { consoleLines.emplace_back(line); }
void TestPlatform::WriteErrorLine(std::string_view line) { errorLines.emplace_back(line); }
void TestPlatform::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  if (onSleep) onSleep();
}
LocalTime TestPlatform::LocalTimeNow() {
  ++clockReadings;
  return now;
}
std::string_view TestPlatform::VersionSuffix() const { return files_.VersionSuffix(); }

}  // namespace kestrune::testing
