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

#include "platform/console.h"
#include "platform/platform.h"

namespace kestrune::testing {

// Its console streams count the lines and drop them.
class MemoryPlatform : public Platform, public ConsoleStreams {
 public:
  int OpenForReading(const std::string& name, FileHandle& file) override;
  int OpenRegularForReading(const std::string& name, FileHandle& file) override;
  int OpenForUpdate(const std::string& name, FileHandle& file) override;
  int CreateOrReplace(const std::string& name, FileHandle& file) override;
  int CreateExclusive(const std::string& name, FileHandle& file) override;
  int OpenStandardOutput(FileHandle& file) override;
  int CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                            std::string& name) override;
  int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
             std::size_t& got) override;
  int Write(FileHandle file, const char* data, std::size_t size) override;
  int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) override;
  int SizeOf(FileHandle file, std::uint64_t& size) override;
  int Sync(FileHandle file) override;
  int Close(FileHandle file) override;
  int Delete(const std::string& name) override;
  int Replace(const std::string& from, const std::string& to) override;
  int CopyOwnerAndPermissions(FileHandle from, FileHandle to) override;
  int GiveAccessOf(FileHandle file, const std::string& replaced) override;
  int SyncDirectoryOf(const std::string& name) override;
  int ResolveLinks(const std::string& name, std::string& target) override;
  int FollowLinks(const std::string& name, LinkTrail& trail) override;
  int IdentifyFile(FileHandle file, FileIdentity& identity) override;
  int IdentifyName(const std::string& name, FileIdentity& identity) override;
  // Files are made in the current directory only: a name with a directory cannot be created.
  int MayCreateFileNamed(const std::string& name) override;
  // The modification time is a count of the changes made through this platform.
  int ReadStamp(const std::string& name, FileStamp& stamp) override;
  void StartWriteBack(FileHandle file) override;
  std::string ComparableName(const std::string& name) const override;
  void RemoveOnInterrupt(const std::string& name) override;
  void KeepOnInterrupt(const std::string& name) override;
  void HoldInterrupts() override;
  void ResumeInterrupts() override;
  bool IsAlreadyExists(int error) const override;
  bool IsNotFound(int error) const override;
  bool IsBrokenPipe(int error) const override;
  std::string ErrorText(int error) const override;
  void WriteConsoleLine(std::string_view line) override;
  void WriteErrorLine(std::string_view line) override;
  void Sleep(unsigned milliseconds) override;
  LocalTime LocalTimeNow() override;  // always kTestMoment
  std::string_view VersionSuffix() const override;

  // The files by name, and how many console and error lines were written (the lines
  // themselves are dropped; a TestPlatform over this one captures them). Each name is a file
  // of its own: there are no links. A file keeps its identity while it is written, emptied
  // or renamed; a file made anew (by a name that did not exist) gets a new one.
  std::map<std::string, std::string> files;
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
  };
  int Open(const std::string& name, FileHandle& file);
  // The content behind an open handle, or null when the handle or its file is gone.
  std::string* ContentOf(FileHandle file);
  std::uint64_t IdentityOf(const std::string& name);
  // Notes a change of the file `name` for its stamp.
  void Changed(const std::string& name);

  std::map<FileHandle, OpenFile> open_;
  FileHandle nextHandle_ = 1;
  std::map<std::string, std::uint64_t> identities_;
  std::uint64_t nextIdentity_ = 1;
  std::map<std::string, std::int64_t> modified_;
  std::int64_t changes_ = 0;
  unsigned temporaries_ = 0;
  // What survives a power cut: the content of each file (by identity) as last synced, and
  // the names as their directories last made them durable.
  std::map<std::uint64_t, std::string> synced_;
  std::map<std::string, std::uint64_t> durableNames_;
  bool powerLost_ = false;
};

}  // namespace kestrune::testing
