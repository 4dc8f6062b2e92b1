// A buffer for reading files that begins at a page boundary. Where a read's buffer starts
// matters: on the benchmark's machine, cached reads into a buffer 16 bytes past a page
// boundary took three times as long as into one at the boundary, and where the heap puts a
// buffer is luck.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace kestrune {

class PageBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  PageBuffer() : data_(nullptr, Release{std::align_val_t{kAlignment}}) {}  // empty
  // `size` bytes, left as they are: nothing is written into them. A buffer smaller than a
  // page (the fuzz build's blocks of a few bytes) is aligned as any allocation: it gains
  // nothing from a page boundary, and the address sanitizer takes long over such a start.
  explicit PageBuffer(std::size_t size)
      : data_(Allocate(size), Release{AlignmentFor(size)}), size_(size) {}
  PageBuffer(PageBuffer&&) = default;
  PageBuffer& operator=(PageBuffer&&) = default;

  char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  static std::align_val_t AlignmentFor(std::size_t size) {
    return std::align_val_t{size < kAlignment ? alignof(std::max_align_t) : kAlignment};
  }
  static char* Allocate(std::size_t size) {
    return static_cast<char*>(::operator new[](size, AlignmentFor(size)));
  }
  struct Release {
    std::align_val_t alignment;
    void operator()(char* p) const { ::operator delete[](p, alignment); }
  };
  std::unique_ptr<char[], Release> data_;
  std::size_t size_ = 0;
};

}  // namespace kestrune
