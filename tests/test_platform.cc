// The test platform: another platform's files, a captured console, recorded sleeps, injected
// faults.

#include "test_platform.h"

#include <limits>

namespace kestrune::testing {
namespace {

// The handle of the captured standard output: a value that no platform hands out for a file.
constexpr FileHandle kCapturedOutput = std::numeric_limits<FileHandle>::min();

}  // namespace

int TestPlatform::CrossDeviceError() const {
  for (int error = 1; error < 100000; ++error) {
    if (files_.IsCrossDevice(error)) return error;
  }
  return 0;
}

bool TestPlatform::Fails(const char* operation) {
  ++fileOperations;
  if (failAt == 0 || fileOperations != failAt) return false;
  failedOperation = operation;
  return true;
}

int TestPlatform::OpenForReading(const std::string& name, FileHandle& file) {
  return Fails("open") ? failError : files_.OpenForReading(name, file);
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
int TestPlatform::Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) {
  return Fails("read") ? failError : files_.Read(file, buffer, size, got);
}
int TestPlatform::Write(FileHandle file, const char* data, std::size_t size) {
  if (Fails("write")) return failError;
  if (file != kCapturedOutput) return files_.Write(file, data, size);
  standardOutput.append(data, size);
  return 0;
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
  // A failed close still releases the descriptor, as the system's close does.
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
  if (Fails("rename")) return failError;
  if (replaceCrossesDevices && from == "kestrune.tmp") return CrossDeviceError();
  return files_.Replace(from, to);
}
int TestPlatform::CopyPermissions(const std::string& from, const std::string& to) {
  return Fails("copy permissions") ? failError : files_.CopyPermissions(from, to);
}
int TestPlatform::SyncDirectoryOf(const std::string& name) {
  return Fails("sync directory") ? failError : files_.SyncDirectoryOf(name);
}
int TestPlatform::IdentifyFile(FileHandle file, FileIdentity& identity) {
  return Fails("identify") ? failError : files_.IdentifyFile(file, identity);
}
int TestPlatform::IdentifyName(const std::string& name, FileIdentity& identity) {
  return Fails("identify name") ? failError : files_.IdentifyName(name, identity);
}
bool TestPlatform::IsAlreadyExists(int error) const { return files_.IsAlreadyExists(error); }
bool TestPlatform::IsCrossDevice(int error) const { return files_.IsCrossDevice(error); }
std::string TestPlatform::ErrorText(int error) const { return files_.ErrorText(error); }
void TestPlatform::WriteConsoleLine(std::string_view line) { consoleLines.emplace_back(line); }
void TestPlatform::WriteErrorLine(std::string_view line) { errorLines.emplace_back(line); }
void TestPlatform::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  if (onSleep) onSleep();
}
std::string_view TestPlatform::VersionSuffix() const { return files_.VersionSuffix(); }

}  // namespace kestrune::testing
