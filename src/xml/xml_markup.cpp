// The markup that Word's main part rarely or never holds: comments, processing instructions,
// the XML declaration, CDATA sections and the DOCTYPE.
#include <cstring>
#include <string_view>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_decl.h"
#include "xml/internal/xml_machine.h"

namespace ostrevo::xml::internal {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// More than a well-formed XML declaration keeps (xmlDecl()).
constexpr std::size_t kLongestXmlDecl = 64;

}  // namespace

// After "<!": "--", "[CDATA[" or "DOCTYPE", matched byte by byte since a piece may end
// anywhere in it.
const char* MachineBase::bang(const char* p, const char* end) {
  if (keyword_ == nullptr) {
    if (p == end) return p;
    switch (*p) {
      case '-':
        keyword_ = "--";
        keywordThen_ = St::kComment;
        break;
      case '[':
        if (open_.empty()) return fail(p, "CDATA section outside the root element");
        keyword_ = "[CDATA[";
        keywordThen_ = St::kCData;
        break;
      case 'D':
        if (rootSeen_ || sawDoctype_) {
          return fail(p, "DOCTYPE after the root element, or a second one");
        }
        keyword_ = "DOCTYPE";
        keywordThen_ = St::kDoctype;
        break;
      default:
        return fail(p, "expected a comment, a CDATA section or the DOCTYPE after '<!'");
    }
    keywordPos_ = 1;
    ++p;
  }
  for (; keyword_[keywordPos_] != '\0'; ++keywordPos_, ++p) {
    if (p == end) return p;
    if (*p != keyword_[keywordPos_]) return fail(p, "unknown markup after '<!'");
  }
  st_ = keywordThen_;
  switch (keywordThen_) {
    case St::kComment:
      return comment(p, end);
    case St::kCData:
      // The content is character data, which Machine<H> reports: its loop goes on from here.
      crPending_ = false;
      brackets_ = 0;
      return p;
    default:
      sawDoctype_ = true;
      dt_ = Dt::kRootName;
      dtSpace_ = false;
      return doctype(p, end);
  }
}

// After "<!--": no "--" until the closing "-->".
const char* MachineBase::comment(const char* p, const char* end) {
  return body(p, end, kCommentEnd);
}

const char* MachineBase::body(const char* p, const char* end, const BodyEnd& e) {
  while (p != end) {
    if (marks_ == 0) {
      p = skipClass(p, end, e.plain);
      if (p == end) return p;
      if (*p == e.mark) {
        marks_ = 1;
        ++p;
      } else if (byteAt(p) >= 0x80) {
        p = nonAscii(p, end);
        if (p == nullptr) return p;
      } else {
        return fail(p, e.control);
      }
    } else if (marks_ < e.marks) {
      if (*p == e.mark) {
        ++marks_;
        ++p;
      } else {
        marks_ = 0;  // the byte is judged like any other
      }
    } else if (*p == '>') {
      marks_ = 0;  // for the next body
      st_ = base();
      return p + 1;
    } else if (e.notEnded != nullptr) {
      return fail(p, e.notEnded);
    } else {
      marks_ = 0;  // the byte is judged like any other
    }
  }
  return p;
}

void MachineBase::startPi(bool atStart) {
  st_ = St::kPi;
  pi_ = Pi::kTarget;
  piTargetLen_ = 0;
  piAtStart_ = atStart;
}

// After "<?": the target, then anything up to "?>". The target "xml" in any letter case is
// reserved: exactly "xml" at the very start of the document is the XML declaration.
const char* MachineBase::pi(const char* p, const char* end) {
  while (p != end) {
    switch (pi_) {
      case Pi::kTarget: {
        const char* s = p;
        p = skipName(p, end, piTargetLen_ == 0);
        for (; s != p; ++s, ++piTargetLen_) {
          if (piTargetLen_ < sizeof piTarget_) piTarget_[piTargetLen_] = *s;
        }
        if (p == end) return p;
        if (piTargetLen_ == 0) return fail(p, "expected a processing instruction target");
        if (piTargetLen_ == 3 && lower(piTarget_[0]) == 'x' && lower(piTarget_[1]) == 'm' &&
            lower(piTarget_[2]) == 'l') {
          if (!piAtStart_ || std::memcmp(piTarget_, "xml", 3) != 0) {
            return fail(p, "the XML declaration is allowed only at the very start");
          }
          st_ = St::kXmlDecl;
          decl_.clear();
          return xmlDecl(p, end);
        }
        if (*p == '?') {
          pi_ = Pi::kTargetQuestion;
        } else if (is(p, kSpace)) {
          pi_ = Pi::kBody;
        } else {
          return fail(p, "expected white space or '?>' after the target");
        }
        ++p;
        break;
      }
      case Pi::kTargetQuestion:
        if (*p != '>') return fail(p, "expected '>' after '?'");
        st_ = base();
        return p + 1;
      case Pi::kBody:
        return body(p, end, kPiEnd);
    }
  }
  return p;
}

// The XML declaration is kept until "?>" and then checked; its grammar is all ASCII. Of a run
// of white space only its first byte is kept, and of a run of digits its first two: the
// grammar takes a run of either, or refuses it, whatever its length, so what is kept is
// well-formed exactly when the declaration is. Kept so, a well-formed one is at most 56
// bytes (blanks around each '=', a version of two digits after "1.", "UTF-8" and "yes"), so
// one that grows beyond kLongestXmlDecl is refused at once rather than held whole.
const char* MachineBase::xmlDecl(const char* p, const char* end) {
  for (; p != end; ++p) {
    if (*p == '>' && !decl_.empty() && decl_.back() == '?') {
      decl_.pop_back();
      if (const char* what = checkXmlDecl(decl_)) return fail(p, what);
      st_ = St::kMisc;
      return p + 1;
    }
    if (byteAt(p) >= 0x80 || !is(p, kChar)) return fail(p, "malformed XML declaration");
    const std::size_t n = decl_.size();
    if (is(p, kSpace) && n >= 1 && is(&decl_[n - 1], kSpace)) continue;
    if (isDigit(*p) && n >= 2 && isDigit(decl_[n - 1]) && isDigit(decl_[n - 2])) continue;
    if (n == kLongestXmlDecl) return fail(p, "malformed XML declaration");
    decl_.push_back(*p);
  }
  return p;
}

// After "<!DOCTYPE": read through and forgotten. The head is checked by its grammar; in the
// internal subset comments and processing instructions are read as anywhere else, and the
// declarations only as far as finding their end: '>' outside quoted strings. Entities
// declared there are never expanded.
const char* MachineBase::doctype(const char* p, const char* end) {
  while (p != end) {
    if (dt_ < Dt::kSubset) {
      p = doctypeHead(p, end);
    } else if (dt_ == Dt::kDeclKeyword || dt_ == Dt::kDeclBody) {
      p = declaration(p, end);
    } else {
      p = subset(p, end);
    }
    if (p == nullptr || st_ != St::kDoctype) return p;
  }
  return p;
}

// The root element's name and the external ID, up to '[' or the closing '>'.
const char* MachineBase::doctypeHead(const char* p, const char* end) {
  while (p != end && dt_ < Dt::kSubset) {
    const char c = *p;
    const bool space = is(p, kSpace);
    switch (dt_) {
      case Dt::kRootName:
        if (space) {
          dtSpace_ = true;
          ++p;
          break;
        }
        if (!dtSpace_) return fail(p, "expected white space after DOCTYPE");
        dt_ = Dt::kInRootName;
        dtNameLen_ = 0;
        break;
      case Dt::kInRootName: {
        const char* q = skipName(p, end, dtNameLen_ == 0);
        dtNameLen_ += static_cast<std::size_t>(q - p);
        p = q;
        if (p == end) return p;
        if (dtNameLen_ == 0) return fail(p, "expected the root element's name in the DOCTYPE");
        dt_ = Dt::kAfterName;
        dtSpace_ = false;
        break;
      }
      case Dt::kAfterName:
      case Dt::kAfterId:
        if (space) {
          dtSpace_ = true;
          ++p;
        } else if (c == '[') {
          ++p;
          dt_ = Dt::kSubset;
          inSubset_ = true;
        } else if (c == '>') {
          st_ = St::kMisc;
          return p + 1;
        } else if (dt_ == Dt::kAfterName && dtSpace_ && (c == 'S' || c == 'P')) {
          dt_ = Dt::kInKeyword;
          wordLen_ = 0;
        } else {
          return fail(p, "malformed DOCTYPE");
        }
        break;
      case Dt::kInKeyword:
        if (is(p, kNameChar)) {
          if (wordLen_ == 6) return fail(p, "expected SYSTEM or PUBLIC in the DOCTYPE");
          word_[wordLen_++] = c;
          ++p;
          break;
        }
        {
          const std::string_view word(word_, wordLen_);
          if (word == "SYSTEM") {
            dt_ = Dt::kSystemLit;
          } else if (word == "PUBLIC") {
            dt_ = Dt::kPublicLit;
          } else {
            return fail(p, "expected SYSTEM or PUBLIC in the DOCTYPE");
          }
        }
        dtSpace_ = false;
        break;
      case Dt::kSystemLit:
      case Dt::kPublicLit:
      case Dt::kAfterPublic:
        if (space) {
          dtSpace_ = true;
          ++p;
          break;
        }
        if (!dtSpace_ || (c != '"' && c != '\'')) return fail(p, "expected a quoted literal");
        quote_ = c;
        dtPubid_ = dt_ == Dt::kPublicLit;
        dtAfterLiteral_ = dtPubid_ ? Dt::kAfterPublic : Dt::kAfterId;
        dt_ = Dt::kInLiteral;
        ++p;
        break;
      case Dt::kInLiteral:
        if (c == quote_) {
          ++p;
          dt_ = dtAfterLiteral_;
          dtSpace_ = false;
        } else if (dtPubid_) {
          if (!is(p, kPubid)) return fail(p, "character not allowed in a public identifier");
          ++p;
        } else if (byteAt(p) >= 0x80) {
          p = nonAscii(p, end);
          if (p == nullptr) return p;
        } else {
          if (!is(p, kChar)) return fail(p, "control character in the DOCTYPE");
          ++p;
        }
        break;
      default:
        break;
    }
  }
  return p;
}

// The internal subset between its '[' and ']', and the '>' after it: white space, parameter-
// entity references, comments, processing instructions and markup declarations.
const char* MachineBase::subset(const char* p, const char* end) {
  while (p != end) {
    const char c = *p;
    const bool space = is(p, kSpace);
    switch (dt_) {
      case Dt::kSubset:
        if (space) {
          ++p;
        } else if (c == '%') {
          ++p;
          dt_ = Dt::kPeRef;
          dtNameLen_ = 0;
        } else if (c == '<') {
          ++p;
          dt_ = Dt::kSubsetLt;
        } else if (c == ']') {
          ++p;
          inSubset_ = false;
          dt_ = Dt::kAfterSubset;
        } else {
          return fail(p, "malformed internal subset");
        }
        break;
      case Dt::kPeRef: {
        const char* q = skipName(p, end, dtNameLen_ == 0);
        dtNameLen_ += static_cast<std::size_t>(q - p);
        p = q;
        if (p == end) return p;
        if (dtNameLen_ == 0 || *p != ';') return fail(p, "malformed parameter-entity reference");
        ++p;
        dt_ = Dt::kSubset;
        break;
      }
      case Dt::kSubsetLt:
        if (c == '?') {
          dt_ = Dt::kSubset;
          startPi(false);
          return pi(p + 1, end);
        }
        if (c != '!') return fail(p, "malformed internal subset");
        ++p;
        dt_ = Dt::kSubsetBang;
        break;
      case Dt::kSubsetBang:
        if (c == '-') {
          ++p;
          dt_ = Dt::kSubsetComment;
        } else if (c >= 'A' && c <= 'Z') {
          dt_ = Dt::kDeclKeyword;
          wordLen_ = 0;
          return p;
        } else {
          return fail(p, "malformed internal subset");
        }
        break;
      case Dt::kSubsetComment:
        if (c != '-') return fail(p, "malformed comment");
        dt_ = Dt::kSubset;
        st_ = St::kComment;
        return comment(p + 1, end);
      case Dt::kAfterSubset:
        if (space) {
          ++p;
        } else if (c == '>') {
          st_ = St::kMisc;
          return p + 1;
        } else {
          return fail(p, "expected '>' after the internal subset");
        }
        break;
      default:
        return p;
    }
  }
  return p;
}

// A markup declaration in the subset, after "<!": its keyword, then everything to its '>'.
const char* MachineBase::declaration(const char* p, const char* end) {
  while (p != end) {
    const char c = *p;
    if (dt_ == Dt::kDeclKeyword) {
      if (c >= 'A' && c <= 'Z') {
        if (wordLen_ == sizeof word_) return fail(p, "unknown declaration");
        word_[wordLen_++] = c;
        ++p;
        continue;
      }
      const std::string_view word(word_, wordLen_);
      if (!is(p, kSpace) ||
          (word != "ELEMENT" && word != "ATTLIST" && word != "ENTITY" && word != "NOTATION")) {
        return fail(p, "unknown declaration");
      }
      dt_ = Dt::kDeclBody;
      quote_ = 0;
      continue;
    }
    if (quote_ == 0 && (c == '"' || c == '\'')) {
      quote_ = c;
      ++p;
    } else if (quote_ != 0 && c == quote_) {
      quote_ = 0;
      ++p;
    } else if (quote_ == 0 && c == '>') {
      dt_ = Dt::kSubset;
      return p + 1;
    } else if (quote_ == 0 && c == '<') {
      return fail(p, "'<' inside a declaration");
    } else if (byteAt(p) >= 0x80) {
      p = nonAscii(p, end);
      if (p == nullptr) return p;
    } else {
      if (!is(p, kChar)) return fail(p, "control character in the DOCTYPE");
      ++p;
    }
  }
  return p;
}

}  // namespace ostrevo::xml::internal
