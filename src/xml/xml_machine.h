// The state machine behind Reader. Private to the XML reader.
//
// Every step function takes the unread input [p, end), consumes what it can and returns where
// it stopped: end when the input ran out in the middle of a token (the state says where to go
// on), or nullptr after an error. Input always ends on a character boundary: feed() holds back
// a UTF-8 sequence cut off at the end of a piece and runs it on its own once it is complete,
// so no step ever has to resume inside a character.
//
// What survives between pieces is only what an unfinished token needs: the names of the open
// elements (one string, with offsets), the attribute names of the start tag being read (for
// the duplicate check), a few bytes of a reference, and the XML declaration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/xml_name_buffer.h"
#include "xml/xml_reader.h"

namespace ostrevo::xml {

class Machine {
 public:
  explicit Machine(Handler& handler) : handler_(handler) {}

  bool feed(const char* p, const char* end);
  bool finish();
  bool failed() const { return st_ == St::kError; }
  const std::string& error() const { return error_; }

 private:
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
    kRootName,  // S, then the root element's name
    kInRootName,
    kAfterName,  // S? then '[', '>' or, after S, SYSTEM or PUBLIC
    kInKeyword,
    kSystemLit,  // S, then a quoted system literal
    kPublicLit,  // S, then a quoted public identifier
    kInLiteral,
    kAfterPublic,  // S, then the system literal
    kAfterId,      // S? then '[' or '>'
    kSubset,       // the internal subset: S, a parameter-entity reference, '<' or ']'
    kPeRef,
    kSubsetLt,
    kSubsetBang,
    kSubsetComment,  // after "<!-" in the subset
    kDeclKeyword,
    kDeclBody,     // to the closing '>', quoted strings skipped whole
    kAfterSubset,  // S? then '>'
  };

  bool run(const char* p, const char* end);

  // Hot: character data and tags (xml_reader.cpp).
  const char* start(const char* p, const char* end);
  const char* misc(const char* p, const char* end);
  const char* content(const char* p, const char* end);
  const char* text(const char* p, const char* end);
  const char* ref(const char* p, const char* end);
  const char* lt(const char* p, const char* end);
  const char* startTag(const char* p, const char* end);
  const char* endTag(const char* p, const char* end);
  const char* attributes(const char* p, const char* end);
  const char* openElement(const char* p, bool empty);
  const char* started(const char* p, bool empty);
  const char* closeElement(const char* p);
  bool hasDuplicateAttribute();

  // Cold: the rest of the markup (xml_markup.cpp).
  const char* bang(const char* p, const char* end);
  const char* comment(const char* p, const char* end);
  const char* pi(const char* p, const char* end);
  const char* xmlDecl(const char* p, const char* end);
  const char* cdata(const char* p, const char* end);
  const char* doctype(const char* p, const char* end);

  // The state to return to when a comment or processing instruction ends.
  St base() const {
    if (inSubset_) return St::kDoctype;
    return open_.empty() ? St::kMisc : St::kText;
  }
  void characters(const char* b, const char* e) {
    if (b != e) handler_.characters(std::string_view(b, static_cast<std::size_t>(e - b)));
  }
  void characters(std::string_view s) { handler_.characters(s); }
  std::string_view openName() const { return names_.from(open_.back().start); }
  const char* fail(const char* at, const char* what);
  bool failAt(std::uint64_t offset, const char* what);

  Handler& handler_;
  St st_ = St::kStart;
  std::string error_;

  // Where the input being run sits in the document, for error messages.
  const char* spanStart_ = nullptr;
  std::uint64_t spanOffset_ = 0;
  std::uint64_t offset_ = 0;  // of the next byte to run

  // A UTF-8 sequence cut off at the end of the last piece.
  char held_[4] = {};
  int heldLen_ = 0;

  // Open elements: qualified names one after another in names_.
  struct Open {
    std::size_t start;
    std::size_t local;  // where the local name starts
  };
  NameBuffer names_;
  std::vector<Open> open_;
  bool rootSeen_ = false;
  bool declAllowed_ = true;  // nothing but a byte-order mark read yet
  bool sawDoctype_ = false;

  // The start tag being read: its attribute names as (offset, length) in attrNames_.
  NameBuffer attrNames_;
  std::vector<std::pair<std::size_t, std::size_t>> attrs_;
  std::vector<std::string_view> sorted_;
  bool sawSpace_ = false;
  char quote_ = 0;

  std::size_t endMatched_ = 0;  // bytes of the end tag's name matched so far

  Ref ref_ = Ref::kStart;
  bool refInValue_ = false;
  char refName_[4] = {};
  int refLen_ = 0;
  std::uint32_t refValue_ = 0;
  char refOut_[4] = {};

  // Character data and CDATA sections: a CR or ']' whose meaning the next byte decides.
  bool crPending_ = false;
  int brackets_ = 0;

  const char* keyword_ = nullptr;  // matching "--", "[CDATA[" or "DOCTYPE" after "<!"
  std::size_t keywordPos_ = 0;
  St keywordThen_ = St::kError;

  int dashes_ = 0;

  Pi pi_ = Pi::kTarget;
  bool piAtStart_ = false;
  char piTarget_[3] = {};
  std::size_t piTargetLen_ = 0;
  std::string decl_;

  Dt dt_ = Dt::kRootName;
  bool dtSpace_ = false;
  bool dtPubid_ = false;
  bool inSubset_ = false;
  Dt dtAfterLiteral_ = Dt::kAfterId;
  std::size_t dtNameLen_ = 0;
  char word_[8] = {};  // a DOCTYPE keyword being read
  std::size_t wordLen_ = 0;
};

}  // namespace ostrevo::xml
