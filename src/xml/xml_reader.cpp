#include "xml/xml_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_machine_hot.h"

namespace ostrevo::xml {

// Reader's machine calls the Handler's virtual functions; its code is made here, where feed()
// calls it. The XML reader's tests read documents through this one; the Word path reads them
// through Machine<TextGatherer> (docx/docx.cpp), made from the same template.
struct Reader::State {
  explicit State(Handler& handler) : machine(handler) {}
  internal::Machine<Handler> machine;
};

Reader::Reader(Handler& handler) : state_(std::make_unique<State>(handler)) {}
Reader::~Reader() = default;
bool Reader::feed(std::string_view data) {
  return state_->machine.feed(data.data(), data.data() + data.size());
}
bool Reader::finish() { return state_->machine.finish(); }
bool Reader::failed() const { return state_->machine.failed(); }
const std::string& Reader::error() const { return state_->machine.error(); }

namespace internal {

bool MachineBase::failAt(std::uint64_t offset, const char* what) {
  st_ = St::kError;
  error_ = what;
  error_ += " at byte ";
  error_ += std::to_string(offset);
  return false;
}

const char* MachineBase::fail(const char* at, const char* what) {
  failAt(spanOffset_ + static_cast<std::uint64_t>(at - spanStart_), what);
  return nullptr;
}

bool MachineBase::finish() {
  if (st_ == St::kError) return false;
  if (st_ == St::kDone) return true;
  if (heldLen_ > 0) return failAt(offset_, "UTF-8 sequence cut off by the end of the document");
  if (st_ == St::kMisc && rootSeen_) {
    st_ = St::kDone;
    return true;
  }
  return failAt(offset_, rootSeen_ ? "document ends inside the root element or inside markup"
                                   : "document ends before its root element");
}

const char* MachineBase::carriedTagEnd(const char* p, const char* end) {
  char quote = carryQuote_;
  while (p != end) {
    if (quote != 0) {
      // In a value, which may be as long as the document: its quote or a '<', found a block at a
      // time.
      const auto n = static_cast<std::size_t>(end - p);
      const auto* closing = static_cast<const char*>(std::memchr(p, quote, n));
      const char* to = closing != nullptr ? closing : end;
      const auto* lt =
          static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(to - p)));
      if (lt != nullptr) {
        p = lt;
        break;
      }
      if (closing == nullptr) {
        p = end;
        break;
      }
      quote = 0;
      p = closing + 1;
      continue;
    }
    const char c = *p;
    if (c == '<' || c == '>') break;
    if (c == '"' || c == '\'') quote = c;
    ++p;
  }
  carryQuote_ = quote;
  return p;
}

void MachineBase::carryTag(const char* tag, const char* end) {
  st_ = St::kTag;
  carryOffset_ = spanOffset_ + static_cast<std::uint64_t>(tag - spanStart_);
  carry_.truncate(0);
  carry_.append(tag, end, end);
  carryQuote_ = 0;
  carriedTagEnd(tag, end);
}

const char* MachineBase::start(const char* p, const char* end) {
  st_ = St::kMisc;
  const unsigned char b = byteAt(p);
  if (b == 0xFE || b == 0xFF) return fail(p, "UTF-16 byte-order mark (only UTF-8 is read)");
  if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  return p;
}

bool AttributeNames::hasDuplicateStart() {
  // Only a crafted tag has so many: its names sorted by where they stand, each read to its end.
  const char* const tag = tag_;
  auto name = [tag](std::uint32_t at) {
    const char* const b = tag + at;
    const char* e = b;
    while (byteAt(e) >= 0x80 || is(e, kNameChar)) ++e;
    return std::string_view(b, static_cast<std::size_t>(e - b));
  };
  // Written as bytes by addStart(), read as what they are.
  auto* const starts = reinterpret_cast<std::uint32_t*>(starts_.at(0));
  const std::size_t count = starts_.size() / sizeof(std::uint32_t);
  std::sort(starts, starts + count,
            [&name](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
  return std::adjacent_find(starts, starts + count, [&name](std::uint32_t a, std::uint32_t b) {
           return name(a) == name(b);
         }) != starts + count;
}

}  // namespace internal
}  // namespace ostrevo::xml
