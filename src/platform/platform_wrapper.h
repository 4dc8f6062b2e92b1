// A platform that passes every operation to another one: the base of a platform that changes
// a few operations (a test's fault injection, a recording of the file operations), which
// overrides only those and leaves the rest to the wrapped platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrune {

// Passes every operation of the platform interface to `wrapped`, interrupt bookkeeping and
// write-back hints included, so that a wrapper behaves as the wrapped platform does wherever
// it overrides nothing.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& wrapped) : wrapped_(wrapped) {}
  // A copy would be a second wrapper of the same platform, not a wrapper of this one; to wrap
  // a wrapper, pass it as a Platform&.
  PlatformWrapper(const PlatformWrapper&) = delete;
  PlatformWrapper& operator=(const PlatformWrapper&) = delete;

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
  bool IsBrokenPipe(int error) const override;
  std::string ErrorText(int error) const override;
  void RemoveOnInterrupt(const std::string& name) override;
  void KeepOnInterrupt(const std::string& name) override;
  void HoldInterrupts() override;
  void ResumeInterrupts() override;
  void Sleep(unsigned milliseconds) override;
  LocalTime LocalTimeNow() override;
  std::string_view VersionSuffix() const override;

 protected:
  // The platform that every operation is passed to.
  Platform& wrapped() const { return wrapped_; }

 private:
  Platform& wrapped_;
};

}  // namespace kestrune
