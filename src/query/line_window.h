// The first characters of a line as bit masks, for the quick reading of Announce lines: where
// the blanks are, and whether a control character is among them, told sixteen or eight
// characters at a time instead of one by one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrune {

// The characters that one scan looks at.
inline constexpr std::size_t kLineWindow = 64;

struct WindowBits {
  std::uint64_t blanks = 0;  // bit i set where character i is a blank
  bool control = false;      // a character below 32 (a tab, a carriage return) is there
};

// Scans the kLineWindow characters at `window`: with the processor's vector instructions
// where the build has them, else as ScanLineWindowByWords does.
WindowBits ScanLineWindow(const char* window);

// The same scan in 64-bit words, on any processor.
WindowBits ScanLineWindowByWords(const char* window);

}  // namespace kestrune
