// The state machine behind the XML reader. Private to the XML reader (and, through
// xml/xml_direct_reader.h, to the one place that runs it with a handler of its own).
//
// Every step function takes the unread input [p, end), consumes what it can and returns where
// it stopped: end when the input ran out in the middle of a token (the state says where to go
// on), or nullptr after an error. Input always ends on a character boundary: feed() holds back
// a UTF-8 sequence cut off at the end of a piece and runs it on its own once it is complete,
// so no step ever has to resume inside a character. Runs of ordinary bytes are skipped through
// the Scanner (xml_scan.h), which jumps to the next byte that needs a look.
//
// What survives between pieces is only what an unfinished token needs: the names of the open
// elements, the attribute names of the start tag being read (for the duplicate check), a few
// bytes of a reference, and the XML declaration. Beside it the machine keeps a memo of the
// runs of tags it read whole, by their bytes, to take them at once when they come
// again; a reader of document after document may keep that too (MachineBase::Memo).
//
// The machine is two classes. MachineBase holds all of that state and the steps that report
// nothing (the markup other than tags in xml_markup.cpp, a few helpers in xml_reader.cpp):
// compiled once. Machine<H> adds the steps that report elements and text and the loop that
// runs every step, defined in xml_machine_hot.h for any handler type H with Handler's three
// functions, so that its calls to them are direct and can be made inline. Reader runs
// Machine<Handler>, through virtual calls; the Word path runs the Machine of its own text
// gatherer. Both are the same code.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_names.h"
#include "xml/internal/xml_scan.h"
#include "xml/xml_reader.h"

// The fast paths of the tags, each of which a build can leave out (the benchmark builds
// without each, bench/xml_layers.sh, to measure what it gains). The run memo is found by the
// whole-tag paths, and the idle skips are the run memo's:
//  - whole tags: a tag that lies whole in the input, read straight through (wholeTag());
//  - the run memo: a run of tags the same as one read before (knownRun());
//  - idle skips: a remembered run tells an IgnoresWhileIdle handler, while it is idle, of the
//    elements it does not ignore only (replayRun()).
#ifndef OSTREVO_XML_WHOLE_TAGS
#define OSTREVO_XML_WHOLE_TAGS 1
#endif
#ifndef OSTREVO_XML_RUN_MEMO
#define OSTREVO_XML_RUN_MEMO 1
#endif
#ifndef OSTREVO_XML_IDLE_SKIPS
#define OSTREVO_XML_IDLE_SKIPS 1
#endif

namespace ostrevo::xml::internal {

inline constexpr bool kWholeTags = OSTREVO_XML_WHOLE_TAGS != 0;
inline constexpr bool kRunMemo = kWholeTags && OSTREVO_XML_RUN_MEMO != 0;
inline constexpr bool kIdleSkips = kRunMemo && OSTREVO_XML_IDLE_SKIPS != 0;

class MachineBase {
 public:
  struct Memo;
  // Remembers what it reads in memo, or in a memo of its own when that is null.
  explicit MachineBase(Memo* memo);
  bool finish();
  bool failed() const { return st_ == St::kError; }
  const std::string& error() const { return error_; }

 protected:
  enum class St : std::uint8_t {
    kStart,  // nothing read yet: a byte-order mark may come
    kMisc,   // outside the root element, between markup
    kText,   // character data in the root element
    kRef,    // in a reference, in character data or an attribute value
    kLt,     // after '<'
    kStartName,
    kTagSpace,  // after the element name or an attribute value
    kAttrName,
    kAttrEq,
    kAttrQuote,
    kAttrValue,
    kEmptyEnd,  // after '/' in a start tag
    kEndName,
    kEndSpace,
    kBang,  // after "<!", then matching the keyword
    kComment,
    kPi,
    kXmlDecl,
    kCData,
    kDoctype,
    kDone,
    kError,
  };
  enum class Ref : std::uint8_t { kStart, kName, kHash, kDec, kHexFirst, kHex };
  enum class Pi : std::uint8_t { kTarget, kTargetQuestion, kBody, kBodyQuestion };
  enum class Dt : std::uint8_t {
    // The head: doctypeHead().
    kRootName,  // S, then the root element's name
    kInRootName,
    kAfterName,  // S? then '[', '>' or, after S, SYSTEM or PUBLIC
    kInKeyword,
    kSystemLit,  // S, then a quoted system literal
    kPublicLit,  // S, then a quoted public identifier
    kInLiteral,
    kAfterPublic,  // S, then the system literal
    kAfterId,      // S? then '[' or '>'
    // The internal subset: subset().
    kSubset,  // S, a parameter-entity reference, '<' or ']'
    kPeRef,
    kSubsetLt,
    kSubsetBang,
    kSubsetComment,  // after "<!-" in the subset
    // A markup declaration in the subset: declaration().
    kDeclKeyword,
    kDeclBody,  // to the closing '>', quoted strings skipped whole
    // The end: subset().
    kAfterSubset,  // S? then '>'
  };

  // Before anything else: a byte-order mark may come (xml_reader.cpp, like the next three).
  const char* start(const char* p, const char* end);
  const char* skipName(const char* p, const char* end, bool first);
  // At a byte from 0x80 up: the XML characters that start there are skipped, or it is an error.
  const char* nonAscii(const char* p, const char* end) {
    const char* q = skipNonAscii(p, end);
    return q != p ? q : fail(p, "bad UTF-8 or a character XML does not allow");
  }
  // The same for the one character there, where the Scanner stopped at it: the Scanner takes
  // the characters after it, mostly a block at a time. (It stops at a character that a block's
  // end cuts off; the text after it is not to be gone through a character at a time.)
  const char* nonAsciiChar(const char* p, const char* end) {
    char32_t cp;
    const int n = charLength(p, end, &cp);
    return n != 0 ? p + n : fail(p, "bad UTF-8 or a character XML does not allow");
  }

  // Cold: the rest of the markup (xml_markup.cpp). A CDATA section's content is left to
  // Machine<H>, which reports it: bang() returns at its first byte in St::kCData.
  const char* bang(const char* p, const char* end);
  const char* comment(const char* p, const char* end);
  const char* pi(const char* p, const char* end);
  const char* xmlDecl(const char* p, const char* end);
  const char* doctype(const char* p, const char* end);
  const char* doctypeHead(const char* p, const char* end);
  const char* subset(const char* p, const char* end);
  const char* declaration(const char* p, const char* end);
  void startPi(bool atStart);

  // The state to return to when a comment or processing instruction ends.
  St base() const {
    if (inSubset_) return St::kDoctype;
    return open_.empty() ? St::kMisc : St::kText;
  }
  const char* fail(const char* at, const char* what);
  bool failAt(std::uint64_t offset, const char* what);

  St st_ = St::kStart;
  std::string error_;
  Scanner scan_;

  // Where the input being run sits in the document, for error messages.
  const char* spanStart_ = nullptr;
  std::uint64_t spanOffset_ = 0;
  std::uint64_t offset_ = 0;  // of the next byte to run

  // A UTF-8 sequence cut off at the end of the last piece.
  char held_[4] = {};
  int heldLen_ = 0;

  // The document's structure.
  OpenNames open_;
  bool rootSeen_ = false;
  bool declAllowed_ = true;  // nothing but a byte-order mark read yet
  bool sawDoctype_ = false;
  std::size_t endMatched_ = 0;  // bytes of the end tag's name matched so far

  // The start tag being read.
  AttributeNames attrs_;
  bool sawSpace_ = false;
  char quote_ = 0;  // of the attribute value or DOCTYPE literal being read

  // Runs of tags read whole lately, from a '<' in character data up to the character data after
  // them, by where their bytes hash to. What reading a run does is settled by its bytes and by
  // the names of the elements its end tags close that were open before it: a run that is the
  // same, byte for byte, as one read here before, where those elements are open again, does the
  // same again, and the table says what that is. A Word document is mostly such runs: the same
  // few dozen between one piece of text and the next.
  static constexpr std::size_t kLongestRun = 1024;
  static constexpr std::size_t kMostRunTags = 64;
  // A long document has some hundreds of different runs (its paragraphs' properties vary).
  static constexpr int kRunBits = 10;
  static constexpr std::size_t kOpenedBytes = 256;
  static constexpr std::size_t roundUp16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }
  // A run's entry: this header, then its bytes, its events, its nextHeeded, and the records of
  // the names it closes and of those it opens, each as long as this run needs (an entry of
  // the longest run is 2.2 KB, of most a few hundred bytes). The entries lie one after
  // another in the memo's store, so the runs a search enters share few pages; a lookup reads
  // the header and the bytes right after it.
  struct alignas(16) KnownRun {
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
    // For a handler that ignores some elements while it is idle (IgnoresWhileIdle), by event:
    // the first event from it on, up to eventCount, that it may not be spared while idle.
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
  static_assert(std::is_trivially_copyable_v<KnownRun> && sizeof(KnownRun) == 32);
  // Entries start at multiples of 16 bytes in the store, which holds 64 Ki of those.
  static constexpr std::size_t kRunStoreBytes = std::size_t{16} << 16;
  // What a lookup reads first of each entry, kept apart from the entries in a small table of
  // its own: the entry's length, 0 for none, where it is, and the runs that came after it, the
  // last two different ones (most often one of them comes again: the one after a run of text
  // properties is the same but for a few).
  struct RunHead {
    std::uint16_t len = 0;
    std::uint16_t next[2] = {};
    std::uint16_t at = 0;  // where its entry is in the store, in 16-byte units
  };
  // Where the run at `run` is in the table, once its length is known; len 0 for a run that is
  // not looked up (too short, too long, or too near the end of the input).
  struct RunKey {
    std::size_t len = 0;
    std::size_t slot = 0;
    std::uint64_t hash = 0;
  };
  // Enters the run of tagCount tags at run, read whole from the bytes key gives it; whether it
  // was entered.
  bool rememberRun(const char* run, RunKey key, std::size_t tagCount);
  // The entry of the run in `slot`, which its head says was entered.
  KnownRun& runAt(std::size_t slot) const {
    return *reinterpret_cast<KnownRun*>(memo_->runStore.get() + 16 * std::size_t{heads_[slot].at});
  }
  // The table's entry for the run just read, or kNoRun; what follows is looked for first in
  // the entries it names as next.
  void followRun(std::size_t slot) {
    if (lastRun_ != kNoRun) {
      std::uint16_t* next = heads_[lastRun_].next;
      if (next[0] != slot) {
        next[1] = next[0];
        next[0] = static_cast<std::uint16_t>(slot);
      }
    }
    lastRun_ = slot;
  }
  static constexpr std::size_t kNoRun = std::size_t{1} << kRunBits;
  static_assert(kNoRun <= 0x10000, "a run's next entries are 16 bits each");
  std::size_t lastRun_ = kNoRun;
  RunHead* heads_;  // the memo's heads, a load nearer than through memo_
  // Where runs do not come again (a writer that marks each run with an id of its own), looking
  // them up costs and never pays: after kRunMissesAllowed lookups in a row that found nothing,
  // runs are read tag by tag, looked up again only after 1, 2, 4, ... up to kMostRunsSkipped of
  // them, until one is found.
  static constexpr unsigned kRunMissesAllowed = 32;
  static constexpr unsigned kMostRunsSkipped = 64;
  void missedRun() {
    runsSkipped_ = 0;
    if (++runMisses_ > kRunMissesAllowed) {
      runsToSkip_ = runsToSkip_ == 0 ? 1 : std::min(2 * runsToSkip_, kMostRunsSkipped);
    }
  }
  unsigned runMisses_ = 0;
  unsigned runsToSkip_ = 0;
  unsigned runsSkipped_ = 0;

 public:
  // The runs of tags read lately. What they say holds of their bytes wherever they
  // stand, so they may be kept from one document to the next, as the Word path keeps them; a
  // memo serves machines of one handler type (a run's nextHeeded is its handler's).
  struct Memo {
    // The runs' entries, one after another as they are entered (one that puts out another
    // takes its room where it fits). Made when the first run is entered, and left as memory
    // gives it: only the pages entries are written to are touched, and a reader that enters
    // no run (most short documents) allocates none. Once full, every run is forgotten and it
    // fills again from its start.
    std::unique_ptr<char[]> runStore;
    std::size_t runStoreUsed = 0;
    std::array<RunHead, kNoRun> heads = {};
    // By slot, the hash of the last run that went there unknown. A run is entered the second
    // time it comes: one that comes once (a tag with an attribute value of its own, say) costs
    // no entering and puts out none that comes again.
    std::array<std::uint64_t, kNoRun> seen = {};
  };

 protected:
  // The machine's own, or one lent to it.
  std::unique_ptr<Memo> ownMemo_;
  Memo* memo_;

  // Character data and CDATA sections: a CR or ']' whose meaning the next byte decides.
  bool crPending_ = false;
  int brackets_ = 0;

  // A reference, in character data or an attribute value.
  Ref ref_ = Ref::kStart;
  bool refInValue_ = false;
  char refName_[4] = {};
  int refLen_ = 0;
  std::uint32_t refValue_ = 0;
  char refOut_[4] = {};

  // After "<!": the keyword being matched ("--", "[CDATA[" or "DOCTYPE"), then comments.
  const char* keyword_ = nullptr;
  std::size_t keywordPos_ = 0;
  St keywordThen_ = St::kError;
  int dashes_ = 0;

  // Processing instructions and the XML declaration.
  Pi pi_ = Pi::kTarget;
  bool piAtStart_ = false;
  char piTarget_[3] = {};
  std::size_t piTargetLen_ = 0;
  std::string decl_;  // as xmlDecl() keeps it: a few dozen bytes

  // The DOCTYPE.
  Dt dt_ = Dt::kRootName;
  bool dtSpace_ = false;
  bool dtPubid_ = false;
  bool inSubset_ = false;
  Dt dtAfterLiteral_ = Dt::kAfterId;
  std::size_t dtNameLen_ = 0;
  char word_[8] = {};  // a DOCTYPE keyword being read
  std::size_t wordLen_ = 0;
};

// A handler that, while idle(), is told of the start and end of elements whose local names
// ignores() holds of for nothing: neither call changes anything it has or does, idle() included.
// A run of tags read before then tells it of only the others while it is idle.
template <class H>
concept IgnoresWhileIdle = requires(const H& h, std::string_view localName) {
  { h.idle() } -> std::same_as<bool>;
  { H::ignores(localName) } -> std::same_as<bool>;
};

// The steps that report to the handler (character data, references and tags) and the loop that
// runs every step; defined in xml_machine_hot.h. H has Handler's startElement, endElement and
// characters; it need not derive from Handler, and may be IgnoresWhileIdle.
template <class H>
class Machine : public MachineBase {
 public:
  explicit Machine(H& handler, Memo* memo = nullptr) : MachineBase(memo), handler_(handler) {}

  bool feed(const char* p, const char* end);

 private:
  bool run(const char* p, const char* end);

  // Hot: character data and tags.
  const char* misc(const char* p, const char* end);
  const char* content(const char* p, const char* end);
  template <bool kInCData>
  const char* characterData(const char* p, const char* end);
  const char* ref(const char* p, const char* end);
  const char* lt(const char* p, const char* end);
  // The common tag in character data, read straight through when it lies whole in the input
  // and holds nothing unusual; nullptr (with nothing done) leaves it to lt().
  const char* wholeTag(const char* p, const char* end);
  const char* wholeStartTag(const char* p, const char* end);
  const char* wholeEndTag(const char* p, const char* end);
  // A run of tags from the '<' at p that is one of the memo's runs, done as it was done before;
  // nullptr (with nothing done) when it is not one, *key then telling where it would go.
  const char* knownRun(const char* p, const char* end, RunKey* key);
  // Does the run `known` at p if the elements it closes are open; nullptr (with nothing done)
  // when they are not.
  const char* replayRun(const KnownRun& known, const char* p);
  // Sets the run's nextHeeded, for an IgnoresWhileIdle handler.
  static void noteHeededEvents(KnownRun& known);
  const char* startTag(const char* p, const char* end, St at);
  const char* endTag(const char* p, const char* end);
  const char* openElement(const char* p, bool empty);
  const char* closeElement(const char* p);

  void characters(const char* b, const char* e) {
    if (b != e) handler_.characters(std::string_view(b, static_cast<std::size_t>(e - b)));
  }
  void characters(std::string_view s) { handler_.characters(s); }

  H& handler_;
};

// Skips name characters from p; `first` when p is where the name starts. Stops at the first
// byte that cannot continue the name, without judging it: whoever reads on decides whether it
// is allowed there.
inline const char* MachineBase::skipName(const char* p, const char* end, bool first) {
  char32_t cp;
  if (first && p != end) {
    if (byteAt(p) < 0x80) {
      if (!is(p, kNameStart)) return p;
      ++p;
    } else {
      const int n = charLength(p, end, &cp);
      if (n == 0 || !isNameStartCp(cp)) return p;
      p += n;
    }
  }
  for (;;) {
    p = scan_.next(p, end, &Masks::notName);
    if (p == end || !scan_.nonAsciiAt(p)) return p;
    const int n = charLength(p, end, &cp);
    if (n == 0 || !isNameCp(cp)) return p;
    p += n;
  }
}

}  // namespace ostrevo::xml::internal
