// A file written whole under a name of its own and then put in the place of another in one
// rename, so that the other file is at every moment either as it was or wholly new: the
// announcement, and the query file on the way of the full rewrite.
#pragma once

#include <string>

#include "common/text_file.h"
#include "platform/platform.h"

namespace kestrune {

// The new content of `target`, in a new file beside it. Until it has taken target's place,
// the new file is removed when the replacement is given up (destroyed, as when the run stops)
// and by an interrupt; target stays as it was.
class ReplacementFile {
 public:
  // Creates the new file in target's directory, under a name no other file has. A failure
  // stops the run, its report naming the operation `creating` and then target: "creating
  // kestrune.out" for the announcement, "creating a file beside qiv.que" for the query file's
  // rewrite. `target` is the name the file is to take, its links already followed: a rename
  // replaces a link itself, not the file it leads to.
  ReplacementFile(Platform& platform, const std::string& target, const char* creating = "creating");
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Closes and removes the new file unless it took target's place; failures are ignored.
  ~ReplacementFile();

  TextWriter& out() { return out_; }
  // The new file's own name, and the file open for writing until it is renamed or removed.
  const std::string& name() const { return name_; }
  FileHandle handle() const { return file_; }

  // Gives the new file the access of target (or of a file made anew there when there is
  // none), makes its content durable, and renames it over target in one atomic step; then
  // makes the directory entry durable. Every failure stops the run: before the rename,
  // target is left as it was; after it, target holds the whole new content.
  void PutInPlace();
  // The last steps of PutInPlace alone, for a new file whose content and access the caller
  // has made durable (out().Sync()): closes it, renames it over target in one atomic step,
  // then makes the directory entry durable. A failure of the close or the rename stops the
  // run with target as it was; the error of the directory's sync, when target holds the
  // whole new content already, is returned (0 when it worked).
  [[nodiscard]] int RenameIntoPlace();
  // Closes the new file and removes it: its content is not wanted after all. Failures stop
  // the run; target is left as it was.
  void Remove();

 private:
  Platform& platform_;
  std::string target_;
  std::string name_;
  FileHandle file_ = 0;
  TextWriter out_;
  bool placed_ = false;  // it took target's place, or was removed: nothing left to clean up
};

}  // namespace kestrune
