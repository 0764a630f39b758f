// The Word path's text gatherer and the buffer it fills, apart from the reading of archives so
// that the XML benchmark can time the reader exactly as the Word path runs it. Private to
// docx/docx.cpp, the tests and the XML benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "docx/internal/text_memory.h"

namespace ostrevo::docx::internal {

// The text of one document, in memory kept from one document to the next. Room is made before
// a document for all the text its XML could hold, so that an append is a copy and an addition:
// std::string would also check its capacity its own way and write a terminating NUL each time.
// Nothing here throws: where there is no memory for more, the text stays what it was and
// takes nothing more until it is cleared.
class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer() { text_memory::release(bytes_, block_); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  void clear() {
    size_ = 0;
    capacity_ = block_;
    full_ = false;
  }

  // Room for n bytes in all, what is there kept, where there is memory for it; where there is
  // not, the text grows as it comes. Room of a megabyte or more is made of huge pages where the
  // system has them (text_memory.h): the text of a large document costs a page fault per 2 MiB
  // written.
  void reserve(std::size_t n) {
    if (n > capacity_ && !full_) grow(n);
  }

  // Appends s; false, with nothing appended, when there is no memory for it. From then on
  // nothing more is taken.
  bool append(std::string_view s) {
    if (s.size() > capacity_ - size_) [[unlikely]] {
      return growAndAppend(s);
    }
    copy(s);
    return true;
  }

  // The same for one byte.
  bool push(char c) {
    if (size_ == capacity_) [[unlikely]] {
      return growAndPush(c);
    }
    bytes_[size_++] = c;
    return true;
  }

  // Whether an append or push was refused for want of memory since the text was cleared.
  bool full() const { return full_; }

  std::size_t size() const { return size_; }
  // Drops what follows the first n bytes (n at most size()).
  void cut(std::size_t n) {
    size_ = n;
    if (full_) capacity_ = n;  // still taking nothing more
  }
  std::string_view view() const { return {bytes_, size_}; }

 private:
  // Out of line, like grow: reserved room makes them rare, and a call made in line would have
  // the element handlers save and restore registers on every call.
  [[gnu::noinline]] bool growAndPush(char c) {
    if (full_ || !grow(size_ + 1)) return fill();
    bytes_[size_++] = c;
    return true;
  }

  [[gnu::noinline]] bool growAndAppend(std::string_view s) {
    if (full_ || !grow(size_ + s.size())) return fill();
    copy(s);
    return true;
  }

  // Takes nothing more: every append and push comes to growAndAppend or growAndPush, which
  // refuse it.
  bool fill() {
    full_ = true;
    capacity_ = size_;
    return false;
  }

  // The size is counted before the copy, which can then be the last call.
  void copy(std::string_view s) {
    if (s.empty()) return;  // its data may be null, which memcpy must not be given
    char* to = bytes_ + size_;
    size_ += s.size();
    std::memcpy(to, s.data(), s.size());
  }

  // Moves the text to a block of at least n bytes: twice the room there was where there is
  // memory for that, or else n. False, with nothing changed, where there is none for n.
  [[gnu::noinline]] bool grow(std::size_t n) {
    std::size_t block = 0;
    char* grown = nullptr;
    if (capacity_ < SIZE_MAX / 2 && capacity_ * 2 > n) {
      grown = text_memory::allocate(capacity_ * 2, &block);
    }
    if (grown == nullptr) grown = text_memory::allocate(n, &block);
    if (grown == nullptr) return false;
    if (size_ > 0) std::memcpy(grown, bytes_, size_);
    text_memory::release(bytes_, block_);
    bytes_ = grown;
    block_ = block;
    capacity_ = block;
    return true;
  }

  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // what the text may fill: block_, or size_ once full
  std::size_t block_ = 0;     // the size of the block at bytes_
  bool full_ = false;
};

// Gathers the document's text: the character data of each "t" element (not that of elements
// inside it), a line feed where a paragraph ends and before a paragraph that starts inside
// another. Namespaces play no part: "w:p" and a plain "p" are both paragraphs. The XML reader
// calls it directly (xml::DirectReader): its handlers are a few instructions each, less than a
// virtual call would cost.
class TextGatherer {
 public:
  // Gathers onto the end of text, which is empty.
  explicit TextGatherer(TextBuffer& text) : text_(text) {}

  // Called for every element, mostly with names that matter not: those go by in a few
  // instructions.
  void startElement(std::string_view localName) {
    if (inText_) {
      ++childDepth_;
    } else if (isNamed(localName, 'p')) {
      const bool nested = inParagraph_;
      inParagraph_ = true;
      if (nested) text_.push('\n');
    } else if (isNamed(localName, 't')) {
      inText_ = true;
      childDepth_ = 0;
      textStart_ = text_.size();
    }
  }

  void endElement(std::string_view localName) {
    if (inText_) {
      if (childDepth_ == 0) {
        inText_ = false;  // the element's text is whole: it stays
      } else {
        --childDepth_;
      }
    } else if (isNamed(localName, 'p')) {
      inParagraph_ = false;
      text_.push('\n');
    }
  }

  // A text element whose text cannot be held whole adds none of it, as one that the data's end
  // cuts off; the buffer takes nothing more after it.
  void characters(std::string_view text) {
    if (inText_ && childDepth_ == 0 && !text_.append(text)) text_.cut(textStart_);
  }

  // Outside a "t" element only paragraphs and "t" elements matter (xml::IgnoresWhileIdle).
  bool idle() const { return !inText_; }
  static bool ignores(std::string_view localName) {
    return !isNamed(localName, 'p') && !isNamed(localName, 't');
  }

  // Ends the gathering: a text element that never ended adds nothing.
  void finish() {
    if (inText_) text_.cut(textStart_);
  }

 private:
  // Whether name is the one letter c; most names are longer, and fail on their size alone.
  static bool isNamed(std::string_view name, char c) { return name.size() == 1 && name[0] == c; }

  TextBuffer& text_;
  bool inParagraph_ = false;
  bool inText_ = false;         // inside a "t" element
  std::size_t childDepth_ = 0;  // elements open inside it
  std::size_t textStart_ = 0;   // where its text began in text_
};

}  // namespace ostrevo::docx::internal
