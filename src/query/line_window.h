// The first characters of a line as bit masks, for the quick reading of Announce lines: where
// the blanks are, and whether a control character is among them, told thirty-two, sixteen or
// eight characters at a time instead of one by one.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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
  const auto load = [window](int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * i));
  };
  const __m128i c0 = load(0), c1 = load(1), c2 = load(2), c3 = load(3);
  const auto blanksOf = [&blank](__m128i chars, int i) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, blank)))}
           << (16 * i);
  };
  const std::uint64_t blanks =
      blanksOf(c0, 0) | blanksOf(c1, 1) | blanksOf(c2, 2) | blanksOf(c3, 3);
  // The smallest character of each column of the four; one below 32 is there where the
  // smaller of it and 31, unsigned, is itself.
  const __m128i least = _mm_min_epu8(_mm_min_epu8(c0, c1), _mm_min_epu8(c2, c3));
  const __m128i below32 = _mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(31)), least);
  return {blanks, _mm_movemask_epi8(below32) != 0};
}
#else
inline WindowBits ScanLineWindow(const char* window) { return ScanLineWindowByWords(window); }
#endif

// The wide scan, 32 characters at a time, on a processor with AVX2, BMI and BMI2, which the
// code compiled with KESTRUNE_WIDE_TARGET uses for its bit masks too; such code runs only
// where HasWideWindowScan() says that this processor has them. Elsewhere it is the scan
// above. Kept in the header, so that the reader's wide loop has it inline.
bool HasWideWindowScan();
#if defined(__GNUC__) && defined(__x86_64__)
#define KESTRUNE_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2")))
KESTRUNE_WIDE_TARGET inline WindowBits ScanLineWindowWide(const char* window) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32));
  const __m256i blank = _mm256_set1_epi8(' ');
  const auto lowBlanks =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, blank)));
  const auto highBlanks =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, blank)));
  // One character below 32 among the 64: 32 less the smaller of each column, saturated at 0,
  // is not 0 there.
  const __m256i below32 = _mm256_subs_epu8(_mm256_set1_epi8(32), _mm256_min_epu8(low, high));
  return {std::uint64_t{lowBlanks} | std::uint64_t{highBlanks} << 32,
          _mm256_testz_si256(below32, below32) == 0};
}
#else
#define KESTRUNE_WIDE_TARGET
inline WindowBits ScanLineWindowWide(const char* window) { return ScanLineWindow(window); }
#endif

// A way of scanning a window: ScanLineWindow, ScanLineWindowWide or ScanLineWindowByWords.
using WindowScan = WindowBits (*)(const char*);

}  // namespace kestrune
