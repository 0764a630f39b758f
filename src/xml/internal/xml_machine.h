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
// A tag is never resumed: tag() reads one whole, start, end or empty, or reads none. One that
// the end of a piece cuts off is kept (carry_) and carried on to the front of the next piece,
// with only a quote's state (carriedTagEnd()), until its '>' (or a '<', which ends it as an
// error) has come; then tag() reads it from there, with its offsets in the document. Errors
// keep their offsets: the text before it is reported as it comes, and nothing after it is
// read until it is. Comments, processing instructions, CDATA sections, the DOCTYPE and
// references in character data, which may be as long as the document, are read as they come.
//
// So what survives between pieces is the names of the open elements, the bytes of a tag cut
// off, a few bytes of a reference, and the XML declaration. Beside it the machine keeps a memo
// of the runs of tags it read, by their bytes, to take them at once when they come again
// (xml_run_memo.h, called twice in content()); a reader of document after document may keep
// that too (RunMemo<H>, one per handler type).
//
// The machine is two classes. MachineBase holds all of that state and the steps that report
// nothing (the markup other than tags in xml_markup.cpp, a few helpers in xml_reader.cpp):
// compiled once. Machine<H> adds the steps that report elements and text and the loop that
// runs every step, defined in xml_machine_hot.h for any handler type H with Handler's three
// functions, so that its calls to them are direct and can be made inline. Reader runs
// Machine<Handler>, through virtual calls; the Word path runs the Machine of its own text
// gatherer. Both are the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_names.h"
#include "xml/internal/xml_run_memo.h"
#include "xml/internal/xml_scan.h"
#include "xml/xml_reader.h"

// The run memo (xml_run_memo.h), which a build can leave out (the benchmark builds without it,
// bench/xml_layers.sh, to measure what it gains).
#ifndef OSTREVO_XML_RUN_MEMO
#define OSTREVO_XML_RUN_MEMO 1
#endif

namespace ostrevo::xml::internal {

inline constexpr bool kRunMemo = OSTREVO_XML_RUN_MEMO != 0;

class MachineBase {
 public:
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
    kTag,    // in a tag the end of a piece cut off: its bytes so far are in carry_
    kBang,   // after "<!", then matching the keyword
    kComment,
    kPi,
    kXmlDecl,
    kCData,
    kDoctype,
    kDone,
    kError,
  };
  enum class Ref : std::uint8_t { kStart, kName, kHash, kDec, kHexFirst, kHex };
  enum class Pi : std::uint8_t { kTarget, kTargetQuestion, kBody };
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
  // skipName() from where a name is to start (p != end), an ASCII name in the Scanner's steps.
  [[gnu::always_inline]] const char* pastName(const char* p, const char* end) {
    if (!is(p, kNameStart)) return skipName(p, end, true);
    p = scan_.next(p + 1, end, &Masks::notName);
    return p == end || !scan_.nonAsciiAt(p) ? p : skipName(p, end, false);
  }
  // At a byte from 0x80 up: the XML characters that start there are skipped, or it is an error.
  const char* nonAscii(const char* p, const char* end) {
    const char* q = skipNonAscii(p, end);
    return q != p ? q : fail(p, "bad UTF-8 or a character XML does not allow");
  }
  // The same for the one character there, where the Scanner stopped at it: the Scanner takes
  // the characters after it, mostly a block at a time. (It stops at each non-ASCII character
  // of a block that is not all whole characters: one with a bad one, or the last before the
  // end of the input; the text after it is not to be gone through a character at a time.)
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
  // The body of a comment or a processing instruction: bytes of class `plain` skipped, other
  // characters checked, a control character refused, and the end found: `marks` of `mark` in a
  // row, then '>'. Where `notEnded` is set, those marks must be followed by '>' (a comment's
  // "--"); otherwise they are ordinary bytes when they are not.
  struct BodyEnd {
    char mark;
    int marks;
    std::uint16_t plain;
    const char* control;
    const char* notEnded;
  };
  // What ends a comment ("-->", with "--" refused inside it) and a processing instruction
  // ("?>").
  static constexpr BodyEnd kCommentEnd = {'-', 2, kCommentPlain, "control character in a comment",
                                          "'--' inside a comment"};
  static constexpr BodyEnd kPiEnd = {'?', 1, kPiPlain,
                                     "control character in a processing instruction", nullptr};
  const char* body(const char* p, const char* end, const BodyEnd& e);
  const char* xmlDecl(const char* p, const char* end);
  const char* doctype(const char* p, const char* end);
  const char* doctypeHead(const char* p, const char* end);
  const char* subset(const char* p, const char* end);
  const char* declaration(const char* p, const char* end);
  void startPi(bool atStart);

  // Where the tag carried in carry_ ends in [p, end): the first '<', or the first '>' outside an
  // attribute value; end when it does not end there. A tag that is read well ends at that '>';
  // one that does not is in error at that byte or before it (a quote outside a value, like a
  // '<' anywhere in a tag, is an error where it stands).
  const char* carriedTagEnd(const char* p, const char* end);
  // A tag cut off at the end of [tag, end) is carried from tag, the byte after its '<'.
  void carryTag(const char* tag, const char* end);
  // The carried tag is to be read: the input is carry_ from here on.
  void enterCarry() {
    spanStart_ = carry_.at(0);
    spanOffset_ = carryOffset_;
    scan_.forget();
  }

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

  // A tag the end of a piece cut off: its bytes from the one after '<', where the first of them
  // is in the document, and the quote of the attribute value they end in, or 0.
  NameBuffer carry_{0};
  std::uint64_t carryOffset_ = 0;
  char carryQuote_ = 0;
  // The attributes of the start tag being read.
  AttributeNames attrs_;

  char quote_ = 0;  // of the DOCTYPE literal or declaration string being read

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
  // Of the end of a comment's or processing instruction's body, in a row; 0 again when it ends
  // (an error ends the reading).
  int marks_ = 0;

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

// The steps that report to the handler (character data, references and tags) and the loop that
// runs every step; defined in xml_machine_hot.h. H has Handler's startElement, endElement and
// characters; it need not derive from Handler, and may be IgnoresWhileIdle.
template <class H>
class Machine : public MachineBase {
 public:
  // Remembers the runs it reads in memo, or in a memo of its own when that is null.
  explicit Machine(H& handler, RunMemo<H>* memo = nullptr)
      : ownMemo_(memo == nullptr ? std::make_unique<RunMemo<H>>() : nullptr),
        runs_(memo == nullptr ? *ownMemo_ : *memo),
        handler_(handler) {}

  bool feed(const char* p, const char* end);
  bool finish();

 private:
  bool run(const char* p, const char* end);

  // Hot: character data and tags.
  const char* misc(const char* p, const char* end);
  const char* content(const char* p, const char* end);
  template <bool kInCData>
  const char* characterData(const char* p, const char* end);
  const char* ref(const char* p, const char* end);
  const char* lt(const char* p, const char* end);
  // The one reader of start, end and empty tags, from the byte after '<'. A tag that lies whole
  // in [p, end) is read and reported, and the byte after it returned; nullptr after an error;
  // and nullptr, with nothing done and no error, for a tag the end of the input cuts off.
  const char* tag(const char* p, const char* end);
  // tag(), or the tag carried when the input cuts it off (end is returned then).
  const char* tagOrCarry(const char* p, const char* end);
  // The carried tag, its end come: read from carry_. False after an error.
  bool readCarriedTag();
  const char* closeElement(const char* p);

  void characters(const char* b, const char* e) {
    if (b != e) handler_.characters(std::string_view(b, static_cast<std::size_t>(e - b)));
  }
  void characters(std::string_view s) { handler_.characters(s); }

  // What tag() read, at runTag_: content() moves it along the run of tags it reads for the
  // memo, so each is written in place (a copy right after tag()'s stores would wait for them).
  TagRead runTags_[kRunMemo ? RunMemo<H>::kMostRunTags : 1] = {};
  std::size_t runTag_ = 0;
  std::unique_ptr<RunMemo<H>> ownMemo_;  // where none is lent
  typename RunMemo<H>::Reading runs_;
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
