// Test helpers: a fresh current directory for each test, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>

namespace kestrune::testing {

// Makes a new empty directory, changes into it, and on destruction changes back and removes it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Writes `content` to `name` byte for byte, replacing the file; throws std::runtime_error,
// which fails the test, when the file cannot be written.
void WriteFile(const std::string& name, const std::string& content);
// The whole content of `name`; empty when it cannot be read.
std::string ReadFile(const std::string& name);
bool FileExists(const std::string& name);

}  // namespace kestrune::testing
