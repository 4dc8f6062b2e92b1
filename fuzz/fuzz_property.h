// Stops a fuzz target with a message when a property that the program promises does not hold.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kestrune::fuzzing {

[[noreturn]] inline void PropertyFailed(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) PropertyFailed(what);
}

}  // namespace kestrune::fuzzing
