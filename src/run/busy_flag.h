// The busy flag that keeps Kestrune and the processor apart, and the completion flag.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/exit_status.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "run/file_roles.h"

namespace kestrune {

// The busy flag's name for a query file: its last three characters replaced by "bsy".
std::string BusyFlagName(std::string_view sourceFileName);

// Whether a file of `kind` can never serve as a flag: a directory or a special file, which no
// program could take away again.
bool CannotBeAFlag(FileKind kind);
// "The busy flag qiv.bsy is a directory or a special file: only a regular file can be a
// flag" for the flag of `role` named `name`, as a check reports it; the message that ends a
// run (IrregularFlagMessage) has " ! " before it and a full stop after it.
std::string IrregularFlagText(FileRole role, const std::string& name);
std::string IrregularFlagMessage(FileRole role, const std::string& name);

// The run's own busy flag, from its creation to its release: an interrupt removes it
// meanwhile, and so does the end of the hold when the run ends early (a fatal end, an I/O
// error stop, heap exhaustion), unless it was given back already. Only a kill leaves it
// behind. It holds the flag's directory open, and removes the flag there.
class BusyFlagHold {
 public:
  BusyFlagHold(FilePlace flag, std::string name);
  BusyFlagHold(BusyFlagHold&& other) noexcept;
  BusyFlagHold& operator=(BusyFlagHold&&) = delete;
  BusyFlagHold(const BusyFlagHold&) = delete;
  BusyFlagHold& operator=(const BusyFlagHold&) = delete;
  // Gives the flag back if it is still held, ignoring a failure.
  ~BusyFlagHold();

  // Gives the flag back: an interrupt no longer removes it, whatever becomes of the
  // deletion, and the flag is deleted. Returns the deletion's failure ("deleting qiv.bsy"),
  // if any; the flag is no longer the run's either way. Nothing happens the second time.
  std::optional<IoErrorStop> Release();

 private:
  FilePlace flag_;
  std::string name_;
  bool held_ = true;
};

// Waits while the processor's flag `busyFlagName` exists and creates the run's own flag,
// which an interrupt then removes. The flag is looked at `wait.looks` times; each look that
// finds it is followed by its waiting line and a pause of a minute, but the last when the
// wait has no pause after it. Whatever stands at the flag's name counts as a flag, a symbolic link
// (one that leads nowhere too) included, and is looked at itself; a directory or a special file
// there ends the run with status 1, as no program could ever take it away. When the flag is still
// there at the end, deletes it only if it is still the very file that the first look found,
// unchanged since (FileStamp), and only after a wait of a minute at least: a flag that the
// processor made or renewed meanwhile is live and stays. Then ends the run with status 4 either
// way. Returns the hold of the run's flag; when it throws, no flag of the run exists.
[[nodiscard]] BusyFlagHold TakeBusyFlag(Platform& platform, Console& console,
                                        const std::string& busyFlagName,
                                        BusyWait wait = kDefaultBusyWait);
// The place of the completion flag `flagName`, walked to ahead of its creation: another
// user's link on its way ends the run with status 1 here (WalkToWrite), so that the run can
// walk to it before the announcement takes the place of the previous one, while every file
// is still as it was. A walk that fails gives no place, and the flag cannot be made.
std::optional<FilePlace> WalkToCompletionFlag(Platform& platform, const std::string& flagName);
// Creates the empty completion flag `flagName` at `place` (an existing regular file is
// emptied); a failure, no place, a directory or a special file there included, is only a
// warning.
void CreateCompletionFlag(Console& console, const std::optional<FilePlace>& place,
                          const std::string& flagName);

}  // namespace kestrune
