// The busy flag beside the query file, which keeps Kestrune and the processor from working on
// the query file at the same time, and the completion flag that tells of files in a new area.
// Both are reached by a walk of their directories (WalkToWrite) and looked at, created and
// deleted in the directory the walk opened.

#include "run/busy_flag.h"

#include <optional>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"
#include "run/file_roles.h"

namespace kestrune {
namespace {

constexpr std::size_t kReplacedSuffixLength = 3;

// What one look at the flag's name found.
enum class Look { kAbsent, kFound };

// Looks at whatever stands at the flag's name, a link included, without opening it: a pipe
// under the flag's name cannot hold the look. A name that cannot be looked at counts as
// absent here; the exclusive create still finds a flag there. Leaves the stamp of what was
// found in `found`.
Look LookAtFlag(const FilePlace& flag, const std::string& name, std::optional<FileStamp>& found) {
  FileStatus status;
  if (flag.directory.Status(flag.leaf, status) != 0) return Look::kAbsent;
  if (CannotBeAFlag(status.kind)) {
    throw FatalEnd{IrregularFlagMessage(FileRole::kBusyFlag, name), ExitStatus::kRefused};
  }
  found = status.stamp;
  return Look::kFound;
}

// Creates the flag empty, failing when anything stands at its name: a flag that another
// program made after the look is not overwritten. True when the flag is now this run's; it
// is then registered for removal on an interrupt, with interrupts held from the create to
// the registration, so that an interrupt comes either before the flag exists or when it is
// registered, and only a flag that this run created is ever registered. A flag that cannot
// be closed is the run's and is deleted again before the run stops.
bool CreateFlag(const FilePlace& flag, const std::string& name) {
  Platform& platform = flag.directory.platform();
  File file;
  {
    InterruptsHeld held(platform);
    const int error = flag.directory.Open(flag.leaf, OpenMode::kCreateNew, file);
    if (platform.IsAlreadyExists(error)) return false;
    CheckIo(error, "creating", name);
    flag.directory.RemoveOnInterrupt(flag.leaf);
  }
  if (const int error = file.Close(); error != 0) {
    InterruptsHeld held(platform);
    flag.directory.KeepOnInterrupt(flag.leaf);
    flag.directory.Delete(flag.leaf);
    CheckIo(error, "closing", name);
  }
  return true;
}

// At the end of the wait, the last look having found the flag: it goes only when it is still
// the file that the first look found, unchanged. It is looked at here, right before the
// deletion, since a flag renewed meanwhile (during the last pause too) is live. A failed
// deletion changes nothing: the run ends with status 4 in any case.
void RemoveStaleFlag(const FilePlace& flag, const std::optional<FileStamp>& firstFound) {
  FileStatus now;
  if (!firstFound || flag.directory.Status(flag.leaf, now) != 0 || now.stamp != *firstFound) {
    return;
  }
  flag.directory.Delete(flag.leaf);
}

// " - .bsy flag found, waiting ... (remain 3 min).": the looks still to come.
void WriteWaitingLine(Console& console, unsigned remainingMinutes) {
  console.Progress(" - .bsy flag found, waiting ... (remain " + DecimalText(remainingMinutes) +
                   " min).");
}

}  // namespace

std::string BusyFlagName(std::string_view sourceFileName) {
  std::string_view stem = sourceFileName;
  if (stem.size() >= kReplacedSuffixLength) stem.remove_suffix(kReplacedSuffixLength);
  std::string name(stem);
  name += "bsy";
  return CutTo(name, kShortStringMax);
}

bool CannotBeAFlag(FileKind kind) {
  return kind == FileKind::kDirectory || kind == FileKind::kSpecial;
}

std::string IrregularFlagText(FileRole role, const std::string& name) {
  std::string_view what = FileRoleText(role);
  if (what.starts_with("the ")) what.remove_prefix(4);
  return "The " + std::string(what) + " " + name +
         " is a directory or a special file: only a regular file can be a flag";
}

std::string IrregularFlagMessage(FileRole role, const std::string& name) {
  return " ! " + IrregularFlagText(role, name) + ".";
}

BusyFlagHold::BusyFlagHold(FilePlace flag, std::string name)
    : flag_(std::move(flag)), name_(std::move(name)) {}

BusyFlagHold::BusyFlagHold(BusyFlagHold&& other) noexcept
    : flag_(std::move(other.flag_)),
      name_(std::move(other.name_)),
      held_(std::exchange(other.held_, false)) {}

BusyFlagHold::~BusyFlagHold() { Release(); }

std::optional<IoErrorStop> BusyFlagHold::Release() {
  if (!std::exchange(held_, false)) return std::nullopt;
  // Taken off before it goes, with interrupts held: whatever becomes of the deletion, an
  // interrupt afterwards must not remove a flag that the processor may have made since.
  InterruptsHeld held(flag_.directory.platform());
  flag_.directory.KeepOnInterrupt(flag_.leaf);
  if (const int error = flag_.directory.Delete(flag_.leaf); error != 0) {
    return IoErrorStop{error, "deleting", name_};
  }
  return std::nullopt;
}

BusyFlagHold TakeBusyFlag(Platform& platform, Console& console, const std::string& busyFlagName,
                          BusyWait wait) {
  FilePlace flag;
  CheckIo(WalkToWrite(platform, FileRole::kBusyFlag, busyFlagName, flag), "creating", busyFlagName);
  std::optional<FileStamp> firstFound;
  for (unsigned look = 1;; ++look) {
    std::optional<FileStamp> found;
    if (LookAtFlag(flag, busyFlagName, found) == Look::kAbsent) {
      if (CreateFlag(flag, busyFlagName)) return BusyFlagHold(std::move(flag), busyFlagName);
      LookAtFlag(flag, busyFlagName, found);  // the flag that the create met
    }
    if (look == 1) firstFound = found;
    const bool last = look >= wait.looks;
    if (!last || wait.pauseAfterLastLook) {
      WriteWaitingLine(console, wait.looks - look);
      platform.Sleep(kBusyFlagPauseMilliseconds);
    }
    if (last) {
      // A wait without a pause deletes nothing: no earlier look found the flag stale.
      if (PausesOf(wait) > 0) RemoveStaleFlag(flag, firstFound);
      throw FatalEnd{" ! .que file was busy in " + DecimalText(wait.looks - 1) + " min. Exiting.",
                     ExitStatus::kProcessorBusy};
    }
  }
}

std::optional<FilePlace> WalkToCompletionFlag(Platform& platform, const std::string& flagName) {
  FilePlace place;
  if (WalkToWrite(platform, FileRole::kCompletionFlag, flagName, place) != 0) return std::nullopt;
  return place;
}

void CreateCompletionFlag(Console& console, const std::optional<FilePlace>& place,
                          const std::string& flagName) {
  File flag;
  if (!place || place->directory.Open(place->leaf, OpenMode::kCreateOrEmpty, flag) != 0) {
    console.Warning(" ? Unable to create flag.");
    return;
  }
  CheckIo(flag.Close(), "closing", flagName);
}

}  // namespace kestrune
