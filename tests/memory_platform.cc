// The in-memory platform of the tests and fuzz targets.

#include "memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace kestrune::testing {

int MemoryPlatform::Open(const std::string& name, FileHandle& file) {
  file = nextHandle_++;
  open_[file] = OpenFile{name, 0};
  return 0;
}

int MemoryPlatform::OpenForReading(const std::string& name, FileHandle& file) {
  if (files.find(name) == files.end()) return ENOENT;
  return Open(name, file);
}

int MemoryPlatform::CreateOrReplace(const std::string& name, FileHandle& file) {
  if (name.empty()) return ENOENT;
  files[name].clear();
  return Open(name, file);
}

int MemoryPlatform::CreateExclusive(const std::string& name, FileHandle& file) {
  if (files.find(name) != files.end()) return EEXIST;
  return CreateOrReplace(name, file);
}

int MemoryPlatform::OpenStandardOutput(FileHandle& file) {
  file = nextHandle_++;
  open_[file] = OpenFile{"", 0, true};
  return 0;
}

int MemoryPlatform::Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) {
  const auto handle = open_.find(file);
  if (handle == open_.end()) return EBADF;
  const auto content = files.find(handle->second.name);
  if (content == files.end()) return EIO;
  const std::string& data = content->second;
  const std::size_t position = std::min(handle->second.position, data.size());
  got = std::min(size, data.size() - position);
  std::memcpy(buffer, data.data() + position, got);
  handle->second.position = position + got;
  return 0;
}

int MemoryPlatform::Write(FileHandle file, const char* data, std::size_t size) {
  const auto handle = open_.find(file);
  if (handle == open_.end()) return EBADF;
  std::string& target = handle->second.standardOutput ? standardOutput : files[handle->second.name];
  target.append(data, size);
  return 0;
}

int MemoryPlatform::Sync(FileHandle file) { return open_.count(file) != 0 ? 0 : EBADF; }

int MemoryPlatform::Close(FileHandle file) { return open_.erase(file) != 0 ? 0 : EBADF; }

int MemoryPlatform::Delete(const std::string& name) { return files.erase(name) != 0 ? 0 : ENOENT; }

int MemoryPlatform::Replace(const std::string& from, const std::string& to) {
  const auto source = files.find(from);
  if (source == files.end()) return ENOENT;
  std::string content = std::move(source->second);
  files.erase(source);
  files[to] = std::move(content);
  return 0;
}

int MemoryPlatform::CopyPermissions(const std::string& from, const std::string& to) {
  return files.count(from) != 0 && files.count(to) != 0 ? 0 : ENOENT;
}

int MemoryPlatform::SyncDirectoryOf(const std::string&) { return 0; }

// A file's identity is its name; a rename carries the content to another name, and with it
// what the name identifies.
int MemoryPlatform::IdentifyFile(FileHandle file, FileIdentity& identity) {
  const auto handle = open_.find(file);
  if (handle == open_.end()) return EBADF;
  return IdentifyName(handle->second.name, identity);
}

int MemoryPlatform::IdentifyName(const std::string& name, FileIdentity& identity) {
  const auto found = files.find(name);
  if (found == files.end()) return ENOENT;
  identity = {1, std::hash<std::string>{}(name)};
  return 0;
}
bool MemoryPlatform::IsAlreadyExists(int error) const { return error == EEXIST; }
bool MemoryPlatform::IsCrossDevice(int error) const { return error == EXDEV; }
std::string MemoryPlatform::ErrorText(int error) const { return "error " + std::to_string(error); }
void MemoryPlatform::WriteConsoleLine(std::string_view) { ++consoleLines; }
void MemoryPlatform::WriteErrorLine(std::string_view) { ++errorLines; }
void MemoryPlatform::Sleep(unsigned) {}
std::string_view MemoryPlatform::VersionSuffix() const { return " (Fuzz Version)"; }

}  // namespace kestrune::testing
