// An open file of the benchmark tools that is closed when it goes out of scope, also when a
// step throws.
#pragma once

#include "platform/platform.h"

namespace kestrune::bench {

class OpenFile {
 public:
  OpenFile(Platform& platform, FileHandle file) : platform_(platform), file_(file) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { platform_.Close(file_); }
  FileHandle handle() const { return file_; }

 private:
  Platform& platform_;
  FileHandle file_;
};

}  // namespace kestrune::bench
