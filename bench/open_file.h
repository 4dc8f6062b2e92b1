// Files as the benchmark tools handle them, by name: each reached as a run reaches it, by a
// walk to its directory, and a failure stops the tool as it stops a run. Files close
// themselves when they go out of scope, also when a step throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/errors.h"
#include "common/page_buffer.h"
#include "platform/platform.h"

namespace kestrune::bench {

// The place of `name`: its directory, walked to.
inline FilePlace WalkedTo(Platform& platform, const std::string& name) {
  FilePlace place;
  CheckIo(WalkTo(platform, name, LastLink::kFollow, place), "walking to", name);
  return place;
}

// `name` opened in its directory as `mode` says.
inline File OpenIn(Platform& platform, const std::string& name, OpenMode mode) {
  const FilePlace place = WalkedTo(platform, name);
  File file;
  CheckIo(place.directory.Open(place.leaf, mode, file), "opening", name);
  return file;
}

// The identity of the file `name` reaches.
inline FileIdentity IdentityOf(Platform& platform, const std::string& name) {
  const FilePlace place = WalkedTo(platform, name);
  FileStatus status;
  CheckIo(place.directory.Status(place.leaf, status), "identifying", name);
  return status.stamp.identity;
}

// Deletes `name`, ignoring a failure.
inline void DeleteFile(Platform& platform, const std::string& name) {
  FilePlace place;
  if (WalkTo(platform, name, LastLink::kFollow, place) == 0) place.directory.Delete(place.leaf);
}

// Calls `block` with every block of the file `name`, read into `buffer` (its size is the
// block's, and it begins at a page boundary, as the run's reader's does), in order.
template <typename Block>
void ForEachBlock(Platform& platform, const std::string& name, PageBuffer& buffer, Block block) {
  File file;
  CheckIo(OpenToRead(platform, name, file), "opening", name);
  for (std::uint64_t offset = 0;;) {
    std::size_t got = 0;
    CheckIo(file.ReadAt(offset, buffer.data(), buffer.size(), got), "reading", name);
    if (got == 0) return;
    block(std::string_view(buffer.data(), got));
    offset += got;
  }
}

}  // namespace kestrune::bench
