// The in-memory platform of the tests and fuzz targets.

#include "memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fixed_clock.h"
#include "platform/temporary_name.h"

namespace kestrune::testing {
namespace {

// The directory of a name: what stands before its last slash, "" for a name without one
// (the current directory).
std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return "";
  const std::string directory = name.substr(0, slash);
  // A slash at the very front has nothing before it, so "/x" gives "/"; the empty string would
  // mean the current directory instead.
  return directory.empty() ? "/" : directory;
}

// `name` without the "./" in front that names the current directory.
std::string WithoutCurrentDirectory(std::string name) {
  while (name.starts_with("./")) name.erase(0, 2);
  return name;
}

}  // namespace

// Does not look at `files`: callers have already checked or made the entry. Files and directories
// draw their handles from the same rising counter, so a number is not given out twice and stands
// for one kind only.
int MemoryPlatform::Open(const std::string& name, FileHandle& file) {
  file = nextHandle_++;
  open_[file] = OpenFile{};
  open_[file].name = name;
  // Called for its side effect: a file that a test put straight into `files` gets its identity
  // here at the latest.
  IdentityOf(name);
  return 0;
}

// The result is a key of `files`, so the current directory, kept as "", gives the bare leaf
// without a slash. An empty leaf in "a" gives "a/", which ListTemporariesIn uses as a prefix.
std::string MemoryPlatform::NameIn(FileHandle directory, const std::string& leaf) const {
  const auto open = openDirectories_.find(directory);
  if (open == openDirectories_.end()) return "";
  return open->second.empty() ? leaf : open->second + "/" + leaf;
}

bool MemoryPlatform::DirectoryExists(const std::string& directory) const {
  if (directory.empty() || directories.count(directory) != 0) return true;
  const std::string inside = directory + "/";
  // The map is sorted, so names that start with "a/" stand together and lower_bound finds the
  // first of them. With "a.txt" and "a/b" kept, it passes over "a.txt", since '.' sorts before
  // '/', and lands on "a/b".
  const auto after = files.lower_bound(inside);
  return after != files.end() && after->first.starts_with(inside);
}

// A named file is looked up again on every call, so a handle whose file was deleted or renamed
// away yields null until a file stands under that name again.
std::string* MemoryPlatform::ContentOf(FileHandle file) {
  const auto handle = open_.find(file);
  if (handle == open_.end()) return nullptr;
  if (handle->second.standardOutput) return &standardOutput;
  if (handle->second.unnamed) return &handle->second.content;
  const auto content = files.find(handle->second.name);
  return content == files.end() ? nullptr : &content->second;
}

std::uint64_t MemoryPlatform::IdentityOf(const std::string& name) {
  // try_emplace leaves a known name's number alone, and the counter moves on only when a number
  // was really taken.
  const auto [identity, added] = identities_.try_emplace(name, nextIdentity_);
  if (added) ++nextIdentity_;
  return identity->second;
}

// One counter serves all files, so a later change has a higher stamp than any earlier one,
// whichever file it touched.
void MemoryPlatform::Changed(const std::string& name) { modified_[name] = ++changes_; }

int MemoryPlatform::OpenRegularForReading(const std::string& name, FileHandle& file) {
  if (powerLost_) return EIO;
  if (files.find(name) == files.end()) return ENOENT;
  return Open(name, file);
}

int MemoryPlatform::OpenStandardOutput(FileHandle& file) {
  if (powerLost_) return EIO;
  file = nextHandle_++;
  OpenFile& output = open_[file] = OpenFile{};
  // Starts behind what is already there, so that a second opening adds to the captured text and
  // does not overwrite it from offset 0.
  output.written = standardOutput.size();
  output.standardOutput = true;
  return 0;
}

// Splits the name into an open directory and a leaf, which the ...In methods join again through
// NameIn. "./dir/a.txt" becomes "dir/a.txt", then directory "dir" and leaf "a.txt", cut at 3 + 1.
// `trail.reached` is filled even when the walk fails.
int MemoryPlatform::Walk(const std::string& name, LastLink, FileHandle& directory,
                         WalkTrail& trail) {
  trail = WalkTrail{};
  trail.reached = name;
  if (powerLost_) return EIO;
  const std::string local = WithoutCurrentDirectory(name);
  const std::string inDirectory = DirectoryOf(local);
  // A name that ends in a slash has no leaf to work on and counts as not found.
  if (local.empty() || local.back() == '/' || !DirectoryExists(inDirectory)) return ENOENT;
  trail.leaf = local.substr(inDirectory.empty() ? 0 : inDirectory.size() + 1);
  directory = nextHandle_++;
  openDirectories_[directory] = inDirectory;
  return 0;
}

int MemoryPlatform::Create(const std::string& name, FileHandle& file) {
  const std::size_t slash = name.find_last_of('/');
  // Only the part behind the last slash counts: with the limit at 255, "dir/" and 255 characters
  // pass, one more fails. The check comes before any change, so a refused name leaves no trace.
  if (name.size() - (slash == std::string::npos ? 0 : slash + 1) > nameLengthLimit) {
    return ENAMETOOLONG;
  }
  // A name without a file may still have an identity, for instance when a test erased the entry
  // from `files` itself. Dropping it makes Open hand out a new one, while a file that is merely
  // emptied keeps its own.
  if (files.find(name) == files.end()) identities_.erase(name);
  files[name].clear();
  Changed(name);
  return Open(name, file);
}

int MemoryPlatform::OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
                           FileHandle& file) {
  if (powerLost_) return EIO;
  const std::string name = NameIn(directory, leaf);
  // NameIn gives an empty name for a handle that is no open directory.
  if (name.empty()) return EBADF;
  const bool exists = files.find(name) != files.end();
  switch (mode) {
    case OpenMode::kReadRegular:
      return exists ? Open(name, file) : ENOENT;
    case OpenMode::kUpdateRegular:
      if (!exists) return ENOENT;
      return readOnly.count(name) != 0 ? EACCES : Open(name, file);
    case OpenMode::kCreateNew:
      return exists ? EEXIST : Create(name, file);
    case OpenMode::kCreateOrEmpty:
      return Create(name, file);
    case OpenMode::kWriteAsItStands:
      return exists ? EINVAL : ENOENT;  // every file here is a regular one
    case OpenMode::kAppend: {
      if (readOnly.count(name) != 0) return EACCES;
      const int error = exists ? Open(name, file) : Create(name, file);
      // Write looks at this flag on each call; the handle's own position still starts at 0.
      if (error == 0) open_.at(file).append = true;
      return error;
    }
  }
  return EINVAL;
}

// The name beside's own, shortened like the system platforms' so that the whole keeps to the
// limit on a name's length, and the suffix of a count.
int MemoryPlatform::CreateTemporaryIn(FileHandle directory, const std::string& beside,
                                      FileHandle& file, std::string& leaf) {
  if (powerLost_) return EIO;
  if (beside.empty()) return ENOENT;
  const std::string prefix = TemporaryNamePrefix(beside, nameLengthLimit);
  // Skips names already taken, so the exclusive creation below does not meet an existing file. The
  // count goes on across calls and is not wound back when a temporary file is deleted.
  do {
    leaf = prefix + TemporarySuffix(++temporaries_);
  } while (files.find(NameIn(directory, leaf)) != files.end());
  return OpenIn(directory, leaf, OpenMode::kCreateNew, file);
}

int MemoryPlatform::CreateUnnamedIn(FileHandle directory, const std::string&, FileHandle& file) {
  if (powerLost_) return EIO;
  if (openDirectories_.count(directory) == 0) return EBADF;
  file = nextHandle_++;
  // The new handle makes a default entry. Since nothing goes into `files`, listings, SyncDirectory
  // and CutPower do not see this content.
  OpenFile& unnamed = open_[file];
  unnamed.unnamed = true;
  return 0;
}

int MemoryPlatform::ListTemporariesIn(FileHandle directory, const std::string& beside,
                                      std::vector<std::string>& leaves) {
  if (powerLost_) return EIO;
  const std::string prefix = NameIn(directory, "");
  // The prefix cannot tell a bad handle from the current directory, as both give "", so the handle
  // is checked by itself.
  if (openDirectories_.count(directory) == 0) return EBADF;
  const std::string kept = TemporaryNamePrefix(beside, nameLengthLimit);
  for (const auto& [name, content] : files) {
    // The prefix alone would let in files of folders further down: "a/b/c" starts with "a/", but
    // its directory is "a/b". For the current directory the prefix is empty and the second test
    // does all the work.
    if (!name.starts_with(prefix) || DirectoryOf(name) != openDirectories_.at(directory)) continue;
    const std::string leaf = name.substr(prefix.size());
    if (IsTemporaryName(leaf, kept)) leaves.push_back(leaf);
  }
  return 0;
}

int MemoryPlatform::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                           std::size_t& got) {
  if (powerLost_) return EIO;
  const std::string* data = ContentOf(file);
  if (data == nullptr) return EBADF;
  // An offset past the end is pulled back to the end, so the subtraction below cannot wrap. Of 10
  // bytes, a read of 4 at 8 gets 2, and one at 12 gets 0 and still succeeds.
  const std::size_t position =
      static_cast<std::size_t>(std::min<std::uint64_t>(offset, data->size()));
  got = std::min(size, data->size() - position);
  std::memcpy(buffer, data->data() + position, got);
  return 0;
}

int MemoryPlatform::Write(FileHandle file, const char* data, std::size_t size) {
  const auto handle = open_.find(file);
  if (handle == open_.end()) return EBADF;
  // The end is looked up before each write, so what another handle added in the meantime is kept.
  if (handle->second.append) {
    const std::string* content = ContentOf(file);
    if (content != nullptr) handle->second.written = content->size();
  }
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
  // Grows the content first, since replace throws for a position past the end. Writing 2 bytes at
  // 5 into "abc" gives 7 bytes, with zeros at 3 and 4.
  if (content->size() < at + size) content->resize(at + size, '\0');
  content->replace(at, size, data, size);
  const OpenFile& handle = open_.at(file);
  if (!handle.standardOutput && !handle.unnamed) Changed(handle.name);
  return 0;
}

int MemoryPlatform::StatusOf(FileHandle file, FileStatus& status) {
  if (powerLost_) return EIO;
  const std::string* content = ContentOf(file);
  if (content == nullptr) return EBADF;
  const OpenFile& handle = open_.at(file);
  if (handle.standardOutput) return EBADF;  // no file here to tell
  status = FileStatus{};
  if (handle.unnamed) {
    // The leading 2 keeps handle numbers apart from the identities of named files, which carry a
    // 1; both counts start at 1 and would otherwise collide.
    status.stamp.identity = {2, static_cast<std::uint64_t>(file)};
    status.size = content->size();
    return 0;
  }
  // A file that was set up directly in `files` and not changed since has no entry in `modified_`,
  // and the lookup makes one with 0.
  status.stamp = {{1, IdentityOf(handle.name)}, modified_[handle.name]};
  status.size = content->size();
  return 0;
}

int MemoryPlatform::Sync(FileHandle file) {
  if (powerLost_) return EIO;
  const std::string* content = ContentOf(file);
  if (content == nullptr) return EBADF;
  const OpenFile& handle = open_.at(file);
  // Stored by identity and not by name, so synced content follows the file through a rename. The
  // name itself becomes durable only through SyncDirectory.
  if (!handle.standardOutput && !handle.unnamed) synced_[IdentityOf(handle.name)] = *content;
  return 0;
}

int MemoryPlatform::Close(FileHandle handle) {
  if (powerLost_) return EIO;
  // A handle is in one of the two maps at most, so the order of the lookups does not matter.
  // Erasing an unnamed file's entry drops its content too.
  if (openDirectories_.erase(handle) != 0) return 0;
  return open_.erase(handle) != 0 ? 0 : EBADF;
}

int MemoryPlatform::DeleteIn(FileHandle directory, const std::string& leaf) {
  if (powerLost_) return EIO;
  const std::string name = NameIn(directory, leaf);
  if (name.empty()) return EBADF;
  // `durableNames_` and `synced_` stay as they are: until the directory is synced, a power cut
  // brings the deleted file back.
  identities_.erase(name);
  modified_.erase(name);
  return files.erase(name) != 0 ? 0 : ENOENT;
}

int MemoryPlatform::RenameIn(FileHandle directory, const std::string& fromLeaf,
                             const std::string& toLeaf) {
  if (powerLost_) return EIO;
  const std::string from = NameIn(directory, fromLeaf);
  const std::string to = NameIn(directory, toLeaf);
  const auto source = files.find(from);
  if (source == files.end()) return ENOENT;
  // The content is moved out before its entry is erased, and then replaces whatever stood under
  // the new name. Identity and stamp move along with it, so the file counts as the same one.
  std::string content = std::move(source->second);
  files.erase(source);
  files[to] = std::move(content);
  identities_[to] = IdentityOf(from);
  identities_.erase(from);
  modified_[to] = modified_[from];
  modified_.erase(from);
  return 0;
}

int MemoryPlatform::StatusIn(FileHandle directory, const std::string& leaf, FileStatus& status) {
  if (powerLost_) return EIO;
  if (openDirectories_.count(directory) == 0) return EBADF;
  status = FileStatus{};
  if (leaf == ".") {
    status.kind = FileKind::kDirectory;
    // The slash at the end keeps the directory's identity apart from that of a file, as Walk
    // accepts no file name ending in one.
    status.stamp.identity = {1, IdentityOf(openDirectories_.at(directory) + "/")};
    return 0;
  }
  const std::string name = NameIn(directory, leaf);
  const auto file = files.find(name);
  if (file == files.end()) return ENOENT;
  status.stamp = {{1, IdentityOf(name)}, modified_[name]};
  status.size = file->second.size();
  return 0;
}

int MemoryPlatform::MayCreateIn(FileHandle directory) {
  if (powerLost_) return EIO;
  return openDirectories_.count(directory) != 0 ? 0 : EBADF;
}

int MemoryPlatform::GiveAccess(FileHandle file, const FileAccess&) {
  if (powerLost_) return EIO;
  return open_.count(file) != 0 ? 0 : EBADF;
}

// Makes every name of the directory durable as it stands now: new names, renames and
// deletions there survive a power cut from here on.
int MemoryPlatform::SyncDirectory(FileHandle handle) {
  if (powerLost_) return EIO;
  const auto open = openDirectories_.find(handle);
  if (open == openDirectories_.end()) return EBADF;
  const std::string& directory = open->second;
  // Dropping the directory's old names first is what makes deletions and renames last; the loop
  // then adds those that stand now. Folders further down need a sync of their own.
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
    // A durable name whose content was never synced survives as an empty file. After a rename
    // without SyncDirectory, the old name still leads to the old identity and so to its last
    // synced content.
    survived[name] = content == synced_.end() ? std::string() : content->second;
    identities[name] = identity;
  }
  files = std::move(survived);
  identities_ = std::move(identities);
  open_.clear();
  openDirectories_.clear();
  // Nothing in this class sets this back; a test looks at what survived through `files`.
  powerLost_ = true;
}

// Neither write-back nor interrupts mean anything in memory; names compare byte for byte.
void MemoryPlatform::StartWriteBack(FileHandle) {}
std::string MemoryPlatform::ComparableName(const std::string& name) const { return name; }
void MemoryPlatform::RemoveOnInterrupt(FileHandle, const std::string&) {}
void MemoryPlatform::KeepOnInterrupt(FileHandle, const std::string&) {}
void MemoryPlatform::HoldInterrupts() {}
void MemoryPlatform::ResumeInterrupts() {}
bool MemoryPlatform::IsAlreadyExists(int error) const { return error == EEXIST; }
bool MemoryPlatform::IsNotFound(int error) const { return error == ENOENT; }
bool MemoryPlatform::IsBrokenPipe(int error) const { return error == EPIPE; }
std::string MemoryPlatform::ErrorText(int error) const { return "error " + std::to_string(error); }
void MemoryPlatform::WriteConsoleLine(std::string_view) { ++consoleLines; }
void MemoryPlatform::WriteErrorLine(std::string_view) { ++errorLines; }
// Returns at once, so waits in the program cost a test no time.
void MemoryPlatform::Sleep(unsigned) {}
LocalTime MemoryPlatform::LocalTimeNow() { return kTestMoment; }
int MemoryPlatform::DecodeCodePage(const CodePage&, CodePageCharacters& characters) {
  for (unsigned byte = 0; byte < characters.size(); ++byte) characters[byte] = byte;
  return 0;
}
std::uint64_t MemoryPlatform::ProcessId() const { return 4711; }

}  // namespace kestrune::testing
