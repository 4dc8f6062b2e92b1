// A platform for tests over the files of another platform (the system's real files, or a
// MemoryPlatform), with the console's two streams captured, sleeps recorded instead of
// slept, a clock that shows a fixed moment, and an optional failure of the N-th file
// operation with a chosen error number.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixed_clock.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/platform_wrapper.h"

namespace kestrune::testing {

// The console's streams are captured too; `console` writes to them as a run's console in its
// default mode does.
class TestPlatform : public PlatformWrapper, public ConsoleStreams {
 public:
  // `files` keeps the files; the system's platform when none is given.
  explicit TestPlatform(Platform& files = SystemPlatform()) : PlatformWrapper(files) {}

  int OpenRegularForReading(const std::string& name, FileHandle& file) override;
  // Captured into standardOutput, never written to the process's own standard output.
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
  // The captured standard output is no file: it cannot be told (EBADF).
  int StatusOf(FileHandle file, FileStatus& status) override;
  int Sync(FileHandle file) override;
  void StartWriteBack(FileHandle file) override;  // counted apart from the file operations
  int GiveAccess(FileHandle file, const FileAccess& access) override;
  int Close(FileHandle handle) override;
  void RemoveOnInterrupt(FileHandle directory, const std::string& leaf) override;
  void KeepOnInterrupt(FileHandle directory, const std::string& leaf) override;
  void HoldInterrupts() override;
  void ResumeInterrupts() override;
  void WriteConsoleLine(std::string_view line) override;
  void WriteErrorLine(std::string_view line) override;
  void Sleep(unsigned milliseconds) override;
  LocalTime LocalTimeNow() override;
  // The system's own tables, whatever platform keeps the files: runs convert as the system does.
  int DecodeCodePage(const CodePage& codePage, CodePageCharacters& characters) override;
  // processId, whatever the process is.
  std::uint64_t ProcessId() const override;

  // A console over the captured streams, for the steps that report.
  Console console{*this, ConsoleMode{}};

  // What the run showed.
  std::vector<std::string> consoleLines;
  std::vector<std::string> errorLines;
  // The bytes written through OpenStandardOutput, and whether that handle is still open.
  std::string standardOutput;
  bool standardOutputOpen = false;
  std::vector<unsigned> sleeps;
  // Called after each recorded sleep, for instance to remove a busy flag.
  std::function<void()> onSleep;
  // What the clock shows; every reading is counted.
  LocalTime now = kTestMoment;
  int clockReadings = 0;
  std::uint64_t processId = 4711;

  // Fault injection: file operation number failAt (from 1) fails with failError without
  // reaching the files' platform. 0 fails nothing. fileOperations counts every file
  // operation tried; failedOperation names the one that failed ("open for update", "walk",
  // "close directory", ...).
  long failAt = 0;
  int failError = 0;
  // A power cut: cutPower is called when file operation number cutPowerAt (from 1) is tried,
  // before it reaches the files' platform (a MemoryPlatform's CutPower, typically).
  long cutPowerAt = 0;
  std::function<void()> cutPower;
  // Every open for update fails with EACCES, as for a file that the process may read but not
  // write, in a directory it may write: marking then takes the full rewrite, also on the
  // real file system when the tests run as root.
  bool updateRefused = false;
  long fileOperations = 0;
  // Write-back hints passed on to the files' platform; they are no file operations and never
  // fail.
  long writeBackHints = 0;
  std::string failedOperation;

  // The interrupt bookkeeping, only recorded (a test process leaves the system's interrupt
  // handling alone): the names an interrupt would remove now (each name in its directory),
  // how deeply interrupts are held, and every registration in order ("+name" for
  // RemoveOnInterrupt, "-name" for KeepOnInterrupt, each followed by " held" when interrupts
  // were held at the time).
  std::set<std::string> removedOnInterrupt;
  int interruptsHeld = 0;
  std::vector<std::string> interruptLog;

 protected:
  // The name of an open mode's operation, as failedOperation gives it.
  static const char* OperationOf(OpenMode mode);
  // True when `handle` is a directory that a walk opened and that is still open.
  bool IsDirectory(FileHandle handle) const { return directories_.count(handle) != 0; }

 private:
  // Counts one file operation; true when it is the one to fail.
  bool Fails(const char* operation);
  std::set<FileHandle> directories_;
};

}  // namespace kestrune::testing
