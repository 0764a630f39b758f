// Names kept while their tag is open. Private to the XML reader.
//
// Appending a name of up to 16 bytes is one 16-byte copy: the reader guarantees 16 readable
// bytes at the source (it says where its input ends), and a buffer keeps 16 spare bytes after
// its content, so 16 bytes may also be read from wherever a name in it starts (the spare bytes
// hold whatever was there; readers mask them off).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "xml/internal/name_memory.h"
#include "xml/internal/xml_simd.h"

namespace ostrevo::xml::internal {

class NameBuffer {
 public:
  NameBuffer() { reserve(240); }
  // One that takes no memory until something is put in it.
  explicit NameBuffer(std::size_t capacity) {
    if (capacity != 0) reserve(capacity);
  }
  ~NameBuffer() { name_memory::release(data_, capacity_); }
  NameBuffer(const NameBuffer&) = delete;
  NameBuffer& operator=(const NameBuffer&) = delete;

  std::size_t size() const { return size_; }
  std::string_view view(std::size_t from, std::size_t len) const {
    return std::string_view(data_ + from, len);
  }
  const char* at(std::size_t offset) const { return data_ + offset; }
  char* at(std::size_t offset) { return data_ + offset; }
  void truncate(std::size_t size) { size_ = size; }

  // Appends [b, e); the bytes up to readable may be read.
  void append(const char* b, const char* e, const char* readable) {
    const std::size_t n = static_cast<std::size_t>(e - b);
    if (n <= 16 && readable - b >= 16 && capacity_ - size_ >= 32) {
      simd::copy16(data_ + size_, b);
    } else {
      if (capacity_ - size_ < n + 16) reserve(2 * (size_ + n + 32));
      if (n != 0) std::memcpy(data_ + size_, b, n);
    }
    size_ += n;
  }
  // Appends the n bytes at `from` (n at most 14, 16 readable there), then `first` and `second`.
  void appendWith2(const char* from, std::size_t n, char first, char second) {
    if (capacity_ - size_ < 32) reserve(2 * (size_ + 32));
    simd::copy16With2(data_ + size_, from, n, first, second);
    size_ += n + 2;
  }
  // Appends the n bytes at `from`, where the bytes up to the next multiple of 16 may be read,
  // 16 at a time.
  void appendBlocks(const char* from, std::size_t n) {
    if (capacity_ - size_ < n + 32) reserve(2 * (size_ + n + 32));
    for (std::size_t at = 0; at < n; at += 16) simd::copy16(data_ + size_ + at, from + at);
    size_ += n;
  }
  void push(char c) {
    if (capacity_ - size_ < 17) reserve(2 * (size_ + 32));
    data_[size_++] = c;
  }

 private:
  // A large buffer grows without its bytes being copied (name_memory.h), so a deep document's
  // names are never held twice while they grow. realloc did that only while the allocator
  // mapped large blocks apart: once one was given back, glibc's raised its threshold for that
  // and grew the next on the heap, by copying, and kept the old copies (a search of a document
  // of 10 million "<a>", then one of "<a>" to the 32 MiB limit, peaked at 65.6 MiB).
  void reserve(std::size_t capacity) {
    std::size_t grown = 0;
    char* bigger = name_memory::grow(data_, capacity_, capacity, &grown);
    if (bigger == nullptr) throw std::bad_alloc();
    data_ = bigger;
    capacity_ = grown;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The attributes of the start tag being read, for the check that no two have the same name. The
// tag lies whole in memory while it is read, so a name is kept as where it stands: the first 32
// by place and length, in the reader itself (a tag has a handful), the rest by where they start
// in the tag, four bytes each, read there to their first byte that no name holds. An attribute
// takes at least five bytes of the tag (` a=""`), so a tag of 32 MiB of them costs at most
// 26 MiB more. (Pointers and lengths cost 16 bytes an attribute.)
class AttributeNames {
 public:
  // The tag's attributes start coming; their names lie after tag.
  void clear(const char* tag) {
    tag_ = tag;
    count_ = 0;
  }
  // The next attribute's name. False, with nothing kept, for a name 4 GiB or more after the tag's
  // start among more than kFirst.
  bool add(const char* name, std::size_t len) {
    if (count_ < kFirst) {
      first_[count_++] = {name, len};
      return true;
    }
    if (count_ == kFirst) {
      starts_.truncate(0);
      for (const Name& n : first_) {
        if (!addStart(n.at)) return false;
      }
    }
    if (!addStart(name)) return false;
    ++count_;
    return true;
  }
  std::size_t count() const { return count_; }
  // Whether two of the names are the same.
  bool hasDuplicate() {
    if (count_ > kFirst) return hasDuplicateStart();
    for (std::size_t i = 1; i < count_; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (first_[i].len == first_[j].len &&
            std::memcmp(first_[i].at, first_[j].at, first_[i].len) == 0) {
          return true;
        }
      }
    }
    return false;
  }

 private:
  static constexpr std::size_t kFirst = 32;
  // Past kFirst: the names sorted by where they stand (xml_reader.cpp).
  bool hasDuplicateStart();
  struct Name {
    const char* at;
    std::size_t len;
  };
  bool addStart(const char* name) {
    const auto at = static_cast<std::size_t>(name - tag_);
    if (at > UINT32_MAX) return false;
    const auto start = static_cast<std::uint32_t>(at);
    const char* bytes = reinterpret_cast<const char*>(&start);
    starts_.append(bytes, bytes + sizeof start, bytes + sizeof start);
    return true;
  }

  const char* tag_ = nullptr;
  std::size_t count_ = 0;
  Name first_[kFirst];
  NameBuffer starts_{0};  // past kFirst: a std::uint32_t for each, where it starts from tag_
};

// Where the local part of the qualified name at name starts: after its first ':', or at 0.
// sixteenReadable: 16 bytes may be read at name, so a short name is looked at in one step.
inline std::size_t localPartStart(const char* name, std::size_t len, bool sixteenReadable) {
  const std::size_t colon = len < 16 && sixteenReadable
                                ? simd::firstColon16(name, len)
                                : static_cast<std::size_t>(std::find(name, name + len, ':') - name);
  return colon < len ? colon + 1 : 0;
}

// The qualified names of the open elements, innermost last, in one buffer: each name followed
// by where its local part starts and then by its length, both written so that they read
// backwards: seven bits a byte, the lowest last, and the high bit set on each byte that has
// another before it. An element costs its name and two bytes (more for names of 128 bytes or
// longer), and closing one finds its parent's name and local part with no search, so memory
// stays below the size of the document however deep it nests.
class OpenNames {
 public:
  // The longest name open(name, len) takes.
  static constexpr std::size_t kShortName = 14;

  bool empty() const { return depth_ == 0; }

  // The name of the element being opened, appended as it is read, perhaps over several pieces.
  void beginName() { pending_ = buf_.size(); }
  std::size_t pendingSize() const { return buf_.size() - pending_; }
  void appendName(const char* b, const char* e, const char* readable) {
    buf_.append(b, e, readable);
  }
  // A name of at most kShortName bytes read whole from the input, with 16 readable bytes at
  // it: opened in one 16-byte store, name, local part and length together, so that reading it
  // back soon after (as an end tag does) waits for no second store.
  void open(const char* name, std::size_t len) {
    open(name, len, localPartStart(name, len, /*sixteenReadable=*/true));
  }
  // The same, where its local part starts known.
  void open(const char* name, std::size_t len, std::size_t local) {
    top_ = buf_.size();
    topLen_ = len;
    local_ = local;
    buf_.appendWith2(name, len, static_cast<char>(local_), static_cast<char>(len));
    ++depth_;
  }
  // The name is whole: it is the innermost open element's from now on.
  void open() {
    top_ = pending_;
    topLen_ = buf_.size() - pending_;
    local_ = localPartStart(buf_.at(top_), topLen_, /*sixteenReadable=*/false);
    pushBackwards(local_);
    pushBackwards(topLen_);
    ++depth_;
  }
  void close() {
    buf_.truncate(top_);
    if (--depth_ == 0) return;
    std::size_t at = top_;
    topLen_ = readBackwards(&at);
    local_ = readBackwards(&at);
    top_ = at - topLen_;
  }

  // The innermost open element's qualified name; 16 bytes may be read from its start.
  std::string_view name() const { return buf_.view(top_, topLen_); }
  // Its name without the prefix: the part after the first ':'.
  std::string_view localName() const { return buf_.view(top_ + local_, topLen_ - local_); }
  // Where that starts in its name.
  std::size_t localStart() const { return local_; }

  // If more than n elements are open and the records of the innermost n (what open() added
  // for them) are the closedLen bytes at `closed`: closes them, opens `count` others whose
  // records are the openedLen bytes at `opened`, the last of them with a name of lastLen bytes
  // starting at lastAt there, its local part at lastLocal, and returns true. Otherwise does
  // nothing and returns false. Records read backwards from the end, so equal bytes at the end
  // are the same names. At `closed` 16 bytes may be read, and at `opened` up to the next
  // multiple of 16 past openedLen.
  bool replaceInnermost(std::size_t n, const char* closed, std::size_t closedLen, std::size_t count,
                        const char* opened, std::size_t openedLen, std::size_t lastAt,
                        std::size_t lastLen, std::size_t lastLocal) {
    if (depth_ <= n) return false;
    if (n > 0) {
      if (buf_.size() < closedLen) return false;
      const std::size_t from = buf_.size() - closedLen;
      const bool same = closedLen <= 16
                            ? simd::firstDifference16(buf_.at(from), closed, closedLen) == closedLen
                            : simd::sameBytes(buf_.at(from), closed, closedLen);
      if (!same) return false;
      buf_.truncate(from);
      depth_ -= n;
    }
    if (count > 0) {
      top_ = buf_.size() + lastAt;
      topLen_ = lastLen;
      local_ = lastLocal;
      buf_.appendBlocks(opened, openedLen);
      depth_ += count;
    } else if (n > 0) {
      std::size_t at = buf_.size();
      topLen_ = readBackwards(&at);
      local_ = readBackwards(&at);
      top_ = at - topLen_;
    }
    return true;
  }

 private:
  void pushBackwards(std::size_t value) {
    char bytes[10];
    int n = 0;
    do {
      bytes[n++] = static_cast<char>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    for (int i = n - 1; i >= 0; --i) {
      buf_.push(static_cast<char>(bytes[i] | (i < n - 1 ? 0x80 : 0)));
    }
  }
  // The value that ends right before *at; *at moves to its start.
  std::size_t readBackwards(std::size_t* at) const {
    unsigned char b = static_cast<unsigned char>(*buf_.at(--*at));
    std::size_t value = b;
    if ((b & 0x80) == 0) return value;  // most names: one byte
    value &= 0x7F;
    int shift = 7;
    do {
      b = static_cast<unsigned char>(*buf_.at(--*at));
      value |= static_cast<std::size_t>(b & 0x7F) << shift;
      shift += 7;
    } while ((b & 0x80) != 0);
    return value;
  }

  NameBuffer buf_;
  std::size_t pending_ = 0;
  std::size_t top_ = 0;
  std::size_t topLen_ = 0;
  std::size_t local_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace ostrevo::xml::internal
