// The run memo: runs of tags read before, done again at once by their bytes. Private to the XML
// reader, whose machine calls it twice in character data: replay() at a '<', and note() after
// the tags it could not replay were read one by one.
//
// A Word document is mostly runs of tags between one piece of text and the next, the same few
// dozen over and over. What reading a run does is settled by its bytes and by the names of the
// elements its end tags close that were open before it, so a run the same byte for byte as one
// read before, where those elements are open again, does the same again.
//
// What a change here must keep:
//  1. A run is entered only after the machine read it whole, tag by tag, in character data,
//     every one a tag with an ASCII name read where it lies (no tag cut by a piece's end, no
//     comment or other markup in it), without an error: so replaying one never meets an error.
//  2. A run is from a '<' up to the character data after it: the byte after it is not '<'.
//     It has 2 to kMostRunTags tags and at most kLongestRun bytes, and it is as long as its
//     markup up to the first '>' with no '<' after it (simd::markupLength): a run that a '>' in
//     a value ends there is not entered. Its entry is made from its tags as the machine read
//     them (TagRead), never read again from its bytes.
//  3. A run is done only where the elements it closes are open, checked as the bytes of their
//     records at the end of the open names (OpenNames::replaceInnermost); what it opens is
//     appended as the records open() would have made.
//  4. Input: a run is looked up only where 64 bytes or more are readable, and done only where
//     the byte after it and 16 more are (names are copied 16 bytes at a time).
//  5. Events are the handler's calls in the order the tag-by-tag reading makes them. For an
//     IgnoresWhileIdle handler each entry also says, per event, the next one the handler heeds
//     while idle; that is a fact about H, so a memo serves one handler type (RunMemo<H>).
//  6. The entries are forgotten only all at once (the store full: every head emptied); a head
//     with len 0 has no entry. A lookup reads the head, then the entry's bytes.
//  7. Memory: the store is allocated at the first entry, never grown; without memory for it
//     nothing is entered and reading goes on tag by tag. Entries hold no pointers, so a memo
//     may be kept from document to document (the Word path keeps one per reader of documents).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_names.h"
#include "xml/internal/xml_simd.h"

// Idle skips (invariant 5), which a build can leave out (bench/xml_layers.sh measures them).
#ifndef OSTREVO_XML_IDLE_SKIPS
#define OSTREVO_XML_IDLE_SKIPS 1
#endif

namespace ostrevo::xml::internal {

inline constexpr bool kIdleSkips = OSTREVO_XML_IDLE_SKIPS != 0;

// A tag as the reader read it: where its qualified name is in the input, its length, where its
// local part starts in it, and which kind of tag it is. (16 bytes: what does not fit is of a name
// far longer than a run's entry takes.) No initializers: the reader keeps an array of them.
struct TagRead {
  enum class Kind : std::uint8_t { kStart, kEnd, kEmpty };
  TagRead() = default;
  TagRead(const char* at, std::size_t length, std::size_t localAt, Kind what)
      : name(at),
        len(static_cast<std::uint32_t>(std::min<std::size_t>(length, UINT32_MAX))),
        local(static_cast<std::uint16_t>(std::min<std::size_t>(localAt, UINT16_MAX))),
        kind(what) {}
  const char* name;
  std::uint32_t len;
  std::uint16_t local;
  Kind kind;
};

// A handler that, while idle(), is told of the start and end of elements whose local names
// ignores() holds of for nothing: neither call changes anything it has or does, idle() included.
// A run of tags read before tells it of only the others while it is idle.
template <class H>
concept IgnoresWhileIdle = requires(const H& h, std::string_view localName) {
  { h.idle() } -> std::same_as<bool>;
  { H::ignores(localName) } -> std::same_as<bool>;
};

// The runs of tags read lately, for readers with handlers of type H.
template <class H>
class RunMemo {
 public:
  // The most tags a run has that is entered.
  static constexpr std::size_t kMostRunTags = 64;

  RunMemo() = default;
  RunMemo(const RunMemo&) = delete;
  RunMemo& operator=(const RunMemo&) = delete;

  class Reading;

 private:
  static constexpr std::size_t kLongestRun = 1024;
  // A long document has some hundreds of different runs (its paragraphs' properties vary).
  static constexpr int kRunBits = 10;
  static constexpr std::size_t kSlots = std::size_t{1} << kRunBits;
  static_assert(kSlots <= 0x10000, "a run's next entries are 16 bits each");
  static constexpr std::size_t kOpenedBytes = 256;
  static constexpr std::size_t roundUp16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }

  // A run's entry: this header, then its bytes, its events, its nextHeeded, and the records of
  // the names it closes and of those it opens, each as long as this run needs (an entry of
  // the longest run is 2.2 KB, of most a few hundred bytes). The entries lie one after
  // another in the store, so the runs a search enters share few pages; a lookup reads the
  // header and the bytes right after it.
  struct alignas(16) Entry {
    // A name in the run's bytes.
    struct Name {
      std::uint16_t at;
      std::uint8_t len;
      std::uint8_t local;  // where its local part starts
    };
    // What the handler is told, in order: an element's start or end, by its local name.
    struct Event {
      std::uint16_t at;
      std::uint8_t len;
      bool end;
    };
    std::uint16_t len;  // of its bytes
    std::uint8_t eventCount;
    // The elements open before the run that it closes: how many, and the records of their
    // names at the end of the open names (OpenNames::open()), the outermost first (closedLen
    // bytes at closed(), and at least 16 readable there).
    std::uint8_t closedCount;
    std::uint16_t closedLen;
    // The elements it leaves open, the outermost first: how many, their records (openedLen
    // bytes at opened(), readable up to the next multiple of 16), and the innermost one's
    // name (`at` is where its record starts in them).
    std::uint8_t openedCount;
    std::uint16_t openedLen;
    Name innermost;
    // Where its events and its names' records start, from the entry's start.
    std::uint16_t eventsAt;
    std::uint16_t closedAt;
    std::uint16_t openedAt;

    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
    const Event* events() const {
      return reinterpret_cast<const Event*>(reinterpret_cast<const char*>(this) + eventsAt);
    }
    Event* events() { return reinterpret_cast<Event*>(reinterpret_cast<char*>(this) + eventsAt); }
    // For an IgnoresWhileIdle handler, by event: the first event from it on, up to eventCount,
    // that it may not be spared while idle.
    const std::uint8_t* nextHeeded() const {
      return reinterpret_cast<const std::uint8_t*>(events() + eventCount);
    }
    std::uint8_t* nextHeeded() { return reinterpret_cast<std::uint8_t*>(events() + eventCount); }
    const char* closed() const { return reinterpret_cast<const char*>(this) + closedAt; }
    const char* opened() const { return reinterpret_cast<const char*>(this) + openedAt; }
    // The bytes an entry takes in the store, its opened names' records starting at openedAt.
    static std::size_t sizeFor(std::size_t openedAt, std::size_t openedLen) {
      return openedAt + roundUp16(openedLen);
    }
    std::size_t size() const { return sizeFor(openedAt, openedLen); }
  };
  static_assert(std::is_trivially_copyable_v<Entry> && sizeof(Entry) == 32);
  // Entries start at multiples of 16 bytes in the store, which holds 64 Ki of those.
  static constexpr std::size_t kStoreBytes = std::size_t{16} << 16;

  // What a lookup reads first of each entry, kept apart from the entries in a small table of
  // its own: the entry's length, 0 for none, where it is, and the runs that came after it, the
  // last two different ones (most often one of them comes again: the one after a run of text
  // properties is the same but for a few).
  struct Head {
    std::uint16_t len = 0;
    std::uint16_t next[2] = {};
    std::uint16_t at = 0;  // where its entry is in the store, in 16-byte units
  };
  // Where a run is in the table, once its length is known; len 0 for a run that was not looked
  // up (too short, too long, too near the end of the input, or lookups paused).
  struct Key {
    std::size_t len = 0;
    std::size_t slot = 0;
    std::uint64_t hash = 0;
  };

  Entry& entryAt(std::size_t slot) const {
    return *reinterpret_cast<Entry*>(store_.get() + 16 * std::size_t{heads_[slot].at});
  }
  // Enters the run at run, read whole, tag by tag as `tags` say, whose key says where; whether
  // it was.
  bool enter(const char* run, Key key, const TagRead* tags, std::size_t tagCount);
  // Sets the entry's nextHeeded, for an IgnoresWhileIdle handler.
  static void noteHeededEvents(Entry& entry);

  // The entries, one after another as they are entered (one that puts out another takes its
  // room where it fits). Allocated at the first entry, not made: only the pages entries are
  // written to are touched, and a reader that enters no run (most short documents) costs none.
  // Once full, every run is forgotten and it fills again from its start.
  std::unique_ptr<char[]> store_;
  std::size_t storeUsed_ = 0;
  std::array<Head, kSlots> heads_ = {};
  // By slot, the hash of the last run that went there unknown. A run is entered the second
  // time it comes: one that comes once (a tag with an attribute value of its own, say) costs
  // no entering and puts out none that comes again.
  std::array<std::uint64_t, kSlots> seen_ = {};
};

// One reader's use of a memo: where it is in the memo's runs, and when it looks them up.
template <class H>
class RunMemo<H>::Reading {
 public:
  explicit Reading(RunMemo& memo) : memo_(memo), heads_(memo.heads_.data()) {}

  // At a '<' in character data, with the input up to end: the run of tags from p done as it
  // was done before (the elements it closes and opens changed in open, the handler told), and
  // the input after it; nullptr, with nothing done, where it is not one of the memo's.
  const char* replay(const char* p, const char* end, OpenNames& open, H& handler);
  // After replay() found nothing at run: the tags up to runEnd, tagCount of them, were read one
  // by one, each a tag with an ASCII name read where it lies if whole (and without an error),
  // the first kMostRunTags as `tags` say.
  void note(const char* run, const char* runEnd, const TagRead* tags, std::size_t tagCount,
            bool whole);

 private:
  static constexpr std::size_t kNoRun = kSlots;
  const char* lookup(const char* p, const char* end, OpenNames& open, H& handler);
  // Does the run `entry` at p if the elements it closes are open; nullptr (with nothing done)
  // when they are not.
  static const char* done(const Entry& entry, const char* p, OpenNames& open, H& handler);
  // The table's entry for the run just read; what follows is looked for first in the entries it
  // names as next.
  void follow(std::size_t slot) {
    if (lastRun_ != kNoRun) {
      std::uint16_t* next = heads_[lastRun_].next;
      if (next[0] != slot) {
        next[1] = next[0];
        next[0] = static_cast<std::uint16_t>(slot);
      }
    }
    lastRun_ = slot;
  }
  // Where runs do not come again (a writer that marks each run with an id of its own), looking
  // them up costs and never pays: after kRunMissesAllowed lookups in a row that found nothing,
  // runs are read tag by tag, looked up again only after 1, 2, 4, ... up to kMostRunsSkipped of
  // them, until one is found.
  static constexpr unsigned kRunMissesAllowed = 32;
  static constexpr unsigned kMostRunsSkipped = 64;
  void missed() {
    runsSkipped_ = 0;
    if (++runMisses_ > kRunMissesAllowed) {
      runsToSkip_ = runsToSkip_ == 0 ? 1 : std::min(2 * runsToSkip_, kMostRunsSkipped);
    }
  }

  RunMemo& memo_;
  Head* const heads_;  // the memo's, a load nearer
  std::size_t lastRun_ = kNoRun;
  unsigned runMisses_ = 0;
  unsigned runsToSkip_ = 0;
  unsigned runsSkipped_ = 0;
  Key key_;  // of the run replay() last found nothing for
};

template <class H>
inline const char* RunMemo<H>::Reading::replay(const char* p, const char* end, OpenNames& open,
                                               H& handler) {
  key_ = {};
  if (runsSkipped_ < runsToSkip_) {
    ++runsSkipped_;
    return nullptr;
  }
  const char* q = lookup(p, end, open, handler);
  if (q != nullptr) {
    runMisses_ = 0;
    runsToSkip_ = 0;
    return q;
  }
  missed();
  return nullptr;
}

template <class H>
inline void RunMemo<H>::Reading::note(const char* run, const char* runEnd, const TagRead* tags,
                                      std::size_t tagCount, bool whole) {
  bool entered = false;
  if (whole && static_cast<std::size_t>(runEnd - run) == key_.len) {
    std::uint64_t& seen = memo_.seen_[key_.slot];
    entered = seen == key_.hash && memo_.enter(run, key_, tags, tagCount);
    seen = key_.hash;
  }
  if (entered) {
    noteHeededEvents(memo_.entryAt(key_.slot));
    follow(key_.slot);
  } else {
    lastRun_ = kNoRun;
  }
}

template <class H>
inline const char* RunMemo<H>::Reading::lookup(const char* p, const char* end, OpenNames& open,
                                               H& handler) {
  // A run is looked for only where 64 bytes or more are readable, and taken only where the
  // byte after it and 16 more are: that byte must not be '<', and the names the run opens are
  // copied 16 bytes at a time.
  const std::size_t readable = static_cast<std::size_t>(end - p);
  if (readable < 64) return nullptr;
  if (lastRun_ != kNoRun) {
    // The runs that followed the last one before: no need to find where this one ends. One
    // that ends where this one cannot (no '>' last, or '<' next) is passed over unread.
    const std::uint16_t* next = heads_[lastRun_].next;
    for (std::size_t i = 0; i < 2 && (i == 0 || next[1] != next[0]); ++i) {
      const std::size_t len = heads_[next[i]].len;
      if (len == 0 || len + 17 > readable || p[len - 1] != '>' || p[len] == '<') continue;
      const Entry& entry = memo_.entryAt(next[i]);
      if (simd::sameBytes(entry.bytes(), p, len)) {
        const char* q = done(entry, p, open, handler);
        if (q == nullptr) break;  // what it closes is not open: found, but not to be done
        follow(next[i]);
        return q;
      }
    }
  }
  std::uint64_t hash;
  const std::size_t len =
      simd::markupLength(p, std::min(kLongestRun, (readable - 17) & ~std::size_t{15}), &hash);
  if (len == 0) return nullptr;
  key_.len = len;
  key_.slot = static_cast<std::size_t>(hash >> (64 - kRunBits));
  key_.hash = hash;
  if (heads_[key_.slot].len != len) return nullptr;
  const Entry& entry = memo_.entryAt(key_.slot);
  if (!simd::sameBytes(entry.bytes(), p, len)) return nullptr;
  const char* q = done(entry, p, open, handler);
  if (q != nullptr) follow(key_.slot);
  return q;
}

template <class H>
inline const char* RunMemo<H>::Reading::done(const Entry& entry, const char* p, OpenNames& open,
                                             H& handler) {
  if (!open.replaceInnermost(entry.closedCount, entry.closed(), entry.closedLen, entry.openedCount,
                             entry.opened(), entry.openedLen, entry.innermost.at,
                             entry.innermost.len, entry.innermost.local)) {
    return nullptr;
  }
  const std::size_t count = entry.eventCount;
  const typename Entry::Event* const events = entry.events();
  [[maybe_unused]] const std::uint8_t* const nextHeeded = entry.nextHeeded();
  for (std::size_t i = 0;; ++i) {
    // Most of a run's elements mean nothing to a handler that gathers the text of a few.
    if constexpr (kIdleSkips && IgnoresWhileIdle<H>) {
      if (handler.idle()) i = nextHeeded[i];
    }
    if (i == count) break;
    const auto& event = events[i];
    const std::string_view localName(p + event.at, event.len);
    if (event.end) {
      handler.endElement(localName);
    } else {
      handler.startElement(localName);
    }
  }
  return p + entry.len;
}

template <class H>
void RunMemo<H>::noteHeededEvents(Entry& entry) {
  if constexpr (kIdleSkips && IgnoresWhileIdle<H>) {
    std::size_t heeded = entry.eventCount;
    std::uint8_t* const nextHeeded = entry.nextHeeded();
    nextHeeded[heeded] = static_cast<std::uint8_t>(heeded);
    for (std::size_t i = heeded; i-- > 0;) {
      const auto& event = entry.events()[i];
      if (!H::ignores(std::string_view(entry.bytes() + event.at, event.len))) heeded = i;
      nextHeeded[i] = static_cast<std::uint8_t>(heeded);
    }
  }
}

// The run was read whole, tag by tag, in character data, as `tags` say, and key.len is its
// length.
template <class H>
bool RunMemo<H>::enter(const char* run, Key key, const TagRead* tags, std::size_t tagCount) {
  if (tagCount < 2 || tagCount > kMostRunTags) return false;
  typename Entry::Event events[2 * kMostRunTags];
  std::size_t eventCount = 0;
  // The elements open before the run that it closes, the innermost first, and those opened in
  // it and still open, the outermost first.
  typename Entry::Name closed[kMostRunTags];
  std::size_t closedCount = 0;
  typename Entry::Name opened[kMostRunTags];
  std::size_t openedCount = 0;
  for (std::size_t i = 0; i < tagCount; ++i) {
    const TagRead& tag = tags[i];
    if (tag.len > 0xFF) return false;
    const typename Entry::Name n = {static_cast<std::uint16_t>(tag.name - run),
                                    static_cast<std::uint8_t>(tag.len),
                                    static_cast<std::uint8_t>(tag.local)};
    const typename Entry::Event event = {static_cast<std::uint16_t>(n.at + n.local),
                                         static_cast<std::uint8_t>(tag.len - tag.local),
                                         tag.kind == TagRead::Kind::kEnd};
    events[eventCount++] = event;
    if (tag.kind == TagRead::Kind::kEnd) {
      // It ends the innermost element opened in the run, or else one open before it.
      if (openedCount > 0) {
        --openedCount;
      } else {
        closed[closedCount++] = n;
      }
    } else if (tag.kind == TagRead::Kind::kEmpty) {
      events[eventCount++] = {event.at, event.len, true};
    } else {
      opened[openedCount++] = n;
    }
  }
  // The records of their names, as OpenNames keeps them: the name, then where its local part
  // starts and its length, a byte each for a name shorter than 128 bytes.
  auto records = [run](const typename Entry::Name* names, std::size_t count, bool innermostFirst,
                       char* out, std::size_t* len) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const typename Entry::Name& n = names[innermostFirst ? count - 1 - i : i];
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
  const std::size_t eventsAt = sizeof(Entry) + key.len + key.len % 2;
  const std::size_t closedAt = eventsAt + eventCount * (sizeof(typename Entry::Event) + 1) + 1;
  const std::size_t openedAt = roundUp16(closedAt + std::max<std::size_t>(closedLen, 16));
  const std::size_t size = Entry::sizeFor(openedAt, openedLen);
  Head& head = heads_[key.slot];
  if (head.len == 0 || entryAt(key.slot).size() < size) {
    // Allocated, not made: no page of it is touched here. Without memory for it the run is
    // not entered, and the memo stays as it was.
    if (store_ == nullptr) {
      store_.reset(new (std::nothrow) char[kStoreBytes]);
      if (store_ == nullptr) return false;
    }
    if (size > kStoreBytes - storeUsed_) {
      for (Head& h : heads_) h.len = 0;
      storeUsed_ = 0;
    }
    head.at = static_cast<std::uint16_t>(storeUsed_ / 16);
    storeUsed_ += size;
  }
  char* const bytes = store_.get() + 16 * std::size_t{head.at};
  auto* entry = new (bytes) Entry{};
  entry->len = static_cast<std::uint16_t>(key.len);
  entry->eventCount = static_cast<std::uint8_t>(eventCount);
  entry->closedCount = static_cast<std::uint8_t>(closedCount);
  entry->closedLen = static_cast<std::uint16_t>(closedLen);
  entry->openedCount = static_cast<std::uint8_t>(openedCount);
  entry->openedLen = static_cast<std::uint16_t>(openedLen);
  if (openedCount > 0) {
    const typename Entry::Name& last = opened[openedCount - 1];
    entry->innermost = {static_cast<std::uint16_t>(openedLen - last.len - 2u), last.len,
                        last.local};
  }
  entry->eventsAt = static_cast<std::uint16_t>(eventsAt);
  entry->closedAt = static_cast<std::uint16_t>(closedAt);
  entry->openedAt = static_cast<std::uint16_t>(openedAt);
  std::memcpy(bytes + sizeof(Entry), run, key.len);
  std::memcpy(entry->events(), events, eventCount * sizeof(typename Entry::Event));
  std::memcpy(bytes + closedAt, closedRecords, closedLen);
  std::memcpy(bytes + openedAt, openedRecords, openedLen);
  head.len = entry->len;
  return true;
}

}  // namespace ostrevo::xml::internal
