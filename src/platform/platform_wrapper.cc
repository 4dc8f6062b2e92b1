// Every operation of the platform interface, passed on.

#include "platform/platform_wrapper.h"

namespace kestrune {

// Hands each call with its arguments to the platform behind `wrapped_` and returns that platform's
// result untouched, with no check, retry or state in between. Output parameters go down as the
// same references, so on failure the caller sees whatever the wrapped platform left in them. The
// calls go straight to `wrapped_`, not through this object's own virtual methods, so overriding
// one operation in a derived class changes no other. `wrapped_` is a reference and not owned, so
// the wrapped platform must outlive the wrapper.
int PlatformWrapper::OpenRegularForReading(const std::string& name, FileHandle& file) {
  return wrapped_.OpenRegularForReading(name, file);
}
int PlatformWrapper::OpenStandardOutput(FileHandle& file) {
  return wrapped_.OpenStandardOutput(file);
}
int PlatformWrapper::Walk(const std::string& name, LastLink lastLink, FileHandle& directory,
                          WalkTrail& trail) {
  return wrapped_.Walk(name, lastLink, directory, trail);
}
int PlatformWrapper::OpenIn(FileHandle directory, const std::string& leaf, OpenMode mode,
                            FileHandle& file) {
  return wrapped_.OpenIn(directory, leaf, mode, file);
}
// `leaf` comes back as the wrapped platform chose it; the caller needs that exact name for a later
// RenameIn or DeleteIn.
int PlatformWrapper::CreateTemporaryIn(FileHandle directory, const std::string& beside,
                                       FileHandle& file, std::string& leaf) {
  return wrapped_.CreateTemporaryIn(directory, beside, file, leaf);
}
int PlatformWrapper::CreateUnnamedIn(FileHandle directory, const std::string& beside,
                                     FileHandle& file) {
  return wrapped_.CreateUnnamedIn(directory, beside, file);
}
int PlatformWrapper::ListTemporariesIn(FileHandle directory, const std::string& beside,
                                       std::vector<std::string>& leaves) {
  return wrapped_.ListTemporariesIn(directory, beside, leaves);
}
int PlatformWrapper::RenameIn(FileHandle directory, const std::string& from,
                              const std::string& to) {
  return wrapped_.RenameIn(directory, from, to);
}
int PlatformWrapper::DeleteIn(FileHandle directory, const std::string& leaf) {
  return wrapped_.DeleteIn(directory, leaf);
}
int PlatformWrapper::StatusIn(FileHandle directory, const std::string& leaf, FileStatus& status) {
  return wrapped_.StatusIn(directory, leaf, status);
}
int PlatformWrapper::MayCreateIn(FileHandle directory) { return wrapped_.MayCreateIn(directory); }
int PlatformWrapper::SyncDirectory(FileHandle directory) {
  return wrapped_.SyncDirectory(directory);
}
int PlatformWrapper::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                            std::size_t& got) {
  return wrapped_.ReadAt(file, offset, buffer, size, got);
}
int PlatformWrapper::Write(FileHandle file, const char* data, std::size_t size) {
  return wrapped_.Write(file, data, size);
}
// Independent of Write: a derived class that counts or fails writes must override both, or writes
// at an offset pass it by.
int PlatformWrapper::WriteAt(FileHandle file, std::uint64_t offset, const char* data,
                             std::size_t size) {
  return wrapped_.WriteAt(file, offset, data, size);
}
int PlatformWrapper::StatusOf(FileHandle file, FileStatus& status) {
  return wrapped_.StatusOf(file, status);
}
int PlatformWrapper::Sync(FileHandle file) { return wrapped_.Sync(file); }
void PlatformWrapper::StartWriteBack(FileHandle file) { wrapped_.StartWriteBack(file); }
int PlatformWrapper::GiveAccess(FileHandle file, const FileAccess& access) {
  return wrapped_.GiveAccess(file, access);
}
// No list of open handles is kept here, and destroying the wrapper closes none.
int PlatformWrapper::Close(FileHandle handle) { return wrapped_.Close(handle); }
std::string PlatformWrapper::ComparableName(const std::string& name) const {
  return wrapped_.ComparableName(name);
}
// An error code has its meaning from the platform that returned it, so the wrapped one judges it
// here too. An override that makes up a code must use one the wrapped platform knows, or override
// these queries as well.
bool PlatformWrapper::IsAlreadyExists(int error) const { return wrapped_.IsAlreadyExists(error); }
bool PlatformWrapper::IsNotFound(int error) const { return wrapped_.IsNotFound(error); }
bool PlatformWrapper::IsBrokenPipe(int error) const { return wrapped_.IsBrokenPipe(error); }
std::string PlatformWrapper::ErrorText(int error) const { return wrapped_.ErrorText(error); }
void PlatformWrapper::RemoveOnInterrupt(FileHandle directory, const std::string& leaf) {
  wrapped_.RemoveOnInterrupt(directory, leaf);
}
void PlatformWrapper::KeepOnInterrupt(FileHandle directory, const std::string& leaf) {
  wrapped_.KeepOnInterrupt(directory, leaf);
}
// No count is kept here, so an override that stops only one of this pair leaves the wrapped
// platform's holds and resumes unmatched.
void PlatformWrapper::HoldInterrupts() { wrapped_.HoldInterrupts(); }
void PlatformWrapper::ResumeInterrupts() { wrapped_.ResumeInterrupts(); }
void PlatformWrapper::Sleep(unsigned milliseconds) { wrapped_.Sleep(milliseconds); }
LocalTime PlatformWrapper::LocalTimeNow() { return wrapped_.LocalTimeNow(); }
int PlatformWrapper::DecodeCodePage(const CodePage& codePage, CodePageCharacters& characters) {
  return wrapped_.DecodeCodePage(codePage, characters);
}
std::uint64_t PlatformWrapper::ProcessId() const { return wrapped_.ProcessId(); }

}  // namespace kestrune
