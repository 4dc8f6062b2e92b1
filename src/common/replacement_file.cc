// The replacement of a file in one rename. Interrupts are held from the create of the new
// file to its registration for removal, and from its rename or removal to taking it off
// again, so that an interrupt never leaves it behind and never removes a name that is no
// longer this run's. Every step is taken in the directory the target was walked to.

#include "common/replacement_file.h"

#include <utility>
#include <vector>

#include "common/errors.h"

namespace kestrune {

ReplacementFile::ReplacementFile(FilePlace target, const char* creating)
    : target_(std::move(target)) {
  const Directory& directory = target_.directory;
  InterruptsHeld held(platform());
  File file;
  CheckIo(directory.CreateTemporary(target_.leaf, file, leaf_), creating, target_.reached);
  name_ = target_.NameOf(leaf_);
  out_.Adopt(std::move(file), name_);
  directory.RemoveOnInterrupt(leaf_);
}

ReplacementFile::~ReplacementFile() {
  if (placed_) return;
  out_.Discard();
  InterruptsHeld held(platform());
  target_.directory.Delete(leaf_);
  target_.directory.KeepOnInterrupt(leaf_);
}

void ReplacementFile::PutInPlace() {
  out_.Flush();
  // Before the sync, so that the access is as durable as the content.
  FileStatus replaced;
  const int error = target_.directory.Status(target_.leaf, replaced);
  if (!platform().IsNotFound(error)) CheckIo(error, "giving owner and permissions to", name_);
  const FileAccess access = error == 0 ? replaced.access : FileAccess{};
  CheckIo(out_.file().GiveAccess(access), "giving owner and permissions to", name_);
  out_.Sync();
  CheckIo(RenameIntoPlace(), "syncing the directory of", target_.reached);
}

int ReplacementFile::RenameIntoPlace() {
  out_.Close();
  {
    InterruptsHeld held(platform());
    CheckIo(target_.directory.Rename(leaf_, target_.leaf), "renaming", name_);
    placed_ = true;
    target_.directory.KeepOnInterrupt(leaf_);
  }
  return target_.directory.Sync();
}

void ReplacementFile::Remove() {
  out_.Close();
  InterruptsHeld held(platform());
  CheckIo(target_.directory.Delete(leaf_), "deleting", name_);
  placed_ = true;  // gone: nothing is left to clean up
  target_.directory.KeepOnInterrupt(leaf_);
}

void ReplacementFile::RemoveWithTarget() {
  Remove();
  if (const int error = target_.directory.Delete(target_.leaf); !platform().IsNotFound(error)) {
    CheckIo(error, "deleting", target_.reached);
  }
  CheckIo(target_.directory.Sync(), "syncing the directory of", target_.reached);
}

std::uint64_t RemoveFilesLeftBeside(const Directory& directory, const std::string& beside) {
  std::vector<std::string> candidates;
  if (directory.ListTemporaries(beside, candidates) != 0) return 0;
  std::uint64_t removed = 0;
  for (const std::string& leaf : candidates) {
    FileStatus status;
    if (directory.Status(leaf, status) != 0 || status.kind != FileKind::kRegular ||
        !status.ownedByThisUser || status.secondsSinceChange <= kLeftFileSeconds) {
      continue;
    }
    if (directory.Delete(leaf) == 0) ++removed;
  }
  return removed;
}

}  // namespace kestrune
