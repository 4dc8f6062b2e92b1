// A platform that passes every operation to another one: the base of a platform that changes
// a few operations (a test's fault injection, a recording of the file operations), which
// overrides only those and leaves the rest to the wrapped platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

// Passes every operation of the platform interface to `wrapped`, interrupt bookkeeping and
// write-back hints included, so that a wrapper behaves as the wrapped platform does wherever
// it overrides nothing. Handles pass through unchanged; the File and Directory objects that
// a run holds carry the outermost wrapper, so that every later operation on them passes
// through it too.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& wrapped) : wrapped_(wrapped) {}
  // A copy would be a second wrapper of the same platform, not a wrapper of this one; to wrap
  // a wrapper, pass it as a Platform&.
  PlatformWrapper(const PlatformWrapper&) = delete;
  PlatformWrapper& operator=(const PlatformWrapper&) = delete;

  int OpenRegularForReading(const std::string& name, FileHandle& file) override;
  int OpenStandardOutput(FileHandle& file) override;
  int Walk(const std::string& name, LastLink lastLink, FileHandle& directory,
           WalkTrail& trail) override;
  int OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
             FileHandle& file) override;
  int CreateTemporaryIn(FileHandle directory, const std::string& beside, FileHandle& file,
                        std::string& leaf) override;
  int CreateUnnamedIn(FileHandle directory, const std::string& beside, FileHandle& file) override;
  int ListTemporariesIn(FileHandle directory, const std::string& beside,
                        std::vector<std::string>& leaves) override;
  int RenameIn(FileHandle directory, const std::string& from, const std::string& to) override;
  int DeleteIn(FileHandle directory, const std::string& leaf) override;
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
  bool IsAlreadyExists(int error) const override;
  bool IsNotFound(int error) const override;
  bool IsBrokenPipe(int error) const override;
  std::string ErrorText(int error) const override;
  void RemoveOnInterrupt(FileHandle directory, const std::string& leaf) override;
  void KeepOnInterrupt(FileHandle directory, const std::string& leaf) override;
  void HoldInterrupts() override;
  void ResumeInterrupts() override;
  void Sleep(unsigned milliseconds) override;
  LocalTime LocalTimeNow() override;
  int DecodeCodePage(const CodePage& codePage, CodePageCharacters& characters) override;
  std::uint64_t ProcessId() const override;

 protected:
  // The platform that every operation is passed to.
  Platform& wrapped() const { return wrapped_; }

 private:
  Platform& wrapped_;
};

}  // namespace kestrune
