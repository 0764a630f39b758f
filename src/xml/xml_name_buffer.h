// Names kept while their tag is open. Private to the XML reader.
//
// Appending a name of up to 16 bytes is one 16-byte copy: the reader guarantees 16 readable
// bytes at the source (it says where its input ends), and the buffer keeps 16 spare bytes
// after its content, so 16 bytes may also be read from wherever a name in it starts.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace ostrevo::xml {

class NameBuffer {
 public:
  NameBuffer() { reserve(240); }

  std::size_t size() const { return size_; }
  std::string_view view(std::size_t from, std::size_t len) const {
    return std::string_view(data_.get() + from, len);
  }
  std::string_view from(std::size_t at) const { return view(at, size_ - at); }
  const char* at(std::size_t offset) const { return data_.get() + offset; }
  void truncate(std::size_t size) { size_ = size; }

  // Appends [b, e); the bytes up to readable may be read.
  void append(const char* b, const char* e, const char* readable) {
    const std::size_t n = static_cast<std::size_t>(e - b);
    if (n <= 16 && readable - b >= 16 && capacity_ - size_ >= 32) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(data_.get() + size_),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    } else {
      if (capacity_ - size_ < n + 16) reserve(2 * (size_ + n + 32));
      if (n != 0) std::memcpy(data_.get() + size_, b, n);
    }
    size_ += n;
  }

 private:
  void reserve(std::size_t capacity) {
    auto bigger = std::make_unique<char[]>(capacity);  // zeroed: spare bytes may be read
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ostrevo::xml
