// The steps of the XML reader's state machine that report to the handler, for any handler
// type: character data, references, tags and the loop that runs every step. Private to the XML
// reader; included where a Machine<H> is made: xml_reader.cpp for Reader (Machine<Handler>) and
// xml/xml_direct_reader.h for the Word path.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_machine.h"
#include "xml/internal/xml_simd.h"

namespace ostrevo::xml::internal {

template <class H>
bool Machine<H>::feed(const char* p, const char* end) {
  if (st_ == St::kError) return false;
  if (p == end) return true;  // an empty view may carry no pointer at all
  if (st_ == St::kDone) return failAt(offset_, "data after the end of the document");
  if (heldLen_ > 0) {
    // Complete the character cut off last time and run it alone. Only continuation bytes
    // can complete it; if another byte comes first, the short sequence fails as bad UTF-8.
    const int need = sequenceLength(static_cast<unsigned char>(held_[0])) - heldLen_;
    int take = 0;
    while (take < need && p + take != end && (byteAt(p + take) & 0xC0) == 0x80) ++take;
    std::memcpy(held_ + heldLen_, p, static_cast<std::size_t>(take));
    if (take < need && p + take == end) {
      heldLen_ += take;
      return true;
    }
    const int len = heldLen_ + take;
    heldLen_ = 0;
    if (!run(held_, held_ + len)) return false;
    p += take;
  }
  if (st_ == St::kTag) {
    // The carried tag takes the input up to its end, and is read once that has come.
    const char* const tagEnd = carriedTagEnd(p, end);
    const char* const taken = tagEnd == end ? end : tagEnd + 1;
    carry_.append(p, taken, taken);
    offset_ += static_cast<std::uint64_t>(taken - p);
    if (tagEnd == end) return true;
    if (!readCarriedTag()) return false;
    p = taken;
  }
  const std::size_t tail = incompleteTail(p, end);
  if (!run(p, end - tail)) return false;
  if (st_ == St::kTag) {
    // A character cut off in a tag waits with it.
    carry_.append(end - tail, end, end);
    offset_ += tail;
    return true;
  }
  std::memcpy(held_, end - tail, tail);
  heldLen_ = static_cast<int>(tail);
  return true;
}

template <class H>
bool Machine<H>::readCarriedTag() {
  enterCarry();
  const char* const end = carry_.at(carry_.size());
  const char* const p = tag(carry_.at(0), end);
  if (p == nullptr) {
    // It ends at its last byte ('>' or '<'), well read or in error at it or before: never cut.
    if (!failed()) failAt(carryOffset_ + carry_.size(), "a tag read but not ended");
    return false;
  }
  carry_.truncate(0);
  return true;
}

template <class H>
bool Machine<H>::finish() {
  if (st_ == St::kTag) {
    // The tag read as far as it goes, for an error in it; a character its end cuts off is not.
    const std::size_t tail = incompleteTail(carry_.at(0), carry_.at(carry_.size()));
    const std::size_t whole = carry_.size() - tail;
    enterCarry();
    if (tag(carry_.at(0), carry_.at(whole)) == nullptr && failed()) return false;
    if (tail > 0) {
      return failAt(carryOffset_ + whole, "UTF-8 sequence cut off by the end of the document");
    }
  }
  return MachineBase::finish();
}

template <class H>
bool Machine<H>::run(const char* p, const char* end) {
  spanStart_ = p;
  spanOffset_ = offset_;
  offset_ += static_cast<std::uint64_t>(end - p);
  scan_.forget();
  while (p != end) {
    switch (st_) {
      case St::kStart:
        p = start(p, end);
        break;
      case St::kMisc:
        p = misc(p, end);
        break;
      case St::kText:
        p = content(p, end);
        break;
      case St::kRef:
        p = ref(p, end);
        break;
      case St::kLt:
        p = lt(p, end);
        break;
      case St::kBang:
        p = bang(p, end);
        break;
      case St::kComment:
        p = comment(p, end);
        break;
      case St::kPi:
        p = pi(p, end);
        break;
      case St::kXmlDecl:
        p = xmlDecl(p, end);
        break;
      case St::kCData:
        p = characterData<true>(p, end);
        break;
      case St::kDoctype:
        p = doctype(p, end);
        break;
      case St::kTag:  // carried by feed(), never run
      case St::kDone:
      case St::kError:
        return false;
    }
    if (p == nullptr) return false;
  }
  return true;
}

// Outside the root element only white space may come between markup, and it is not reported.
template <class H>
const char* Machine<H>::misc(const char* p, const char* end) {
  for (;;) {
    const char* q = skipClass(p, end, kSpace);
    if (q != p) declAllowed_ = false;
    p = q;
    if (p == end) return p;
    if (*p != '<') {
      return fail(p, rootSeen_ ? "text after the root element" : "text before the root element");
    }
    p = lt(p + 1, end);
    if (p == nullptr || st_ != St::kMisc) return p;
  }
}

// Character data and the tags between it, for as long as neither runs out of input.
template <class H>
const char* Machine<H>::content(const char* p, const char* end) {
  for (;;) {
    // Between tags, mostly a few words of plain text.
    const std::size_t plain =
        end - p >= 32 && !crPending_ && brackets_ == 0 ? simd::plainTextLength(p) : 32;
    if (plain < 32) {
      characters(p, p + plain);
      p += plain;
    } else {
      p = characterData<false>(p, end);
      if (p == nullptr || p == end || st_ != St::kText) return p;
    }
    // Character data stopped at '<'. Most tags follow one another with no text between, and
    // most such runs of tags have been read before.
    const char* const run = p;
    if constexpr (kRunMemo) {
      const char* known = runs_.replay(p, end, open_, handler_);
      if (known != nullptr) {
        p = known;
        continue;
      }
    }
    // The tags read, as tag() read them, for the memo: tag() leaves each in runTags_ at
    // runTag_ (past the memo's most, the last slot, as such a run is not entered).
    runTag_ = 0;
    std::size_t tags = 0;
    bool whole = true;  // every one a tag with an ASCII name
    do {
      // In the root element lt() has nothing to check before a tag.
      if (end - p >= 2 && (p[1] == '/' || is(p + 1, kNameStart))) {
        p = tagOrCarry(p + 1, end);
      } else {
        whole = false;
        p = lt(p + 1, end);
      }
      if (p == nullptr || st_ != St::kText) return p;
      ++tags;
      if constexpr (kRunMemo)
        runTag_ = tags < RunMemo<H>::kMostRunTags ? tags : RunMemo<H>::kMostRunTags - 1;
    } while (p != end && *p == '<');
    if constexpr (kRunMemo) runs_.note(run, p, runTags_, tags, whole);
  }
}

// Reports character data: in content up to the next '<' (left unread) or '&', in a CDATA
// section up to its "]]>", or to the end of the input. Line ends are normalised on the way and
// "]]>" is refused in content. Text before an error is reported; a reference only once its
// ';' is read.
template <class H>
template <bool kInCData>
const char* Machine<H>::characterData(const char* p, const char* end) {
  if (p == end) return p;
  if (crPending_) {
    // A lone CR becomes LF; of a CR LF the LF that follows is kept instead.
    crPending_ = false;
    if (*p != '\n') characters(std::string_view("\n"));
  }
  // Brackets at the end of a piece wait for what follows them.
  while (brackets_ > 0) {
    if (p == end) return p;
    if (*p == ']') {
      if (brackets_ == 2) characters(std::string_view("]"));
      brackets_ = 2;
      ++p;
    } else if (*p == '>' && brackets_ == 2) {
      brackets_ = 0;
      if (!kInCData) return fail(p, "']]>' in character data");
      st_ = St::kText;
      return p + 1;
    } else {
      characters(std::string_view("]]", static_cast<std::size_t>(brackets_)));
      brackets_ = 0;
    }
  }
  const char* run = p;
  for (;;) {
    p = scan_.next(p, end, kInCData ? &Masks::cdata : &Masks::text);
    if (p == end) {
      characters(run, p);
      return p;
    }
    switch (*p) {
      case '<':
        characters(run, p);
        return p;
      case '&':
        characters(run, p);
        st_ = St::kRef;
        ref_ = Ref::kStart;
        refInValue_ = false;
        p = ref(p + 1, end);
        if (p == nullptr || st_ != St::kText) return p;
        run = p;
        continue;
      case ']':
        if (end - p >= 3) {
          if (p[1] == ']' && p[2] == '>') {
            characters(run, p);
            if (!kInCData) return fail(p + 2, "']]>' in character data");
            st_ = St::kText;
            return p + 3;
          }
        } else if (end - p == 1 || p[1] == ']') {
          characters(run, p);
          brackets_ = static_cast<int>(end - p);
          return end;
        }
        ++p;
        continue;
      case '\r':
        characters(run, p);
        if (p + 1 == end) {
          crPending_ = true;
          return end;
        }
        if (p[1] != '\n') characters(std::string_view("\n"));
        run = ++p;  // of a CR LF, the LF stands for the pair
        continue;
      default:
        if (byteAt(p) >= 0x80) {
          const char* q = nonAsciiChar(p, end);
          if (q == nullptr) {
            characters(run, p);
            return nullptr;
          }
          p = q;
          continue;
        }
        characters(run, p);
        return fail(p, kInCData ? "control character in a CDATA section"
                                : "control character in character data");
    }
  }
}

// After '&': the five predefined entities and character references to XML characters.
template <class H>
const char* Machine<H>::ref(const char* p, const char* end) {
  static const char* const kNotPredefined = "reference to an entity other than the predefined ones";
  for (; p != end; ++p) {
    const unsigned char c = byteAt(p);
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    unsigned hex = 16;
    if (digit) hex = c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') hex = (c | 0x20) - 'a' + 10;
    switch (ref_) {
      case Ref::kStart:
        if (c == '#') {
          ref_ = Ref::kHash;
          refValue_ = 0;
          continue;
        }
        if (!letter) {
          // Any other name is an entity that is not predefined: the same error, told apart
          // from a '&' that starts no reference at all.
          char32_t cp;
          const bool name =
              c < 0x80 ? is(p, kNameStart) : charLength(p, end, &cp) != 0 && isNameStartCp(cp);
          return fail(p, name ? kNotPredefined : "bad reference");
        }
        refName_[0] = static_cast<char>(c);
        refLen_ = 1;
        ref_ = Ref::kName;
        continue;
      case Ref::kName:
        if (letter && refLen_ < 4) {
          refName_[refLen_++] = static_cast<char>(c);
          continue;
        }
        if (c != ';') {
          char32_t cp;
          const bool name =
              c < 0x80 ? is(p, kNameChar) : charLength(p, end, &cp) != 0 && isNameCp(cp);
          return fail(p, name ? kNotPredefined : "bad reference");
        }
        {
          const std::string_view name(refName_, static_cast<std::size_t>(refLen_));
          const char* out = name == "amp"    ? "&"
                            : name == "lt"   ? "<"
                            : name == "gt"   ? ">"
                            : name == "quot" ? "\""
                            : name == "apos" ? "'"
                                             : nullptr;
          if (out == nullptr) return fail(p, kNotPredefined);
          if (!refInValue_) {
            st_ = St::kText;
            characters(std::string_view(out, 1));
          }
        }
        return p + 1;
      case Ref::kHash:
        if (c == 'x') {
          ref_ = Ref::kHexFirst;
          continue;
        }
        if (!digit) return fail(p, "bad character reference");
        ref_ = Ref::kDec;
        refValue_ = hex;
        continue;
      case Ref::kHexFirst:
      case Ref::kDec:
      case Ref::kHex: {
        const unsigned radix = ref_ == Ref::kDec ? 10 : 16;
        if (hex < radix) {
          // Leading zeros are allowed, so only the value is bounded, not the digit count.
          refValue_ = std::min<std::uint32_t>(refValue_ * radix + hex, 0x110000);
          if (ref_ == Ref::kHexFirst) ref_ = Ref::kHex;
          continue;
        }
        if (c != ';' || ref_ == Ref::kHexFirst) return fail(p, "bad character reference");
        if (!isXmlChar(refValue_))
          return fail(p, "character reference to a character XML does not allow");
        if (refInValue_) return p + 1;
        st_ = St::kText;
        characters(refOut_, refOut_ + encodeUtf8(refValue_, refOut_));
        return p + 1;
      }
    }
  }
  return p;
}

// After '<': which kind of markup, and whether it may stand here.
template <class H>
const char* Machine<H>::lt(const char* p, const char* end) {
  if (p == end) {
    st_ = St::kLt;
    return p;
  }
  const bool atStart = declAllowed_;
  declAllowed_ = false;
  switch (*p) {
    case '/':
      if (open_.empty()) return fail(p, "end tag outside the root element");
      return tagOrCarry(p, end);
    case '?':
      startPi(atStart);
      return pi(p + 1, end);
    case '!':
      st_ = St::kBang;
      keyword_ = nullptr;
      return bang(p + 1, end);
    default:
      if (rootSeen_ && open_.empty()) return fail(p, "a second root element");
      rootSeen_ = true;
      return tagOrCarry(p, end);
  }
}

template <class H>
inline const char* Machine<H>::tagOrCarry(const char* p, const char* end) {
  const char* q = tag(p, end);
  if (q != nullptr || failed()) return q;
  carryTag(p, end);
  return end;
}

template <class H>
const char* Machine<H>::tag(const char* p, const char* end) {
  if (p == end) return nullptr;
  if (*p == '/') {
    // An end tag: the innermost open element's name, byte for byte, S? and '>'.
    const char* const name = ++p;
    const std::string_view open = open_.name();
    const std::size_t len = open.size();
    if (len < 16 && end - p >= 16) {
      // A short name is matched in one step; the name buffer may be read 16 bytes on.
      const std::size_t differs = simd::firstDifference16(p, open.data(), len);
      if (differs != len) return fail(p + differs, "end tag does not match the start tag");
    } else {
      const std::size_t n = std::min(len, static_cast<std::size_t>(end - p));
      const char* differs = std::mismatch(p, p + n, open.data()).first;
      if (differs != p + n) return fail(differs, "end tag does not match the start tag");
      if (n < len) return nullptr;
    }
    p += len;
    // A longer name in the end tag fails here too: its next byte is neither S nor '>'.
    if (p != end && *p != '>') p = skipClass(p, end, kSpace);
    if (p == end) return nullptr;
    if (*p != '>') return fail(p, "end tag does not match the start tag");
    runTags_[runTag_] = {name, len, open_.localStart(), TagRead::Kind::kEnd};
    return closeElement(p + 1);
  }

  // A start tag: the name, then attributes, each after white space, and '>' or "/>".
  const char* const name = p;
  p = pastName(p, end);
  if (p == end) return nullptr;
  if (p == name) return fail(p, "expected an element name");
  const char* const nameEnd = p;
  attrs_.clear(name);
  for (;;) {
    // After the name or an attribute value: most often one blank, then the next attribute or the
    // end of the tag.
    const char* const blank = p;
    if (*p == ' ') ++p;
    if (p != end && is(p, kSpace)) p = skipClass(p, end, kSpace);
    if (p == end) return nullptr;
    if (*p == '>' || *p == '/') break;
    if (p == blank) return fail(p, "expected white space, '>' or '/>' in a start tag");
    const char* const attr = p;
    p = pastName(p, end);
    if (p == end) return nullptr;
    if (p == attr) return fail(p, "expected an attribute name");
    if (!attrs_.add(attr, static_cast<std::size_t>(p - attr))) {
      return fail(attr, "start tag of more than 4 GiB");
    }
    if (*p != '=') {
      p = skipClass(p, end, kSpace);
      if (p == end) return nullptr;
      if (*p != '=') return fail(p, "expected '=' after an attribute name");
    }
    ++p;
    if (p != end && is(p, kSpace)) p = skipClass(p, end, kSpace);
    if (p == end) return nullptr;
    const char quote = *p;
    if (quote != '"' && quote != '\'') return fail(p, "expected a quoted attribute value");
    ++p;
    for (;;) {
      p = scan_.next(p, end, &Masks::value);
      if (p == end) return nullptr;
      const char c = *p;
      if (c == quote) break;
      if (c == '"' || c == '\'' || c == '\t' || c == '\n' || c == '\r') {
        ++p;
      } else if (c == '&') {
        ref_ = Ref::kStart;
        refInValue_ = true;
        p = ref(p + 1, end);
        if (p == nullptr || p == end) return nullptr;  // an error, or cut off
      } else if (byteAt(p) >= 0x80) {
        p = nonAsciiChar(p, end);
        if (p == nullptr) return p;
      } else {
        return fail(
            p, c == '<' ? "'<' in an attribute value" : "control character in an attribute value");
      }
    }
    if (++p == end) return nullptr;
  }
  const bool empty = *p == '/';
  if (empty) {
    if (++p == end) return nullptr;
    if (*p != '>') return fail(p, "expected '>' after '/' in a start tag");
  }
  if (attrs_.count() > 1 && attrs_.hasDuplicate()) return fail(p, "duplicate attribute");
  ++p;

  // Elements are told apart by the part of the name after the prefix.
  const std::size_t len = static_cast<std::size_t>(nameEnd - name);
  if (empty) {
    // Opened and closed at once: its name need not be kept.
    const std::size_t local = localPartStart(name, len, end - name >= 16);
    runTags_[runTag_] = {name, len, local, TagRead::Kind::kEmpty};
    const std::string_view localName(name + local, len - local);
    handler_.startElement(localName);
    handler_.endElement(localName);
    st_ = open_.empty() ? St::kMisc : St::kText;
    return p;
  }
  if (len <= OpenNames::kShortName && end - name >= 16) {
    open_.open(name, len);
  } else {
    open_.beginName();
    open_.appendName(name, nameEnd, end);
    open_.open();
  }
  runTags_[runTag_] = {name, len, open_.localStart(), TagRead::Kind::kStart};
  handler_.startElement(open_.localName());
  st_ = St::kText;
  return p;
}

template <class H>
[[gnu::always_inline]] inline const char* Machine<H>::closeElement(const char* p) {
  handler_.endElement(open_.localName());
  open_.close();
  st_ = open_.empty() ? St::kMisc : St::kText;
  return p;
}

}  // namespace ostrevo::xml::internal
