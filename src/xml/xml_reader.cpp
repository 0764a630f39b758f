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

const char* MachineBase::start(const char* p, const char* end) {
  st_ = St::kMisc;
  const unsigned char b = byteAt(p);
  if (b == 0xFE || b == 0xFF) return fail(p, "UTF-16 byte-order mark (only UTF-8 is read)");
  if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  return p;
}

bool AttributeNames::hasDuplicate() {
  const char* const names = names_.at(0);
  // Written as bytes by begin(), read as what they are.
  auto* const starts = reinterpret_cast<std::uint32_t*>(starts_.at(0));
  auto less = [names](std::uint32_t a, std::uint32_t b) {
    return std::strcmp(names + a, names + b) < 0;
  };
  auto same = [names](std::uint32_t a, std::uint32_t b) {
    return std::strcmp(names + a, names + b) == 0;
  };
  // Tags carry a handful of attributes; only a crafted one has so many that pairs cost.
  if (count_ <= 16) {
    for (std::size_t i = 1; i < count_; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (same(starts[i], starts[j])) return true;
      }
    }
    return false;
  }
  std::sort(starts, starts + count_, less);
  return std::adjacent_find(starts, starts + count_, same) != starts + count_;
}

}  // namespace internal
}  // namespace ostrevo::xml
