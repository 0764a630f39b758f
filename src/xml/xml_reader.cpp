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

MachineBase::MachineBase(Memo* memo) : memo_(memo) {
  if (memo_ == nullptr) {
    ownMemo_ = std::make_unique<Memo>();
    memo_ = ownMemo_.get();
  }
  heads_ = memo_->heads.data();
}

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

// The run was read whole, tag by tag, in character data, and key.len is its length. Each of its
// tags ends at a '>' and none holds one in a value, or it is left out, so the run's '>' bytes
// cut it into its tags.
bool MachineBase::rememberRun(const char* run, RunKey key, std::size_t tagCount) {
  if (tagCount < 2 || tagCount > kMostRunTags) return false;
  // Where each tag ends: the run's '>' bytes, 16 at a time (16 bytes past the run may be read).
  const char* tagEnds[kMostRunTags];
  std::size_t endCount = 0;
  for (std::size_t at = 0; at < key.len; at += 16) {
    unsigned ends = simd::bitsOf16(run + at, '>');
    if (key.len - at < 16) ends &= (1u << (key.len - at)) - 1;
    for (; ends != 0; ends &= ends - 1) {
      if (endCount == tagCount) return false;
      tagEnds[endCount++] = run + at + static_cast<std::size_t>(__builtin_ctz(ends));
    }
  }
  if (endCount != tagCount) return false;
  KnownRun::Event events[2 * kMostRunTags];
  std::size_t eventCount = 0;
  // The elements open before the run that it closes, the innermost first, and those opened in
  // it and still open, the outermost first.
  KnownRun::Name closed[kMostRunTags];
  std::size_t closedCount = 0;
  KnownRun::Name opened[kMostRunTags];
  std::size_t openedCount = 0;
  const char* tag = run;
  for (std::size_t i = 0; i < tagCount; ++i) {
    const char* const tagEnd = tagEnds[i];
    const bool endTag = tag[1] == '/';
    const char* const name = tag + (endTag ? 2 : 1);
    const char* nameEnd = name + simd::firstNameEnd16(name);
    while (*nameEnd != '>' && *nameEnd != '/' && !is(nameEnd, kSpace)) ++nameEnd;
    const auto nameLen = static_cast<std::size_t>(nameEnd - name);
    if (nameLen > 0xFF) return false;
    const KnownRun::Name n = {static_cast<std::uint16_t>(name - run),
                              static_cast<std::uint8_t>(nameLen),
                              static_cast<std::uint8_t>(localPartStart(name, nameLen, true))};
    const KnownRun::Event event = {static_cast<std::uint16_t>(n.at + n.local),
                                   static_cast<std::uint8_t>(nameLen - n.local), endTag};
    events[eventCount++] = event;
    if (endTag) {
      // It ends the innermost element opened in the run, or else one open before it.
      if (openedCount > 0) {
        --openedCount;
      } else {
        closed[closedCount++] = n;
      }
    } else if (tagEnd[-1] == '/') {
      events[eventCount++] = {event.at, event.len, true};
    } else {
      opened[openedCount++] = n;
    }
    tag = tagEnd + 1;
  }
  // The records of their names, as OpenNames keeps them: the name, then where its local part
  // starts and its length, a byte each for a name shorter than 128 bytes.
  auto records = [run](const KnownRun::Name* names, std::size_t count, bool innermostFirst,
                       char* out, std::size_t* len) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const KnownRun::Name& n = names[innermostFirst ? count - 1 - i : i];
      if (n.len >= 0x80 || at + n.len + 2 > kOpenedBytes) return false;
      std::memcpy(out + at, run + n.at, n.len);
      out[at + n.len] = static_cast<char>(n.local);
      out[at + n.len + 1] = static_cast<char>(n.len);
      at += n.len + 2u;
    }
    *len = at;
    return true;
  };
  char closedRecords[kOpenedBytes];
  char openedRecords[kOpenedBytes];
  std::size_t closedLen = 0;
  std::size_t openedLen = 0;
  if (!records(closed, closedCount, true, closedRecords, &closedLen) ||
      !records(opened, openedCount, false, openedRecords, &openedLen)) {
    return false;
  }

  // Its entry takes the place of the one it puts out where that is large enough, or else goes
  // after the last one in the store, which starts over once it is full.
  const std::size_t eventsAt = sizeof(KnownRun) + key.len + key.len % 2;
  const std::size_t closedAt = eventsAt + eventCount * (sizeof(KnownRun::Event) + 1) + 1;
  const std::size_t openedAt = roundUp16(closedAt + std::max<std::size_t>(closedLen, 16));
  const std::size_t size = KnownRun::sizeFor(openedAt, openedLen);
  Memo& memo = *memo_;
  RunHead& head = heads_[key.slot];
  if (head.len == 0 || runAt(key.slot).size() < size) {
    // Allocated, not made: no page of it is touched here. Without memory for it the run is
    // not entered, and the memo stays as it was.
    if (memo.runStore == nullptr) {
      memo.runStore.reset(new (std::nothrow) char[kRunStoreBytes]);
      if (memo.runStore == nullptr) return false;
    }
    if (size > kRunStoreBytes - memo.runStoreUsed) {
      for (RunHead& h : memo.heads) h.len = 0;
      memo.runStoreUsed = 0;
    }
    head.at = static_cast<std::uint16_t>(memo.runStoreUsed / 16);
    memo.runStoreUsed += size;
  }
  char* const entry = memo.runStore.get() + 16 * std::size_t{head.at};
  auto* known = new (entry) KnownRun{};
  known->len = static_cast<std::uint16_t>(key.len);
  known->eventCount = static_cast<std::uint8_t>(eventCount);
  known->closedCount = static_cast<std::uint8_t>(closedCount);
  known->closedLen = static_cast<std::uint16_t>(closedLen);
  known->openedCount = static_cast<std::uint8_t>(openedCount);
  known->openedLen = static_cast<std::uint16_t>(openedLen);
  if (openedCount > 0) {
    const KnownRun::Name& last = opened[openedCount - 1];
    known->innermost = {static_cast<std::uint16_t>(openedLen - last.len - 2u), last.len,
                        last.local};
  }
  known->eventsAt = static_cast<std::uint16_t>(eventsAt);
  known->closedAt = static_cast<std::uint16_t>(closedAt);
  known->openedAt = static_cast<std::uint16_t>(openedAt);
  std::memcpy(entry + sizeof(KnownRun), run, key.len);
  std::memcpy(known->events(), events, eventCount * sizeof(KnownRun::Event));
  std::memcpy(entry + closedAt, closedRecords, closedLen);
  std::memcpy(entry + openedAt, openedRecords, openedLen);
  head.len = known->len;
  return true;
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
