// The test platform: the system's files, a captured console, recorded sleeps, injected faults.

#include "test_platform.h"

namespace kestrune::testing {
namespace {

Platform& System() { return SystemPlatform(); }

}  // namespace

int TestPlatform::CrossDeviceError() {
  for (int error = 1; error < 100000; ++error) {
    if (System().IsCrossDevice(error)) return error;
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
  return Fails("open") ? failError : System().OpenForReading(name, file);
}
int TestPlatform::CreateOrReplace(const std::string& name, FileHandle& file) {
  return Fails("create") ? failError : System().CreateOrReplace(name, file);
}
int TestPlatform::CreateExclusive(const std::string& name, FileHandle& file) {
  return Fails("create exclusive") ? failError : System().CreateExclusive(name, file);
}
int TestPlatform::Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) {
  return Fails("read") ? failError : System().Read(file, buffer, size, got);
}
int TestPlatform::Write(FileHandle file, const char* data, std::size_t size) {
  return Fails("write") ? failError : System().Write(file, data, size);
}
int TestPlatform::Sync(FileHandle file) { return Fails("sync") ? failError : System().Sync(file); }
void TestPlatform::StartWriteBack(FileHandle file) {
  ++writeBackHints;
  System().StartWriteBack(file);
}
int TestPlatform::Close(FileHandle file) {
  // A failed close still releases the descriptor, as the system's close does.
  if (Fails("close")) {
    System().Close(file);
    return failError;
  }
  return System().Close(file);
}
int TestPlatform::Delete(const std::string& name) {
  return Fails("delete") ? failError : System().Delete(name);
}
int TestPlatform::Replace(const std::string& from, const std::string& to) {
  if (Fails("rename")) return failError;
  if (replaceCrossesDevices && from == "kestrune.tmp") return CrossDeviceError();
  return System().Replace(from, to);
}
int TestPlatform::CopyPermissions(const std::string& from, const std::string& to) {
  return Fails("copy permissions") ? failError : System().CopyPermissions(from, to);
}
int TestPlatform::SyncDirectoryOf(const std::string& name) {
  return Fails("sync directory") ? failError : System().SyncDirectoryOf(name);
}
bool TestPlatform::IsAlreadyExists(int error) const { return System().IsAlreadyExists(error); }
bool TestPlatform::IsCrossDevice(int error) const { return System().IsCrossDevice(error); }
std::string TestPlatform::ErrorText(int error) const { return System().ErrorText(error); }
void TestPlatform::WriteConsoleLine(std::string_view line) { consoleLines.emplace_back(line); }
void TestPlatform::WriteErrorLine(std::string_view line) { errorLines.emplace_back(line); }
void TestPlatform::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  if (onSleep) onSleep();
}
std::string_view TestPlatform::VersionSuffix() const { return System().VersionSuffix(); }

}  // namespace kestrune::testing
