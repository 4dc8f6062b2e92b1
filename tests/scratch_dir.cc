// Scratch directories and whole-file helpers for tests.

#include "scratch_dir.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kestrune::testing {

// The old current directory is captured before anything changes, so the destructor can go back to
// it.
ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
  static std::atomic<int> counter{0};
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // create_directory returns false for a name that already exists, which brings another round with
  // a new name; a real error throws instead.
  do {
    path_ = base / ("kestrune-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
  } while (!std::filesystem::create_directory(path_));
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // With an error code these calls report failures without throwing, and a failed step does not
  // stop the next.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& name, const std::string& content) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file << content;
  // Closing flushes the buffered bytes, so the check below also catches a write that fails late.
  file.close();
  if (!file) throw std::runtime_error("the test could not write its file " + name);
}

std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

}  // namespace kestrune::testing
