// An in-memory platform: files live in a map, so that tests and fuzz targets feed their
// input through the program's own readers and writers without touching the disk.
#pragma once

#include <map>
#include <string>

#include "platform/platform.h"

namespace kestrune::testing {

class MemoryPlatform : public Platform {
 public:
  int OpenForReading(const std::string& name, FileHandle& file) override;
  int CreateOrReplace(const std::string& name, FileHandle& file) override;
  int CreateExclusive(const std::string& name, FileHandle& file) override;
  int OpenStandardOutput(FileHandle& file) override;
  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override;
  int Write(FileHandle file, const char* data, std::size_t size) override;
  int Sync(FileHandle file) override;
  int Close(FileHandle file) override;
  int Delete(const std::string& name) override;
  int Replace(const std::string& from, const std::string& to) override;
  int CopyPermissions(const std::string& from, const std::string& to) override;
  int SyncDirectoryOf(const std::string& name) override;
  int IdentifyFile(FileHandle file, FileIdentity& identity) override;
  int IdentifyName(const std::string& name, FileIdentity& identity) override;
  bool IsAlreadyExists(int error) const override;
  bool IsCrossDevice(int error) const override;
  std::string ErrorText(int error) const override;
  void WriteConsoleLine(std::string_view line) override;
  void WriteErrorLine(std::string_view line) override;
  void Sleep(unsigned milliseconds) override;
  std::string_view VersionSuffix() const override;

  // The files by name, and how many console and error lines were written (the lines
  // themselves are dropped; a TestPlatform over this one captures them). Each name is a file
  // of its own: there are no links.
  std::map<std::string, std::string> files;
  // What was written through OpenStandardOutput.
  std::string standardOutput;
  std::size_t consoleLines = 0;
  std::size_t errorLines = 0;

 private:
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
    bool standardOutput = false;
  };
  int Open(const std::string& name, FileHandle& file);
  std::map<FileHandle, OpenFile> open_;
  FileHandle nextHandle_ = 1;
};

}  // namespace kestrune::testing
