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

  int OpenForReading(const std::string& name, FileHandle& file) override;
  int OpenRegularForReading(const std::string& name, FileHandle& file) override;
  int OpenForUpdate(const std::string& name, FileHandle& file) override;
  int CreateOrReplace(const std::string& name, FileHandle& file) override;
  int CreateExclusive(const std::string& name, FileHandle& file) override;
  // Captured into standardOutput, never written to the process's own standard output.
  int OpenStandardOutput(FileHandle& file) override;
  int CreateTemporaryBeside(const std::string& beside, FileHandle& file,
                            std::string& name) override;
  int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
             std::size_t& got) override;
  int Write(FileHandle file, const char* data, std::size_t size) override;
  int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) override;
  int SizeOf(FileHandle file, std::uint64_t& size) override;
  int Sync(FileHandle file) override;
  void StartWriteBack(FileHandle file) override;  // counted apart from the file operations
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
  void RemoveOnInterrupt(const std::string& name) override;
  void KeepOnInterrupt(const std::string& name) override;
  void HoldInterrupts() override;
  void ResumeInterrupts() override;
  void WriteConsoleLine(std::string_view line) override;
  void WriteErrorLine(std::string_view line) override;
  void Sleep(unsigned milliseconds) override;
  LocalTime LocalTimeNow() override;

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

  // Fault injection: file operation number failAt (from 1) fails with failError without
  // reaching the files' platform. 0 fails nothing. fileOperations counts every file
  // operation tried; failedOperation names the one that failed.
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
  // handling alone): the names an interrupt would remove now, how deeply interrupts are
  // held, and every registration in order ("+name" for RemoveOnInterrupt, "-name" for
  // KeepOnInterrupt, each followed by " held" when interrupts were held at the time).
  std::set<std::string> removedOnInterrupt;
  int interruptsHeld = 0;
  std::vector<std::string> interruptLog;

 private:
  // Counts one file operation; true when it is the one to fail.
  bool Fails(const char* operation);
};

}  // namespace kestrune::testing
