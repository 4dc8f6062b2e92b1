// The first characters of a line as bit masks, for the quick reading of Announce lines: where
// the blanks are, and whether a control character is among them, told sixteen or eight
// characters at a time instead of one by one.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune {

// The characters that one scan looks at.
inline constexpr std::size_t kLineWindow = 64;

struct WindowBits {
  std::uint64_t blanks = 0;  // bit i set where character i is a blank
  bool control = false;      // a character below 32 (a tab, a carriage return) is there
};

// The scan in 64-bit words, on any processor.
WindowBits ScanLineWindowByWords(const char* window);

// Scans the kLineWindow characters at `window`: with the processor's vector instructions
// where the build has them, else as ScanLineWindowByWords does. Kept in the header, since
// the reader calls it for nearly every line.
#if defined(__SSE2__)
inline WindowBits ScanLineWindow(const char* window) {
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i highestControl = _mm_set1_epi8(31);
  std::uint64_t blanks = 0;
  int control = 0;
  for (std::size_t i = 0; i < kLineWindow; i += 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, blank)));
    blanks |= std::uint64_t{found} << i;
    // A character is below 32 where the smaller of it and 31, unsigned, is itself.
    control |= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chars, highestControl), chars));
  }
  return {blanks, control != 0};
}
#else
inline WindowBits ScanLineWindow(const char* window) { return ScanLineWindowByWords(window); }
#endif

}  // namespace kestrune
