// The in-memory platform of the tests and fuzz targets.

#include "memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fixed_clock.h"

namespace kestrune::testing {

int MemoryPlatform::Open(const std::string& name, FileHandle& file) {
  file = nextHandle_++;
  open_[file] = OpenFile{name, 0};
  IdentityOf(name);
  return 0;
}

std::string* MemoryPlatform::ContentOf(FileHandle file) {
  const auto handle = open_.find(file);
  if (handle == open_.end()) return nullptr;
  if (handle->second.standardOutput) return &standardOutput;
  const auto content = files.find(handle->second.name);
  return content == files.end() ? nullptr : &content->second;
}

std::uint64_t MemoryPlatform::IdentityOf(const std::string& name) {
  const auto [identity, added] = identities_.try_emplace(name, nextIdentity_);
  if (added) ++nextIdentity_;
  return identity->second;
}

void MemoryPlatform::Changed(const std::string& name) { modified_[name] = ++changes_; }

int MemoryPlatform::OpenForReading(const std::string& name, FileHandle& file) {
  if (powerLost_) return EIO;
  if (files.find(name) == files.end()) return ENOENT;
  return Open(name, file);
}

int MemoryPlatform::OpenRegularForReading(const std::string& name, FileHandle& file) {
  return OpenForReading(name, file);
}

int MemoryPlatform::OpenForUpdate(const std::string& name, FileHandle& file) {
  if (powerLost_) return EIO;
  if (readOnly.count(name) != 0) return EACCES;
  return OpenForReading(name, file);
}

int MemoryPlatform::CreateOrReplace(const std::string& name, FileHandle& file) {
  if (powerLost_) return EIO;
  if (name.empty()) return ENOENT;
  const std::size_t slash = name.find_last_of('/');
  if (name.size() - (slash == std::string::npos ? 0 : slash + 1) > nameLengthLimit) {
    return ENAMETOOLONG;
  }
  if (files.find(name) == files.end()) identities_.erase(name);
  files[name].clear();
  Changed(name);
  return Open(name, file);
}

int MemoryPlatform::CreateExclusive(const std::string& name, FileHandle& file) {
  if (files.find(name) != files.end()) return EEXIST;
  return CreateOrReplace(name, file);
}

int MemoryPlatform::OpenStandardOutput(FileHandle& file) {
  if (powerLost_) return EIO;
  file = nextHandle_++;
  open_[file] = OpenFile{"", standardOutput.size(), true};
  return 0;
}

// The name beside's own, shortened like the system platforms' so that the whole keeps to the
// limit on a name's length, and a number.
int MemoryPlatform::CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                                          std::string& name) {
  if (powerLost_) return EIO;
  if (beside.empty()) return ENOENT;
  const std::size_t slash = beside.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  do {
    const std::string suffix = ".kestrune-" + std::to_string(++temporaries_);
    const std::size_t room = nameLengthLimit > suffix.size() ? nameLengthLimit - suffix.size() : 0;
    name = beside.substr(0, base + std::min(beside.size() - base, room)) + suffix;
  } while (files.find(name) != files.end());
  return CreateExclusive(name, file);
}

int MemoryPlatform::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                           std::size_t& got) {
  if (powerLost_) return EIO;
  const std::string* data = ContentOf(file);
  if (data == nullptr) return EBADF;
  const std::size_t position =
      static_cast<std::size_t>(std::min<std::uint64_t>(offset, data->size()));
  got = std::min(size, data->size() - position);
  std::memcpy(buffer, data->data() + position, got);
  return 0;
}

int MemoryPlatform::Write(FileHandle file, const char* data, std::size_t size) {
  const auto handle = open_.find(file);
  if (handle == open_.end()) return EBADF;
  const int error = WriteAt(file, handle->second.written, data, size);
  if (error == 0) handle->second.written += size;
  return error;
}

int MemoryPlatform::WriteAt(FileHandle file, std::uint64_t offset, const char* data,
                            std::size_t size) {
  if (powerLost_) return EIO;
  std::string* content = ContentOf(file);
  if (content == nullptr) return EBADF;
  const std::size_t at = static_cast<std::size_t>(offset);
  if (content->size() < at + size) content->resize(at + size, '\0');
  content->replace(at, size, data, size);
  const OpenFile& handle = open_.at(file);
  if (!handle.standardOutput) Changed(handle.name);
  return 0;
}

int MemoryPlatform::SizeOf(FileHandle file, std::uint64_t& size) {
  if (powerLost_) return EIO;
  const std::string* content = ContentOf(file);
  if (content == nullptr) return EBADF;
  size = content->size();
  return 0;
}

int MemoryPlatform::Sync(FileHandle file) {
  if (powerLost_) return EIO;
  const std::string* content = ContentOf(file);
  if (content == nullptr) return EBADF;
  const OpenFile& handle = open_.at(file);
  if (!handle.standardOutput) synced_[IdentityOf(handle.name)] = *content;
  return 0;
}

int MemoryPlatform::Close(FileHandle file) {
  if (powerLost_) return EIO;
  return open_.erase(file) != 0 ? 0 : EBADF;
}

int MemoryPlatform::Delete(const std::string& name) {
  if (powerLost_) return EIO;
  identities_.erase(name);
  modified_.erase(name);
  return files.erase(name) != 0 ? 0 : ENOENT;
}

int MemoryPlatform::Replace(const std::string& from, const std::string& to) {
  if (powerLost_) return EIO;
  const auto source = files.find(from);
  if (source == files.end()) return ENOENT;
  std::string content = std::move(source->second);
  files.erase(source);
  files[to] = std::move(content);
  identities_[to] = IdentityOf(from);
  identities_.erase(from);
  modified_[to] = modified_[from];
  modified_.erase(from);
  return 0;
}

int MemoryPlatform::CopyOwnerAndPermissions(FileHandle from, FileHandle to) {
  if (powerLost_) return EIO;
  return open_.count(from) != 0 && open_.count(to) != 0 ? 0 : EBADF;
}

int MemoryPlatform::GiveAccessOf(FileHandle file, const std::string&) {
  if (powerLost_) return EIO;
  return open_.count(file) != 0 ? 0 : EBADF;
}

namespace {

// The directory of a name: what stands before its last slash, "." for a name without one.
std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  const std::string directory = name.substr(0, slash);
  return directory.empty() ? "/" : directory;
}

}  // namespace

// Makes every name of the directory durable as it stands now: new names, renames and
// deletions there survive a power cut from here on.
int MemoryPlatform::SyncDirectoryOf(const std::string& name) {
  if (powerLost_) return EIO;
  const std::string directory = DirectoryOf(name);
  std::erase_if(durableNames_,
                [&](const auto& entry) { return DirectoryOf(entry.first) == directory; });
  for (const auto& [file, content] : files) {
    if (DirectoryOf(file) == directory) durableNames_[file] = IdentityOf(file);
  }
  return 0;
}

void MemoryPlatform::SyncEverything() {
  durableNames_.clear();
  for (const auto& [name, content] : files) {
    durableNames_[name] = IdentityOf(name);
    synced_[IdentityOf(name)] = content;
  }
}

void MemoryPlatform::CutPower() {
  std::map<std::string, std::string> survived;
  std::map<std::string, std::uint64_t> identities;
  for (const auto& [name, identity] : durableNames_) {
    const auto content = synced_.find(identity);
    survived[name] = content == synced_.end() ? std::string() : content->second;
    identities[name] = identity;
  }
  files = std::move(survived);
  identities_ = std::move(identities);
  open_.clear();
  powerLost_ = true;
}

int MemoryPlatform::ResolveLinks(const std::string& name, std::string& target) {
  if (powerLost_) return EIO;
  if (files.find(name) == files.end()) return ENOENT;
  target = name;
  return 0;
}

// There are no links: every name reaches the file of that name.
int MemoryPlatform::FollowLinks(const std::string& name, LinkTrail& trail) {
  if (powerLost_) return EIO;
  trail = LinkTrail{name, "", ""};
  return 0;
}

int MemoryPlatform::IdentifyFile(FileHandle file, FileIdentity& identity) {
  if (powerLost_) return EIO;
  const auto handle = open_.find(file);
  if (handle == open_.end()) return EBADF;
  return IdentifyName(handle->second.name, identity);
}

int MemoryPlatform::MayCreateFileNamed(const std::string& name) {
  if (powerLost_) return EIO;
  const std::string_view local = std::string_view(name).starts_with("./")
                                     ? std::string_view(name).substr(2)
                                     : std::string_view(name);
  return local.find('/') == std::string_view::npos ? 0 : ENOENT;
}

int MemoryPlatform::IdentifyName(const std::string& name, FileIdentity& identity) {
  if (powerLost_) return EIO;
  if (files.find(name) == files.end()) return ENOENT;
  identity = {1, IdentityOf(name)};
  return 0;
}

int MemoryPlatform::ReadStamp(const std::string& name, FileStamp& stamp) {
  if (powerLost_) return EIO;
  if (const int error = IdentifyName(name, stamp.identity); error != 0) return error;
  stamp.modified = modified_[name];
  return 0;
}

// Neither write-back nor interrupts mean anything in memory; names compare byte for byte.
void MemoryPlatform::StartWriteBack(FileHandle) {}
std::string MemoryPlatform::ComparableName(const std::string& name) const { return name; }
void MemoryPlatform::RemoveOnInterrupt(const std::string&) {}
void MemoryPlatform::KeepOnInterrupt(const std::string&) {}
void MemoryPlatform::HoldInterrupts() {}
void MemoryPlatform::ResumeInterrupts() {}
bool MemoryPlatform::IsAlreadyExists(int error) const { return error == EEXIST; }
bool MemoryPlatform::IsNotFound(int error) const { return error == ENOENT; }
bool MemoryPlatform::IsBrokenPipe(int error) const { return error == EPIPE; }
std::string MemoryPlatform::ErrorText(int error) const { return "error " + std::to_string(error); }
void MemoryPlatform::WriteConsoleLine(std::string_view) { ++consoleLines; }
void MemoryPlatform::WriteErrorLine(std::string_view) { ++errorLines; }
void MemoryPlatform::Sleep(unsigned) {}
LocalTime MemoryPlatform::LocalTimeNow() { return kTestMoment; }
std::string_view MemoryPlatform::VersionSuffix() const { return " (Fuzz Version)"; }

}  // namespace kestrune::testing
