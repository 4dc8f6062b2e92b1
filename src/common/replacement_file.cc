// The replacement of a file in one rename. Interrupts are held from the create of the new
// file to its registration for removal, and from its rename or removal to taking it off
// again, so that an interrupt never leaves it behind and never removes a name that is no
// longer this run's.

#include "common/replacement_file.h"

#include "common/errors.h"

namespace kestrune {

ReplacementFile::ReplacementFile(Platform& platform, const std::string& target,
                                 const char* creating)
    : platform_(platform), target_(target), out_(platform) {
  InterruptsHeld held(platform);
  CheckIo(platform.CreateTemporaryBeside(target, file_, name_), creating, target);
  out_.Adopt(file_, name_);
  platform.RemoveOnInterrupt(name_);
}

ReplacementFile::~ReplacementFile() {
  if (placed_) return;
  out_.Discard();
  InterruptsHeld held(platform_);
  platform_.Delete(name_);
  platform_.KeepOnInterrupt(name_);
}

void ReplacementFile::PutInPlace() {
  out_.Flush();
  // Before the sync, so that the access is as durable as the content.
  CheckIo(platform_.GiveAccessOf(file_, target_), "giving owner and permissions to", name_);
  out_.Sync();
  CheckIo(RenameIntoPlace(), "syncing the directory of", target_);
}

int ReplacementFile::RenameIntoPlace() {
  out_.Close();
  {
    InterruptsHeld held(platform_);
    CheckIo(platform_.Replace(name_, target_), "renaming", name_);
    placed_ = true;
    platform_.KeepOnInterrupt(name_);
  }
  return platform_.SyncDirectoryOf(target_);
}

void ReplacementFile::Remove() {
  out_.Close();
  InterruptsHeld held(platform_);
  CheckIo(platform_.Delete(name_), "deleting", name_);
  placed_ = true;  // gone: nothing is left to clean up
  platform_.KeepOnInterrupt(name_);
}

}  // namespace kestrune
