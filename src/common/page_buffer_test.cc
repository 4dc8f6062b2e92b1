// The reader's buffers: one of a page or more begins at a page boundary, a smaller one where
// any object may begin; each holds its size and can be moved.

#include "common/page_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kestrune {
namespace {

TEST(PageBufferTest, BeginsAtAPageBoundaryFromAPageOn) {
  const struct {
    std::size_t size;
    std::size_t alignment;
  } cases[] = {
      {256 * 1024, PageBuffer::kAlignment},
      {PageBuffer::kAlignment, PageBuffer::kAlignment},
      {PageBuffer::kAlignment - 1, alignof(std::max_align_t)},
      {7, alignof(std::max_align_t)},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 8; ++i) {  // several, so that one aligned by luck proves nothing
      PageBuffer buffer(c.size);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % c.alignment, 0u) << c.size;
      EXPECT_EQ(buffer.size(), c.size);
      buffer.data()[c.size - 1] = 'x';
      const PageBuffer moved = std::move(buffer);
      EXPECT_EQ(moved.data()[c.size - 1], 'x');
    }
  }
}

}  // namespace
}  // namespace kestrune
