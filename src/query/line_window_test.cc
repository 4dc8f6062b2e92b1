// The scan of a line's first characters: both ways of it find every blank and every control
// character, and nothing else.

#include "query/line_window.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kestrune {
namespace {

// The scan one character at a time, as the masks are meant.
WindowBits ScanOneByOne(const std::string& window) {
  WindowBits bits;
  for (std::size_t i = 0; i < kLineWindow; ++i) {
    const auto c = static_cast<unsigned char>(window[i]);
    if (c == ' ') bits.blanks |= std::uint64_t{1} << i;
    if (c < 32) bits.control = true;
  }
  return bits;
}

TEST(LineWindowTest, BothScansFindEveryBlankAndControlCharacter) {
  std::mt19937 random(3);
  // Mostly characters next to the ones that matter, so that a carry or borrow between bytes
  // would show; no control character but the one put in on purpose.
  const std::string near =
      "  !\x7f\x80\xa0\xff"
      "aZ0\"";
  for (int i = 0; i < 20000; ++i) {
    std::string window(kLineWindow, 'a');
    for (char& c : window) {
      c = random() % 3 == 0 ? static_cast<char>(32 + random() % 224) : near[random() % near.size()];
    }
    if (i % 2 == 0) window[random() % kLineWindow] = static_cast<char>(random() % 32);
    const WindowBits expected = ScanOneByOne(window);
    for (const WindowBits bits :
         {ScanLineWindow(window.data()), ScanLineWindowByWords(window.data())}) {
      ASSERT_EQ(bits.blanks, expected.blanks) << i;
      ASSERT_EQ(bits.control, expected.control) << i;
    }
  }
}

}  // namespace
}  // namespace kestrune
