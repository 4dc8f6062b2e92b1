// An in-memory platform: files live in a map, so that tests and fuzz targets feed their
// input through the program's own readers and writers without touching the disk. It can also
// lose power: it keeps, per file, what was last synced, and per directory which names were
// last made durable, and a power cut drops everything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"

namespace kestrune::testing {

// Its console streams count the lines and drop them.
class MemoryPlatform : public Platform, public ConsoleStreams {
 public:
  int OpenRegularForReading(const std::string& name, FileHandle& file) override;
  int OpenStandardOutput(FileHandle& file) override;
  // There are no links: a name's directory is what stands before its last slash ("./" in
  // front left out), and it exists when a file is kept in it or it is one of `directories`.
  int Walk(const std::string& name, LastLink lastLink, FileHandle& directory,
           WalkTrail& trail) override;
  int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
             FileHandle& file) override;
  int CreateTemporaryIn(FileHandle directory, const std::string& beside, FileHandle& file,
                        std::string& leaf) override;
  // A file kept with its handle alone, gone when the handle is closed.
  int CreateUnnamedIn(FileHandle directory, const std::string& beside, FileHandle& file) override;
  int ListTemporariesIn(FileHandle directory, const std::string& beside,
                        std::vector<std::string>& leaves) override;
  int RenameIn(FileHandle directory, const std::string& from, const std::string& to) override;
  int DeleteIn(FileHandle directory, const std::string& leaf) override;
  // The modification time is a count of the changes made through this platform; every file
  // is this user's, regular, and changed just now.
  int StatusIn(FileHandle directory, const std::string& leaf, FileStatus& status) override;
  int MayCreateIn(FileHandle directory) override;
  int SyncDirectory(FileHandle directory) override;
  int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
             std::size_t& got) override;
  int Write(FileHandle file, const char* data, std::size_t size) override;
  int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) override;
  int StatusOf(FileHandle file, FileStatus& status) override;
  int Sync(FileHandle file) override;
  void StartWriteBack(FileHandle file) override;
  int GiveAccess(FileHandle file, const FileAccess& access) override;
  int Close(FileHandle handle) override;
  std::string ComparableName(const std::string& name) const override;
  void RemoveOnInterrupt(FileHandle directory, const std::string& leaf) override;
  void KeepOnInterrupt(FileHandle directory, const std::string& leaf) override;
  void HoldInterrupts() override;
  void ResumeInterrupts() override;
  bool IsAlreadyExists(int error) const override;
  bool IsNotFound(int error) const override;
  bool IsBrokenPipe(int error) const override;
  std::string ErrorText(int error) const override;
  void WriteConsoleLine(std::string_view line) override;
  void WriteErrorLine(std::string_view line) override;
  void Sleep(unsigned milliseconds) override;
  LocalTime LocalTimeNow() override;         // always kTestMoment
  std::uint64_t ProcessId() const override;  // always 4711
  // Every code page as the platform of no system decodes it: each byte the character of its
  // number (as in ISO-8859-1). TestPlatform gives the system's own tables.
  int DecodeCodePage(const CodePage& codePage, CodePageCharacters& characters) override;

  // The files by name, and how many console and error lines were written (the lines
  // themselves are dropped; a TestPlatform over this one captures them). Each name is a file
  // of its own: there are no links. A file keeps its identity while it is written, emptied
  // or renamed; a file made anew (by a name that did not exist) gets a new one.
  std::map<std::string, std::string> files;
  // Directories that hold no file yet, besides the current one ("").
  std::set<std::string> directories;
  // Files that cannot be opened for writing, though their directory can be written: marking
  // such a query file takes the full rewrite.
  std::set<std::string> readOnly;
  // The longest last part of a name that a file may be created under (ENAMETOOLONG beyond).
  std::size_t nameLengthLimit = 255;
  // What was written through OpenStandardOutput.
  std::string standardOutput;
  std::size_t consoleLines = 0;
  std::size_t errorLines = 0;

  // Takes every file as it stands now for durable: its content synced, its name in its
  // directory. Call it once the files of a test are set up.
  void SyncEverything();
  // A power cut: every file falls back to what was last made durable (its content as last
  // synced, under the names its directory last made durable; a file whose name was never
  // made durable is gone), every handle is lost, and from then on every operation fails with
  // EIO and changes nothing, as the dead machine does.
  void CutPower();

 private:
  struct OpenFile {
    std::string name;
    std::uint64_t written = 0;  // where the next Write goes
    bool standardOutput = false;
    bool append = false;   // every Write goes to the end of the file
    bool unnamed = false;  // the content is `content`, in no directory
    std::string content;
  };
  int Open(const std::string& name, FileHandle& file);
  // The full name of `leaf` in the open `directory`; empty when the handle is none.
  std::string NameIn(FileHandle directory, const std::string& leaf) const;
  bool DirectoryExists(const std::string& directory) const;
  int Create(const std::string& name, FileHandle& file);
  // The content behind an open handle, or null when the handle or its file is gone.
  std::string* ContentOf(FileHandle file);
  std::uint64_t IdentityOf(const std::string& name);
  // Notes a change of the file `name` for its stamp.
  void Changed(const std::string& name);

  std::map<FileHandle, OpenFile> open_;
  std::map<FileHandle, std::string> openDirectories_;
  FileHandle nextHandle_ = 1;
  std::map<std::string, std::uint64_t> identities_;
  std::uint64_t nextIdentity_ = 1;
  std::map<std::string, std::int64_t> modified_;
  std::int64_t changes_ = 0;
  std::uint64_t temporaries_ = 0;
  // What survives a power cut: the content of each file (by identity) as last synced, and
  // the names as their directories last made them durable.
  std::map<std::uint64_t, std::string> synced_;
  std::map<std::string, std::uint64_t> durableNames_;
  bool powerLost_ = false;
};

}  // namespace kestrune::testing
