// A file written whole under a name of its own and then put in the place of another in one
// rename, so that the other file is at every moment either as it was or wholly new: the
// announcement, and the query file on the way of the full rewrite. And the clean-up of the
// new files that interrupted runs left behind.
#pragma once

#include <cstdint>
#include <string>

#include "common/text_file.h"
#include "platform/platform.h"

namespace kestrune {

// The new content of a target file, in a new file beside it in the target's directory, which
// the replacement holds open from its creation to its end. Until it has taken the target's
// place, the new file is removed when the replacement is given up (destroyed, as when the run
// stops) and by an interrupt; the target stays as it was.
class ReplacementFile {
 public:
  // Creates the new file in the directory that `target` was walked to, under a name no other
  // file has. A failure stops the run, its report naming the operation `creating` and then
  // the target: "creating kestrune.out" for the announcement, "creating a file beside
  // qiv.que" for the query file's rewrite. The target's links are followed already: a rename
  // replaces the file the walk reached, and a link on the way stays a link.
  explicit ReplacementFile(FilePlace target, const char* creating = "creating");
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Closes and removes the new file unless it took target's place; failures are ignored.
  ~ReplacementFile();

  TextWriter& out() { return out_; }
  // The new file's name, spelled beside the target's, and the file open for writing until it
  // is renamed or removed.
  const std::string& name() const { return name_; }
  const File& file() const { return out_.file(); }

  // Gives the new file the access of the target (or of a file made anew there when there is
  // none), makes its content durable, and renames it over the target in one atomic step; then
  // makes the directory entry durable. Every failure stops the run: before the rename, the
  // target is left as it was; after it, the target holds the whole new content.
  void PutInPlace();
  // The last steps of PutInPlace alone, for a new file whose content and access the caller
  // has made durable (out().Sync()): closes it, renames it over the target in one atomic
  // step, then makes the directory entry durable. A failure of the close or the rename stops
  // the run with the target as it was; the error of the directory's sync, when the target
  // holds the whole new content already, is returned (0 when it worked).
  [[nodiscard]] int RenameIntoPlace();
  // Closes the new file and removes it: its content is not wanted after all. Failures stop
  // the run; the target is left as it was.
  void Remove();
  // Removes the new file and deletes the target too (which need not exist), then makes the
  // directory entry durable: nothing is to stand there. Failures stop the run.
  void RemoveWithTarget();

 private:
  Platform& platform() const { return target_.directory.platform(); }

  FilePlace target_;
  std::string leaf_;  // the new file's name in the target's directory
  std::string name_;
  TextWriter out_;
  bool placed_ = false;  // it took target's place, or was removed: nothing left to clean up
};

// How long a new file of a replacement must have stood unchanged before a later run takes it
// for one that an interrupted run left: an hour, far longer than any run writes one, so that
// the file of a run still under way is never touched.
inline constexpr std::int64_t kLeftFileSeconds = 60 * 60;

// Removes from `directory` the new files of replacements of `beside` (their names made as
// ReplacementFile makes them) that runs which were killed left behind: regular files of this
// process's user, unchanged for longer than kLeftFileSeconds. Returns how many it removed. A
// file that cannot be looked at or removed stays for a later run; another user's files and
// young ones are never touched.
std::uint64_t RemoveFilesLeftBeside(const Directory& directory, const std::string& beside);

}  // namespace kestrune
