// Files as the benchmark tools handle them: an open file that is closed when it goes out of
// scope, also when a step throws, and a file read block by block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/page_buffer.h"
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

// Calls `block` with every block of the file `name`, read into `buffer` (its size is the
// block's, and it begins at a page boundary, as the run's reader's does), in order.
template <typename Block>
void ForEachBlock(Platform& platform, const std::string& name, PageBuffer& buffer, Block block) {
  FileHandle handle = 0;
  CheckIo(platform.OpenForReading(name, handle), "opening", name);
  OpenFile file(platform, handle);
  for (std::uint64_t offset = 0;;) {
    std::size_t got = 0;
    CheckIo(platform.ReadAt(file.handle(), offset, buffer.data(), buffer.size(), got), "reading",
            name);
    if (got == 0) return;
    block(std::string_view(buffer.data(), got));
    offset += got;
  }
}

}  // namespace kestrune::bench
