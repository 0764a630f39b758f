#include "xml/xml_reader.h"

#include <algorithm>
#include <cstring>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_machine_hot.h"

namespace ostrevo::xml {

// Reader's machine calls the Handler's virtual functions; its code is made here, where feed()
// calls it. The XML reader's tests read documents through this one; the Word path reads them
// through Machine<TextGatherer> (search/docx.cpp), made from the same template.
struct Reader::State {
  explicit State(Handler& handler) : machine(handler) {}
  Machine<Handler> machine;
};

Reader::Reader(Handler& handler) : state_(std::make_unique<State>(handler)) {}
Reader::~Reader() = default;
bool Reader::feed(std::string_view data) {
  return state_->machine.feed(data.data(), data.data() + data.size());
}
bool Reader::finish() { return state_->machine.finish(); }
void Reader::useClassifier(Classifier kind) { state_->machine.useClassifier(kind); }
bool Reader::failed() const { return state_->machine.failed(); }
const std::string& Reader::error() const { return state_->machine.error(); }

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

void MachineBase::rememberStartTag(const char* name, std::size_t tagLen, std::size_t nameLen,
                                   std::size_t local, bool empty) {
  if (tagLen <= 32) {
    remember(&known_[knownSlot<8>(name, tagLen)], name, tagLen, nameLen, local, empty);
  } else {
    remember(&knownLong_[knownSlot<7>(name, tagLen)], name, tagLen, nameLen, local, empty);
  }
}

template <std::size_t kLongest>
void MachineBase::remember(KnownTag<kLongest>* tag, const char* name, std::size_t tagLen,
                           std::size_t nameLen, std::size_t local, bool empty) {
  std::memcpy(tag->bytes, name, kLongest);
  tag->len = static_cast<std::uint8_t>(tagLen);
  tag->nameLen = static_cast<std::uint8_t>(nameLen);
  tag->local = static_cast<std::uint8_t>(local);
  tag->empty = empty;
  if (!empty) {
    simd::copy16With2(tag->open, name, nameLen, static_cast<char>(local),
                      static_cast<char>(nameLen));
  }
}

bool MachineBase::hasDuplicateAttribute() {
  auto name = [this](const Attr& a) {
    return a.at != nullptr ? std::string_view(a.at, a.len) : attrNames_.view(a.offset, a.len);
  };
  const std::size_t n = attrs_.size();
  // Tags carry a handful of attributes; only a crafted one has so many that pairs cost.
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i) {
      const std::string_view a = name(attrs_[i]);
      for (std::size_t j = 0; j < i; ++j) {
        if (attrs_[j].len == a.size() && name(attrs_[j]) == a) return true;
      }
    }
    return false;
  }
  sorted_.clear();
  for (const Attr& a : attrs_) sorted_.push_back(name(a));
  std::sort(sorted_.begin(), sorted_.end());
  return std::adjacent_find(sorted_.begin(), sorted_.end()) != sorted_.end();
}

// The names of the tag's attributes that still lie in the input are copied to attrNames_.
void MachineBase::keepAttributeNames() {
  for (Attr& a : attrs_) {
    if (a.at == nullptr) continue;
    a.offset = attrNames_.size();
    attrNames_.append(a.at, a.at + a.len, a.at + a.len);
    a.at = nullptr;
  }
}

}  // namespace ostrevo::xml
