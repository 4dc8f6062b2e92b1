// Files that a test writes through the program's TextWriter, made where the walk of the name
// leads, as a run makes the files it writes.
#pragma once

#include <string>
#include <utility>

#include "common/text_file.h"
#include "platform/platform.h"

namespace kestrune::testing {

// Makes `name` (an existing file is emptied) and hands it to `out`; returns 0 or the error
// of the walk or of the create.
inline int CreateForWriting(Platform& platform, const std::string& name, TextWriter& out) {
  FilePlace place;
  File file;
  int error = WalkTo(platform, name, LastLink::kFollow, place);
  if (error == 0) error = place.directory.Open(place.leaf, OpenMode::kCreateOrEmpty, file);
  if (error == 0) out.Adopt(std::move(file), name);
  return error;
}

}  // namespace kestrune::testing
