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

  PageBuffer() = default;  // empty
  // `size` bytes, left as they are: nothing is written into them.
  explicit PageBuffer(std::size_t size)
      : data_(static_cast<char*>(::operator new[](size, std::align_val_t{kAlignment}))),
        size_(size) {}
  PageBuffer(PageBuffer&&) = default;
  PageBuffer& operator=(PageBuffer&&) = default;

  char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Release {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };
  std::unique_ptr<char[], Release> data_;
  std::size_t size_ = 0;
};

}  // namespace kestrune
