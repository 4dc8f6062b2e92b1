// The busy flag beside the query file, which keeps Kestrune and the processor from working on
// the query file at the same time, and the completion flag that tells of files in a new area.

#include "run/busy_flag.h"

#include <optional>
#include <string>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"

namespace kestrune {
namespace {

constexpr std::size_t kReplacedSuffixLength = 3;

// True when the flag can be opened for reading, which means another program holds it. A flag
// that cannot be opened counts as absent here; the exclusive create still finds it.
// The look opens only a regular file, without waiting: a pipe under the flag's name would
// otherwise hold the look for ever; like any flag that cannot be opened, it is then found by
// the exclusive create.
bool FlagFound(Platform& platform, const std::string& name) {
  FileHandle flag = 0;
  if (platform.OpenRegularForReading(name, flag) != 0) return false;
  CheckIo(platform.Close(flag), "closing", name);
  return true;
}

// Creates the flag empty, failing when it exists: a flag that another program made after
// the look is not overwritten. True when the flag is now this run's; it is then registered
// for removal on an interrupt, with interrupts held from the create to the registration, so
// that an interrupt comes either before the flag exists or when it is registered, and only a
// flag that this run created is ever registered. A flag that cannot be closed is the run's
// and is deleted again before the run stops.
bool CreateFlag(Platform& platform, const std::string& name) {
  FileHandle flag = 0;
  {
    InterruptsHeld held(platform);
    const int error = platform.CreateExclusive(name, flag);
    if (platform.IsAlreadyExists(error)) return false;
    CheckIo(error, "creating", name);
    platform.RemoveOnInterrupt(name);
  }
  if (const int error = platform.Close(flag); error != 0) {
    ReleaseBusyFlag(platform, name);
    CheckIo(error, "closing", name);
  }
  return true;
}

// The stamp of the file `name` now; none when it cannot be read (the flag has gone).
std::optional<FileStamp> StampNow(Platform& platform, const std::string& name) {
  FileStamp stamp;
  if (platform.ReadStamp(name, stamp) != 0) return std::nullopt;
  return stamp;
}

// At the end of the wait, the last look having found the flag: it goes only when it is still
// the file that the first look found, unchanged. It is looked at here, right before the deletion,
// since a flag renewed meanwhile is live. A failed deletion changes nothing: the run ends with
// status 4 in any case.
void RemoveStaleFlag(Platform& platform, const std::string& name,
                     const std::optional<FileStamp>& firstFound) {
  if (!firstFound || StampNow(platform, name) != firstFound) return;
  platform.Delete(name);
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

void TakeBusyFlag(Platform& platform, Console& console, const std::string& busyFlagName,
                  BusyWait wait) {
  std::optional<FileStamp> firstFound;
  for (unsigned look = 1;; ++look) {
    if (!FlagFound(platform, busyFlagName) && CreateFlag(platform, busyFlagName)) return;
    if (look == 1) firstFound = StampNow(platform, busyFlagName);
    const bool last = look >= wait.looks;
    if (!last || wait.pauseAfterLastLook) {
      WriteWaitingLine(console, wait.looks - look);
      platform.Sleep(kBusyFlagPauseMilliseconds);
    }
    if (last) {
      // A wait without a pause deletes nothing: no earlier look found the flag stale.
      if (PausesOf(wait) > 0) RemoveStaleFlag(platform, busyFlagName, firstFound);
      throw FatalEnd{" ! .que file was busy in " + DecimalText(wait.looks - 1) + " min. Exiting.",
                     ExitStatus::kProcessorBusy};
    }
  }
}

int ReleaseBusyFlag(Platform& platform, const std::string& busyFlagName) {
  // Taken off before it goes, with interrupts held: whatever becomes of the deletion, an
  // interrupt afterwards must not remove a flag that the processor may have made since.
  InterruptsHeld held(platform);
  platform.KeepOnInterrupt(busyFlagName);
  return platform.Delete(busyFlagName);
}

void CreateCompletionFlag(Platform& platform, Console& console, const std::string& flagName) {
  FileHandle flag = 0;
  if (platform.CreateOrReplace(flagName, flag) != 0) {
    console.Warning(" ? Unable to create flag.");
    return;
  }
  CheckIo(platform.Close(flag), "closing", flagName);
}

}  // namespace kestrune
