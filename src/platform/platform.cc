// The parts of the platform interface that every implementation shares: the entry points
// that hand out File and Directory objects, and the names of files beside a walked one.

#include "platform/platform.h"

#include <algorithm>

namespace kestrune {

std::string FilePlace::NameOf(std::string_view leafBeside) const {
  // `reached` ends in the leaf; what stands before it names the directory (with its
  // separator, "" for the current one).
  std::string name = reached.substr(0, reached.size() - std::min(reached.size(), leaf.size()));
  name += leafBeside;
  return name;
}

int WalkTo(Platform& platform, const std::string& name, LastLink lastLink, FilePlace& place) {
  FileHandle directory = 0;
  WalkTrail trail;
  const int error = platform.Walk(name, lastLink, directory, trail);
  place.directory = error == 0 ? Directory(platform, directory) : Directory();
  place.leaf = std::move(trail.leaf);
  place.reached = std::move(trail.reached);
  place.foreignLink = std::move(trail.foreignLink);
  place.foreignOwner = std::move(trail.foreignOwner);
  return error;
}

int OpenToRead(Platform& platform, const std::string& name, File& file) {
  FileHandle opened = 0;
  const int error = platform.OpenRegularForReading(name, opened);
  if (error == 0) file = File(platform, opened);
  return error;
}

int OpenStandardOutputFile(Platform& platform, File& file) {
  FileHandle opened = 0;
  const int error = platform.OpenStandardOutput(opened);
  if (error == 0) file = File(platform, opened);
  return error;
}

}  // namespace kestrune
