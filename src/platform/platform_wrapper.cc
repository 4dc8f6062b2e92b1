// Every operation of the platform interface, passed on.

#include "platform/platform_wrapper.h"

namespace kestrune {

int PlatformWrapper::OpenForReading(const std::string& name, FileHandle& file) {
  return wrapped_.OpenForReading(name, file);
}
int PlatformWrapper::OpenRegularForReading(const std::string& name, FileHandle& file) {
  return wrapped_.OpenRegularForReading(name, file);
}
int PlatformWrapper::OpenForUpdate(const std::string& name, FileHandle& file) {
  return wrapped_.OpenForUpdate(name, file);
}
int PlatformWrapper::CreateOrReplace(const std::string& name, FileHandle& file) {
  return wrapped_.CreateOrReplace(name, file);
}
int PlatformWrapper::CreateExclusive(const std::string& name, FileHandle& file) {
  return wrapped_.CreateExclusive(name, file);
}
int PlatformWrapper::OpenStandardOutput(FileHandle& file) {
  return wrapped_.OpenStandardOutput(file);
}
int PlatformWrapper::CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                                           std::string& name) {
  return wrapped_.CreateTemporaryBeside(beside, file, name);
}
int PlatformWrapper::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                            std::size_t& got) {
  return wrapped_.ReadAt(file, offset, buffer, size, got);
}
int PlatformWrapper::Write(FileHandle file, const char* data, std::size_t size) {
  return wrapped_.Write(file, data, size);
}
int PlatformWrapper::WriteAt(FileHandle file, std::uint64_t offset, const char* data,
                             std::size_t size) {
  return wrapped_.WriteAt(file, offset, data, size);
}
int PlatformWrapper::SizeOf(FileHandle file, std::uint64_t& size) {
  return wrapped_.SizeOf(file, size);
}
int PlatformWrapper::Sync(FileHandle file) { return wrapped_.Sync(file); }
void PlatformWrapper::StartWriteBack(FileHandle file) { wrapped_.StartWriteBack(file); }
int PlatformWrapper::Close(FileHandle file) { return wrapped_.Close(file); }
int PlatformWrapper::Delete(const std::string& name) { return wrapped_.Delete(name); }
int PlatformWrapper::Replace(const std::string& from, const std::string& to) {
  return wrapped_.Replace(from, to);
}
int PlatformWrapper::CopyOwnerAndPermissions(FileHandle from, FileHandle to) {
  return wrapped_.CopyOwnerAndPermissions(from, to);
}
int PlatformWrapper::GiveAccessOf(FileHandle file, const std::string& replaced) {
  return wrapped_.GiveAccessOf(file, replaced);
}
int PlatformWrapper::SyncDirectoryOf(const std::string& name) {
  return wrapped_.SyncDirectoryOf(name);
}
int PlatformWrapper::ResolveLinks(const std::string& name, std::string& target) {
  return wrapped_.ResolveLinks(name, target);
}
int PlatformWrapper::FollowLinks(const std::string& name, LinkTrail& trail) {
  return wrapped_.FollowLinks(name, trail);
}
int PlatformWrapper::IdentifyFile(FileHandle file, FileIdentity& identity) {
  return wrapped_.IdentifyFile(file, identity);
}
int PlatformWrapper::IdentifyName(const std::string& name, FileIdentity& identity) {
  return wrapped_.IdentifyName(name, identity);
}
int PlatformWrapper::MayCreateFileNamed(const std::string& name) {
  return wrapped_.MayCreateFileNamed(name);
}
int PlatformWrapper::ReadStamp(const std::string& name, FileStamp& stamp) {
  return wrapped_.ReadStamp(name, stamp);
}
std::string PlatformWrapper::ComparableName(const std::string& name) const {
  return wrapped_.ComparableName(name);
}
bool PlatformWrapper::IsAlreadyExists(int error) const { return wrapped_.IsAlreadyExists(error); }
bool PlatformWrapper::IsNotFound(int error) const { return wrapped_.IsNotFound(error); }
bool PlatformWrapper::IsBrokenPipe(int error) const { return wrapped_.IsBrokenPipe(error); }
std::string PlatformWrapper::ErrorText(int error) const { return wrapped_.ErrorText(error); }
void PlatformWrapper::RemoveOnInterrupt(const std::string& name) {
  wrapped_.RemoveOnInterrupt(name);
}
void PlatformWrapper::KeepOnInterrupt(const std::string& name) { wrapped_.KeepOnInterrupt(name); }
void PlatformWrapper::HoldInterrupts() { wrapped_.HoldInterrupts(); }
void PlatformWrapper::ResumeInterrupts() { wrapped_.ResumeInterrupts(); }
void PlatformWrapper::Sleep(unsigned milliseconds) { wrapped_.Sleep(milliseconds); }
LocalTime PlatformWrapper::LocalTimeNow() { return wrapped_.LocalTimeNow(); }
std::string_view PlatformWrapper::VersionSuffix() const { return wrapped_.VersionSuffix(); }
}  // namespace kestrune
