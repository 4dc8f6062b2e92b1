// The run's view of the platform: operations passed through, the progress log filtered and
// routed.

#include "run/run_console.h"

namespace kestrune {

// Platform calls made on a RunConsole go to `system_` with the same arguments, and the result
// comes back untouched, so handles, error numbers and interrupt registrations are the system's
// own. Only log lines meet a decision: WriteConsoleLine applies the prefix test below in a quiet
// run, then Show picks the stream. WriteFatalLine enters at Show, past the filter, and
// WriteErrorLine passes by both. The prefixes include the blank after the sign, so "? Unknown" is
// kept while "?Unknown" and an empty line are not.
bool IsWarningOrFatalLine(std::string_view line) {
  // The configuration reader's "? Unknown keyword on string N" begins without the blank.
  return line.starts_with(" ? ") || line.starts_with(" ! ") || line.starts_with("? ");
}

void RunConsole::WriteConsoleLine(std::string_view line) {
  // Filtering comes before routing, so with both switches on a dropped line reaches neither
  // stream.
  if (mode_.quiet && !IsWarningOrFatalLine(line)) return;
  Show(line);
}

// Skips the prefix test because a line such as "Exiting with errorlevel 2" starts with none of the
// prefixes and would vanish in a quiet run.
void RunConsole::WriteFatalLine(std::string_view line) { Show(line); }

void RunConsole::Show(std::string_view line) {
  if (mode_.toStandardError) {
    system_.WriteErrorLine(line);
  } else {
    // The call must name `system_`: the console's own WriteConsoleLine would come back to Show
    // without end.
    system_.WriteConsoleLine(line);
  }
}

void RunConsole::WriteErrorLine(std::string_view line) { system_.WriteErrorLine(line); }

int RunConsole::OpenForReading(const std::string& name, FileHandle& file) {
  return system_.OpenForReading(name, file);
}
// The signature equals that of OpenForReading, so a mix-up of the two would compile and lose the
// system's separate handling of regular files.
int RunConsole::OpenRegularForReading(const std::string& name, FileHandle& file) {
  return system_.OpenRegularForReading(name, file);
}
int RunConsole::OpenForUpdate(const std::string& name, FileHandle& file) {
  return system_.OpenForUpdate(name, file);
}
int RunConsole::CreateOrReplace(const std::string& name, FileHandle& file) {
  return system_.CreateOrReplace(name, file);
}
int RunConsole::CreateExclusive(const std::string& name, FileHandle& file) {
  return system_.CreateExclusive(name, file);
}
int RunConsole::OpenStandardOutput(FileHandle& file) { return system_.OpenStandardOutput(file); }
int RunConsole::CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                                      std::string& name) {
  return system_.CreateTemporaryBeside(beside, file, name);
}
// A short read shows in `got`, not in the returned number: 8 bytes asked at offset 1 of a 3-byte
// file give 0 with `got` at 2.
int RunConsole::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                       std::size_t& got) {
  return system_.ReadAt(file, offset, buffer, size, got);
}
int RunConsole::Write(FileHandle file, const char* data, std::size_t size) {
  return system_.Write(file, data, size);
}
int RunConsole::WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) {
  return system_.WriteAt(file, offset, data, size);
}
int RunConsole::SizeOf(FileHandle file, std::uint64_t& size) { return system_.SizeOf(file, size); }
int RunConsole::Sync(FileHandle file) { return system_.Sync(file); }
void RunConsole::StartWriteBack(FileHandle file) { system_.StartWriteBack(file); }
int RunConsole::Close(FileHandle file) { return system_.Close(file); }
int RunConsole::Delete(const std::string& name) { return system_.Delete(name); }
int RunConsole::Replace(const std::string& from, const std::string& to) {
  return system_.Replace(from, to);
}
// Both handles have the same type, so the compiler would not notice if the source and the receiver
// were swapped.
int RunConsole::CopyOwnerAndPermissions(FileHandle from, FileHandle to) {
  return system_.CopyOwnerAndPermissions(from, to);
}
int RunConsole::GiveAccessOf(FileHandle file, const std::string& replaced) {
  return system_.GiveAccessOf(file, replaced);
}
int RunConsole::SyncDirectoryOf(const std::string& name) { return system_.SyncDirectoryOf(name); }
int RunConsole::ResolveLinks(const std::string& name, std::string& target) {
  return system_.ResolveLinks(name, target);
}
int RunConsole::FollowLinks(const std::string& name, LinkTrail& trail) {
  return system_.FollowLinks(name, trail);
}
int RunConsole::IdentifyFile(FileHandle file, FileIdentity& identity) {
  return system_.IdentifyFile(file, identity);
}
int RunConsole::MayCreateFileNamed(const std::string& name) {
  return system_.MayCreateFileNamed(name);
}
int RunConsole::IdentifyName(const std::string& name, FileIdentity& identity) {
  return system_.IdentifyName(name, identity);
}
int RunConsole::ReadStamp(const std::string& name, FileStamp& stamp) {
  return system_.ReadStamp(name, stamp);
}
// An error number has meaning only to the system that returned it, so these questions and
// ErrorText must go to that same system.
bool RunConsole::IsAlreadyExists(int error) const { return system_.IsAlreadyExists(error); }
bool RunConsole::IsNotFound(int error) const { return system_.IsNotFound(error); }
std::string RunConsole::ErrorText(int error) const { return system_.ErrorText(error); }
void RunConsole::RemoveOnInterrupt(const std::string& name) { system_.RemoveOnInterrupt(name); }
void RunConsole::KeepOnInterrupt(const std::string& name) { system_.KeepOnInterrupt(name); }
// Holding and resuming must reach the same object, or the system's count of holds would not return
// to zero.
void RunConsole::HoldInterrupts() { system_.HoldInterrupts(); }
void RunConsole::ResumeInterrupts() { system_.ResumeInterrupts(); }
std::string RunConsole::ComparableName(const std::string& name) const {
  return system_.ComparableName(name);
}
void RunConsole::Sleep(unsigned milliseconds) { system_.Sleep(milliseconds); }
LocalTime RunConsole::LocalTimeNow() { return system_.LocalTimeNow(); }
std::string_view RunConsole::VersionSuffix() const { return system_.VersionSuffix(); }

}  // namespace kestrune
