// The XML reader against expat, on generated Word-like documents and mutations of them.
//
// Both readers must give the same verdict (error or not) and the same Word text up to their
// first error. Word text: the start of an element whose local name is "p" appends a line feed
// if a paragraph is open and opens one; a "t" element's own character data (not that of its
// child elements) is appended when it ends; the end of a "p" appends a line feed and closes
// the paragraph. expat runs without namespace processing, so its local name is the part of the
// qualified name after the first ':', as ours is.
//
// Differences between the two that are known and accounted for (each counted and reported):
//   entity   expat expands entities declared in the internal subset (in text and in attribute
//            values), and once the DOCTYPE has an external ID or a parameter-entity reference
//            it skips references to undeclared entities instead of failing. We never expand
//            and fail at any reference but the five predefined ones. Accounted when we fail at
//            an entity reference in a document with a DOCTYPE: our text must then be a prefix
//            of expat's.
//   doctype  expat checks the grammar of every declaration in the internal subset; we only
//            find where each ends (at '>' outside quoted strings). Accounted when expat fails
//            inside a markup declaration (<!ELEMENT, <!ATTLIST, <!ENTITY, <!NOTATION): expat's
//            text (empty, as the root has not started) must be a prefix of ours.
//   version  expat takes any version number in the XML declaration; we require 1.x as the
//            grammar says. Accounted when we fail on the declaration and its version is not
//            '1.' followed by digits: our text (empty) must be a prefix of expat's.
// Steered around instead of accounted for:
//   - expat's names follow the older (fourth edition) character classes, ours the fifth
//     edition's; generated names, and characters inserted by mutations, use only non-ASCII
//     characters that are name characters under both. A byte-order mark (U+FEFF, a name
//     character only in the fifth edition) is inserted only at the start of a document.
//   - expat reads encodings other than UTF-8 and UTF-16 input, which we refuse; documents are
//     always UTF-8 and declare no other encoding.
#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_reader.h"

namespace {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<std::uint32_t>(s_ >> 32);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }
  bool oneIn(std::uint32_t n) { return next() % n == 0; }
  template <typename T, std::size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(N)];
  }

 private:
  std::uint64_t s_;
};

// ---- Word text, fed by either reader ----

class WordText {
 public:
  void start(std::string_view local) {
    if (local == "p") {
      if (inParagraph_) text += '\n';
      inParagraph_ = true;
    }
    if (local == "t") runs_.emplace_back();
    isT_.push_back(local == "t");
  }
  void end(std::string_view local) {
    isT_.pop_back();
    if (local == "t") {
      text += runs_.back();
      runs_.pop_back();
    }
    if (local == "p") {
      text += '\n';
      inParagraph_ = false;
    }
  }
  void characters(std::string_view s) {
    if (!isT_.empty() && isT_.back()) runs_.back() += s;
  }

  std::string text;

 private:
  bool inParagraph_ = false;
  std::vector<bool> isT_;
  std::vector<std::string> runs_;
};

std::string_view afterPrefix(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

struct Outcome {
  bool ok = false;
  std::string text;
  std::string error;
  bool errorInDeclaration = false;  // expat only: in a markup declaration of the DOCTYPE
};

class OursHandler : public ostrevo::xml::Handler {
 public:
  void startElement(std::string_view local) override { word.start(local); }
  void endElement(std::string_view local) override { word.end(local); }
  void characters(std::string_view s) override { word.characters(s); }
  WordText word;
};

Outcome readOurs(std::string_view doc, Rng& rng) {
  OursHandler h;
  ostrevo::xml::Reader reader(h);
  std::vector<std::size_t> cuts;
  for (std::size_t n = rng.below(4); n > 0; --n) cuts.push_back(rng.below(doc.size() + 1));
  std::sort(cuts.begin(), cuts.end());
  std::size_t from = 0;
  bool ok = true;
  for (std::size_t cut : cuts) {
    ok = ok && reader.feed(doc.substr(from, cut - from));
    from = cut;
  }
  ok = ok && reader.feed(doc.substr(from)) && reader.finish();
  return {ok, h.word.text, reader.error(), false};
}

struct ExpatState {
  WordText word;
  bool inDoctype = false;
};

Outcome readExpat(std::string_view doc) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  ExpatState st;
  XML_SetUserData(parser, &st);
  XML_SetElementHandler(
      parser,
      [](void* u, const XML_Char* name, const XML_Char**) {
        static_cast<ExpatState*>(u)->word.start(afterPrefix(name));
      },
      [](void* u, const XML_Char* name) {
        static_cast<ExpatState*>(u)->word.end(afterPrefix(name));
      });
  XML_SetCharacterDataHandler(parser, [](void* u, const XML_Char* s, int len) {
    static_cast<ExpatState*>(u)->word.characters(
        std::string_view(s, static_cast<std::size_t>(len)));
  });
  XML_SetDoctypeDeclHandler(
      parser,
      [](void* u, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<ExpatState*>(u)->inDoctype = true;
      },
      [](void* u) { static_cast<ExpatState*>(u)->inDoctype = false; });
  Outcome out;
  out.ok = XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
  if (!out.ok) {
    out.error = XML_ErrorString(XML_GetErrorCode(parser));
    // The error lies in a declaration when the last "<!" before it opens one: one of them
    // starts with a capital letter, unlike a comment or a CDATA section.
    const auto at = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser));
    const std::size_t open = doc.substr(0, std::min(at + 1, doc.size())).rfind("<!");
    out.errorInDeclaration = st.inDoctype && open != std::string_view::npos &&
                             open + 2 < doc.size() && doc[open + 2] >= 'A' &&
                             doc[open + 2] <= 'Z' && doc.compare(open, 9, "<!DOCTYPE") != 0;
  }
  out.text = st.word.text;
  XML_ParserFree(parser);
  return out;
}

// ---- The generator ----

// Non-ASCII characters that are name characters under both editions of XML 1.0.
const char* const kNameStartChars[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xCE\xB1", "\xD0\x96"};
const char* const kNameOnlyChars[] = {"\xC2\xB7", "\xCC\x80", "-", ".", "7"};

const char* const kWords[] = {
    "Hello", "world", "budget", "report", " ", "  ", "\t", "a", "x-y", "R2D2", ">", " > ", "] ",
    "]] ", "]x", "\"quoted\"", "'single'", "=", "/", "?", "!", "--", "-",
    "\xC3\xA9t\xC3\xA9",                 // été
    "\xE6\x8A\xA5\xE5\x91\x8A",          // 报告
    "\xC2\xA0", "\xE2\x80\x8B",          // no-break space, zero-width space
    "\xC2\x85", "\xEF\xB7\x90", "\x7F",  // C1 control, noncharacter, DEL: all XML Chars
    "\xF4\x8F\xBF\xBF",                  // U+10FFFF
    // Name characters only in the fifth edition; the spaces keep a deleted '>' from joining
    // them to a name.
    " \xF0\x9F\x98\x80 ", " \xEF\xBF\xBD ",  // an emoji, U+FFFD
};
const char* const kReferences[] = {
    "&amp;",  "&lt;",       "&gt;",     "&quot;",     "&apos;",   "&#65;",
    "&#x42;", "&#x4E2D;",   "&#20013;", "&#x1F600;",  "&#9;",     "&#10;",
    "&#13;",  "&#x000041;", "&#xFFFD;", "&#x10FFFF;", "&#xE000;",
};
const char* const kLineEnds[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\r"};

class Generator {
 public:
  explicit Generator(Rng& rng) : r_(rng) {}

  std::string document() {
    out_.clear();
    if (r_.oneIn(8)) out_ += "\xEF\xBB\xBF";
    if (r_.oneIn(2)) xmlDecl();
    misc();
    if (r_.oneIn(3)) doctype();
    misc();
    root();
    misc();
    return out_;
  }

 private:
  void xmlDecl() {
    const char q = r_.oneIn(2) ? '"' : '\'';
    out_ += "<?xml version=";
    out_ += q;
    out_ += r_.oneIn(4) ? "1.1" : "1.0";
    out_ += q;
    if (r_.oneIn(2)) {
      static const char* const kNames[] = {"UTF-8", "utf-8", "Utf-8"};
      out_ += std::string(" encoding=") + q + r_.pick(kNames) + q;
    }
    if (r_.oneIn(3)) out_ += std::string(" standalone=") + q + (r_.oneIn(2) ? "yes" : "no") + q;
    if (r_.oneIn(3)) out_ += ' ';
    out_ += "?>";
  }

  void space() {
    static const char* const kSpaces[] = {" ", "\n", "\r\n", "\t", "  \n  "};
    out_ += r_.pick(kSpaces);
  }

  void comment() {
    out_ += "<!--";
    for (std::size_t n = r_.below(4); n > 0; --n) {
      static const char* const kBits[] = {" note ",       "-",   "<a>", "&amp;", "]]>",
                                          "\xE4\xB8\xAD", "\r\n"};
      out_ += r_.pick(kBits);
      if (out_.back() == '-') out_ += ' ';
    }
    out_ += "-->";
  }

  void pi() {
    static const char* const kTargets[] = {"pi", "xml-stylesheet", "mso-application", "x\xC3\xA9"};
    out_ += "<?";
    out_ += r_.pick(kTargets);
    if (r_.oneIn(2)) {
      out_ += ' ';
      static const char* const kBits[] = {"href=\"a.xsl\"", "?",           ">", "a?b",
                                          "<x/>",           "\xE4\xB8\xAD"};
      out_ += r_.pick(kBits);
    }
    out_ += "?>";
  }

  void misc() {
    for (std::size_t n = r_.below(3); n > 0; --n) {
      switch (r_.below(3)) {
        case 0:
          space();
          break;
        case 1:
          comment();
          break;
        default:
          pi();
      }
    }
  }

  void quoted(const std::string& s) {
    const char q = s.find('"') == std::string::npos ? '"' : '\'';
    out_ += q;
    out_ += s;
    out_ += q;
  }

  void doctype() {
    rootPrefix_ = r_.oneIn(3) ? "" : "w:";
    out_ += "<!DOCTYPE " + rootPrefix_ + "document";
    switch (r_.below(3)) {
      case 0:
        out_ += " SYSTEM ";
        quoted("document.dtd");
        break;
      case 1:
        out_ += " PUBLIC ";
        quoted("-//Example//DTD Word 1.0//EN");
        out_ += ' ';
        quoted("http://example.com/w.dtd");
        break;
      default:
        break;
    }
    if (r_.oneIn(2)) {
      out_ += " [";
      bool declaredPe = false;
      for (std::size_t n = 1 + r_.below(5); n > 0; --n) {
        switch (r_.below(8)) {
          case 0:
            out_ += "<!ELEMENT w:document ANY>";
            break;
          case 1:
            out_ += "<!ATTLIST w:p w:x CDATA #IMPLIED w:y (a|b) 'a'>";
            break;
          case 2:
            out_ += "<!ENTITY ent \"x>]y\">";
            break;
          case 3:
            out_ += "<!ENTITY % pe \"\">";
            declaredPe = true;
            break;
          case 4:
            if (declaredPe) out_ += "%pe;";
            break;
          case 5:
            out_ += "<!NOTATION n SYSTEM 'n]>'>";
            break;
          case 6:
            comment();
            break;
          default:
            pi();
        }
        if (r_.oneIn(2)) space();
      }
      out_ += "]";
    }
    if (r_.oneIn(3)) out_ += ' ';
    out_ += ">";
  }

  std::string name() {
    static const char* const kPlain[] = {"x",   "rPr", "b",  "sz",       "tab",           "br",
                                         "tbl", "tc",  "tr", "proofErr", "bookmarkStart", "tt",
                                         "pp",  "_a",  "p.1"};
    std::string n = r_.pick(kPlain);
    if (r_.oneIn(10)) n = r_.pick(kNameStartChars) + std::string(r_.pick(kNameOnlyChars));
    return n;
  }

  std::string prefix() {
    static const char* const kPrefixes[] = {"w:", "w:", "w:", "a:", "", "w14:", "v:x:"};
    return r_.pick(kPrefixes);
  }

  void attributes() {
    static const char* const kNames[] = {"w:val",      "w:rsidR", "w:rsidRDefault", "xml:space",
                                         "a",          "b:c",     "w14:paraId",     "xmlns:w",
                                         "\xC3\xA9-1", "_x.y"};
    std::vector<std::string> used;
    for (std::size_t n = r_.below(4); n > 0; --n) {
      std::string attr = r_.pick(kNames);
      if (std::find(used.begin(), used.end(), attr) != used.end()) continue;
      used.push_back(attr);
      space();
      out_ += attr;
      if (r_.oneIn(5)) out_ += ' ';
      out_ += '=';
      if (r_.oneIn(5)) out_ += ' ';
      std::string v;
      for (std::size_t k = r_.below(4); k > 0; --k) {
        switch (r_.below(4)) {
          case 0:
            v += r_.pick(kReferences);
            break;
          case 1:
            v += r_.pick(kLineEnds);
            break;
          default: {
            std::string w = r_.pick(kWords);
            if (w.find('"') != std::string::npos && w.find('\'') != std::string::npos) w = "q";
            v += w;
          }
        }
      }
      if (v.find('"') != std::string::npos && v.find('\'') != std::string::npos) v = "00A1B2C3";
      quoted(v);
    }
    if (r_.oneIn(4)) space();
  }

  void textContent() {
    for (std::size_t n = r_.below(6); n > 0; --n) {
      switch (r_.below(10)) {
        case 0:
          out_ += r_.pick(kReferences);
          break;
        case 1:
          out_ += r_.pick(kLineEnds);
          break;
        case 2: {
          out_ += "<![CDATA[";
          static const char* const kBits[] = {"<b>&amp;", "]",  "]]",           "] ]>",
                                              "\r\n",     "\r", "\xE4\xB8\xAD", "x"};
          for (std::size_t k = r_.below(4); k > 0; --k) out_ += r_.pick(kBits);
          out_ += "]]>";
          break;
        }
        case 3:
          if (r_.oneIn(2)) {
            comment();
          } else {
            pi();
          }
          break;
        case 4:
          if (depth_ < 8) {
            const std::string tagName = prefix() + name();
            out_ += "<" + tagName + ">";
            ++depth_;
            textContent();
            --depth_;
            out_ += "</" + tagName + ">";
          }
          break;
        default:
          out_ += r_.pick(kWords);
      }
    }
  }

  void element(const std::string& qname, bool withAttributes) {
    out_ += "<" + qname;
    if (withAttributes) attributes();
    if (r_.oneIn(6)) {
      out_ += "/>";
      return;
    }
    out_ += ">";
    ++depth_;
    content();
    --depth_;
    out_ += "</" + qname;
    if (r_.oneIn(6)) space();
    out_ += ">";
  }

  void content() {
    for (std::size_t n = r_.below(depth_ < 4 ? 5 : 2); n > 0; --n) {
      const std::size_t kind = r_.below(10);
      if (depth_ >= 10 || kind >= 8) {
        textContent();
      } else if (kind < 3) {
        element(prefix() + "p", true);
      } else if (kind < 6) {
        element(prefix() + "t", r_.oneIn(2));
      } else {
        element(prefix() + name(), r_.oneIn(2));
      }
    }
  }

  void root() {
    const std::string qname = rootPrefix_ + "document";
    out_ += "<" + qname;
    attributes();
    out_ += "><w:body>";
    depth_ = 2;
    for (std::size_t n = r_.below(5); n > 0; --n) element(prefix() + "p", true);
    out_ += "</w:body></" + qname + ">";
    rootPrefix_ = "w:";
  }

  Rng& r_;
  std::string out_;
  std::string rootPrefix_ = "w:";
  int depth_ = 0;
};

// ---- Mutations ----

const std::string_view kInsertions[] = {
    "<",
    ">",
    "&",
    ";",
    "\"",
    "'",
    "/",
    "=",
    "!",
    "?",
    "-",
    "]",
    " ",
    "a",
    ":",
    "#",
    "x",
    "[",
    "%",
    "\t",
    "\r",
    std::string_view("\0", 1),
    "\x01",
    "\x1F",
    "\xFF",
    "\xC3",
    "\x80",
    "\xED\xA0\x80",
    "\xEF\xBF\xBE",
    "\xEF\xBF\xBF",
    "\xC0\xAF",
    "\xE0\x80\xAF",
    "\xF4\x90\x80\x80",
    "&foo;",
    "&ent;",
    "&amp",
    "&#0;",
    "&#x110000;",
    "&#xD800;",
    "&#X41;",
    "&#;",
    "&;",
    "]]>",
    "<!--",
    "-->",
    "--",
    "<?xml version='1.0'?>",
    "<?XML?>",
    "<![CDATA[",
    "</x>",
    "<x>",
    "<x/>",
    "</w:t>",
    "<w:p>",
    "</w:p>",
    "<w:t>",
    "<!DOCTYPE a>",
    "a='1'",
    " w:val='2'",
    "\xC3\xA9",
    "\xE4\xB8\xAD",
    "\xC2\xB7",
    "\xCC\x80",
};

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether a piece holds only ASCII and whole characters from the names both editions share, so
// that copying it into a name cannot make a name only one edition allows.
bool safeToCopy(std::string_view piece) {
  static const std::string_view kShared[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xCE\xB1",
                                             "\xD0\x96", "\xC2\xB7",     "\xCC\x80"};
  for (std::size_t i = 0; i < piece.size();) {
    if (static_cast<unsigned char>(piece[i]) < 0x80) {
      ++i;
      continue;
    }
    bool known = false;
    for (std::string_view c : kShared) {
      if (piece.substr(i, c.size()) == c) {
        i += c.size();
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  return true;
}

// Mutations never put together a new non-ASCII character from the bytes of others: that could
// make a name that only the fifth edition allows. Swaps and copies keep to ASCII and shared
// name characters, and deleted ranges begin and end at character boundaries.
std::string mutate(std::string doc, Rng& r) {
  for (std::size_t n = 1 + r.below(3); n > 0; --n) {
    const std::size_t at = r.below(doc.size() + 1);
    switch (r.below(9)) {
      case 0:
        if (at < doc.size()) doc.erase(at, 1);
        break;
      case 1: {
        const std::size_t len = 1 + r.below(8);
        if (at < doc.size() && !continuation(doc[at]) &&
            (at + len >= doc.size() || !continuation(doc[at + len]))) {
          doc.erase(at, len);
        }
        break;
      }
      case 2: {
        doc.insert(at, std::string(r.pick(kInsertions)));
        break;
      }
      case 3:
        if (at < doc.size()) doc[at] = static_cast<char>(r.below(128));
        break;
      case 4:
        if (at + 1 < doc.size() && safeToCopy(doc.substr(at, 2))) std::swap(doc[at], doc[at + 1]);
        break;
      case 5:
        if (at < doc.size()) {
          const std::string piece = doc.substr(at, 1 + r.below(12));
          if (safeToCopy(piece)) doc.insert(r.below(doc.size() + 1), piece);
        }
        break;
      case 6:
        // U+FEFF is a name character only in the fifth edition, so a byte-order mark goes
        // where no name can be: at the start, before or after the first one.
        doc.insert(0, "\xEF\xBB\xBF");
        break;
      case 7: {
        // A mismatched or misspelt end tag.
        const std::size_t close = doc.find("</", at);
        if (close != std::string::npos && close + 2 < doc.size()) {
          doc[close + 2] = static_cast<char>('a' + r.below(26));
        }
        break;
      }
      default:
        doc.resize(at);
    }
  }
  return doc;
}

// ---- Comparison ----

bool isPrefix(const std::string& a, const std::string& b) { return b.compare(0, a.size(), a) == 0; }

// The version in an XML declaration at the start, or nullopt-like "" with found=false.
bool declaredVersion(std::string_view doc, std::string* version) {
  if (doc.substr(0, 3) == "\xEF\xBB\xBF") doc.remove_prefix(3);
  if (doc.substr(0, 5) != "<?xml") return false;
  const std::size_t end = doc.find("?>");
  const std::size_t v = doc.find("version", 5);
  if (v == std::string_view::npos || v > end) return false;
  const std::size_t q = doc.find_first_of("\"'", v);
  if (q == std::string_view::npos || q > end) return false;
  const std::size_t close = doc.find(doc[q], q + 1);
  if (close == std::string_view::npos || close > end) return false;
  *version = std::string(doc.substr(q + 1, close - q - 1));
  return true;
}

bool isVersionNum(const std::string& v) {
  if (v.size() < 3 || v.compare(0, 2, "1.") != 0) return false;
  return std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out;
}

struct Tally {
  int documents = 0;
  int agreed = 0;
  int bothFailed = 0;
  int entity = 0;
  int doctype = 0;
  int version = 0;
  int unexplained = 0;
};

// Returns false when the two readers differ in a way no known difference explains.
bool compare(const std::string& doc, Rng& rng, Tally* t) {
  ++t->documents;
  const Outcome ours = readOurs(doc, rng);
  const Outcome expat = readExpat(doc);
  if (ours.ok == expat.ok && ours.text == expat.text) {
    ++t->agreed;
    if (!ours.ok) ++t->bothFailed;
    return true;
  }
  const bool hasDoctype = doc.find("<!DOCTYPE") != std::string::npos;
  if (!ours.ok && hasDoctype &&
      ours.error.rfind("reference to an entity other than the predefined ones", 0) == 0 &&
      isPrefix(ours.text, expat.text)) {
    ++t->entity;
    return true;
  }
  if (!expat.ok && expat.errorInDeclaration && isPrefix(expat.text, ours.text)) {
    ++t->doctype;
    return true;
  }
  std::string version;
  if (!ours.ok && ours.error.rfind("malformed XML declaration", 0) == 0 &&
      declaredVersion(doc, &version) && !isVersionNum(version) && isPrefix(ours.text, expat.text)) {
    ++t->version;
    return true;
  }
  ++t->unexplained;
  if (t->unexplained <= 5) {
    std::printf(
        "DIFFERENT\n  document: %s\n  ours:  %s %s\n         text %s\n"
        "  expat: %s %s\n         text %s\n",
        escaped(doc).c_str(), ours.ok ? "ok" : "error:", ours.error.c_str(),
        escaped(ours.text).c_str(), expat.ok ? "ok" : "error:", expat.error.c_str(),
        escaped(expat.text).c_str());
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int documents = argc > 1 ? std::atoi(argv[1]) : 4000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  Rng rng(seed);
  Generator gen(rng);
  bool ok = true;

  // Well-formed documents: both must accept them, with the same text.
  Tally wellFormed;
  for (int i = 0; i < documents; ++i) {
    const std::string doc = gen.document();
    const Outcome ours = readOurs(doc, rng);
    const Outcome expat = readExpat(doc);
    ++wellFormed.documents;
    if (!ours.ok || !expat.ok || ours.text != expat.text) {
      ++wellFormed.unexplained;
      if (wellFormed.unexplained <= 5) {
        std::printf("GENERATED DOCUMENT NOT READ ALIKE\n  document: %s\n  ours:  %s\n  expat: %s\n",
                    escaped(doc).c_str(), ours.ok ? "ok" : ours.error.c_str(),
                    expat.ok ? "ok" : expat.error.c_str());
      }
      ok = false;
    }
  }

  // Mutated documents: mostly malformed.
  Tally mutated;
  for (int i = 0; i < documents * 8; ++i) {
    if (!compare(mutate(gen.document(), rng), rng, &mutated)) ok = false;
  }

  std::printf("well-formed: %d documents, %d read differently\n", wellFormed.documents,
              wellFormed.unexplained);
  std::printf(
      "mutated: %d documents, %d agreed (%d refused by both), accounted: entity %d, "
      "doctype %d, version %d; unexplained %d\n",
      mutated.documents, mutated.agreed, mutated.bothFailed, mutated.entity, mutated.doctype,
      mutated.version, mutated.unexplained);
  return ok ? 0 : 1;
}
