// The scan of a line's first characters: every way of it (the wide one where this processor
// has it) finds every blank and every control character, and nothing else.

#include "query/line_window.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

TEST(LineWindowTest, EveryScanFindsEveryBlankAndControlCharacter) {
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
    std::vector<WindowBits> scans = {ScanLineWindow(window.data()),
                                     ScanLineWindowByWords(window.data())};
    if (HasWideWindowScan()) scans.push_back(ScanLineWindowWide(window.data()));
    for (const WindowBits bits : scans) {
      ASSERT_EQ(bits.blanks, expected.blanks) << i;
      ASSERT_EQ(bits.control, expected.control) << i;
    }
  }
}

}  // namespace
}  // namespace kestrune
