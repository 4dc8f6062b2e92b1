// The replacement of a file in one rename. Interrupts are held from the create of the new
// file to its registration for removal, and from its rename or removal to taking it off
// again, so that an interrupt never leaves it behind and never removes a name that is no
// longer this run's.

#include "common/replacement_file.h"

#include "common/errors.h"

namespace kestrune {

ReplacementFile::ReplacementFile(Platform& platform, const std::string& target)
    : platform_(platform), target_(target), out_(platform) {
  InterruptsHeld held(platform);
  // Named after the file it is to become: that is the file the run is creating.
  CheckIo(platform.CreateTemporaryBeside(target, file_, name_), "creating", target);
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
  out_.Close();
  {
    InterruptsHeld held(platform_);
    CheckIo(platform_.Replace(name_, target_), "renaming", name_);
    placed_ = true;
    platform_.KeepOnInterrupt(name_);
  }
  CheckIo(platform_.SyncDirectoryOf(target_), "syncing the directory of", target_);
}

void ReplacementFile::Remove() {
  out_.Close();
  InterruptsHeld held(platform_);
  CheckIo(platform_.Delete(name_), "deleting", name_);
  placed_ = true;  // gone: nothing is left to clean up
  platform_.KeepOnInterrupt(name_);
}

}  // namespace kestrune
