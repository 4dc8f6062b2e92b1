// The platform as a run sees it: the system's files unchanged, and a progress log that can be
// kept to warnings and fatal ends (--quiet) or moved to standard error (a preview whose
// announcement goes to standard output).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrune {

// How a run shows its progress log.
struct ConsoleMode {
  // Only warnings (" ? ", and the configuration reader's "? ") and fatal ends (" ! " and
  // the lines of WriteFatalLine) are shown; standard error is never held back.
  bool quiet = false;
  // The log goes to standard error, so that standard output carries nothing but the
  // announcement.
  bool toStandardError = false;
};

// True for a line that a quiet run still shows: a warning or a fatal message.
bool IsWarningOrFatalLine(std::string_view line);

// Passes every operation to `system`, except that the progress log is filtered and routed as
// `mode` says. Every operation of the platform interface is passed on here, also those with
// a default body, so that the system's behaviour (interrupt clean-up included) is the same as
// without this layer.
class RunConsole final : public Platform {
 public:
  RunConsole(Platform& system, ConsoleMode mode) : system_(system), mode_(mode) {}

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
  void StartWriteBack(FileHandle file) override;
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
  int MayCreateFileNamed(const std::string& name) override;
  int ReadStamp(const std::string& name, FileStamp& stamp) override;
  std::string ComparableName(const std::string& name) const override;
  bool IsAlreadyExists(int error) const override;
  bool IsNotFound(int error) const override;
  std::string ErrorText(int error) const override;
  void RemoveOnInterrupt(const std::string& name) override;
  void KeepOnInterrupt(const std::string& name) override;
  void HoldInterrupts() override;
  void ResumeInterrupts() override;
  void Sleep(unsigned milliseconds) override;
  LocalTime LocalTimeNow() override;
  std::string_view VersionSuffix() const override;

  // A line of the progress log: dropped in a quiet run unless it is a warning or a fatal
  // message, and written to standard error when the mode says so.
  void WriteConsoleLine(std::string_view line) override;
  // A line of a fatal end ("QIV/tz sourcefile not found", "Exiting with errorlevel N"):
  // routed like the log, never dropped.
  void WriteFatalLine(std::string_view line);
  // Standard error, never held back.
  void WriteErrorLine(std::string_view line) override;

 private:
  void Show(std::string_view line);

  Platform& system_;
  ConsoleMode mode_;
};

}  // namespace kestrune
