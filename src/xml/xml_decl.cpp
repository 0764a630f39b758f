/*
 * Checks the body of an XML declaration, from the whitespace before version to its end, and
 * returns nullptr if it is acceptable or a fixed message if not. One cursor moves forward through
 * version, then the optional encoding and standalone; whatever is left over makes the declaration
 * malformed.
 */
#include "xml/internal/xml_decl.h"

#include <cstddef>

namespace ostrevo::xml::internal {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The pseudo-attributes are read in the one order the grammar allows; nothing else may come
// between them.
class DeclParser {
 public:
  explicit DeclParser(std::string_view s) : s_(s) {}

  bool space() {
    const std::size_t from = i_;
    while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
    return i_ > from;
  }
  // i_ never passes s_.size(), so substr cannot throw; a short remainder simply compares unequal.
  bool startsWith(std::string_view name) const { return s_.substr(i_, name.size()) == name; }
  bool atEnd() const { return i_ == s_.size(); }

  // name Eq ('"' value '"' | "'" value "'")
  bool pseudoAttribute(std::string_view name, std::string_view* value) {
    // A failure further down leaves the cursor partly advanced, so the caller must give up rather
    // than try another name.
    if (!startsWith(name)) return false;
    i_ += name.size();
    space();
    if (i_ == s_.size() || s_[i_] != '=') return false;
    ++i_;
    space();
    if (i_ == s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
    const char quote = s_[i_++];
    const std::size_t close = s_.find(quote, i_);
    if (close == std::string_view::npos) return false;
    *value = s_.substr(i_, close - i_);
    i_ = close + 1;
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// VersionNum ::= '1.' [0-9]+
bool isVersionNum(std::string_view v) {
  // The size test guards the indexing and rejects "1." with no digit after it; "1.10" passes.
  if (v.size() < 3 || v[0] != '1' || v[1] != '.') return false;
  for (std::size_t i = 2; i < v.size(); ++i) {
    if (!isDigit(v[i])) return false;
  }
  return true;
}

}  // namespace

const char* checkXmlDecl(std::string_view body) {
  static const char* const kMalformed = "malformed XML declaration";
  DeclParser d(body);
  std::string_view value;
  if (!d.space() || !d.pseudoAttribute("version", &value) || !isVersionNum(value)) {
    return kMalformed;
  }
  // Whitespace is optional at the end but required before another pseudo-attribute: in
  // version="1.0"encoding="UTF-8" both branches are skipped and atEnd() fails.
  bool spaced = d.space();
  if (spaced && d.startsWith("encoding")) {
    if (!d.pseudoAttribute("encoding", &value)) return kMalformed;
    // Word writes "UTF-8"; other encodings would need transcoding this reader does not do.
    if (!equalsIgnoringCase(value, "UTF-8")) return "encoding other than UTF-8";
    spaced = d.space();
  }
  if (spaced && d.startsWith("standalone")) {
    // Case matters here, unlike in the encoding name: "Yes" is malformed.
    if (!d.pseudoAttribute("standalone", &value) || (value != "yes" && value != "no")) {
      return kMalformed;
    }
    d.space();
  }
  return d.atEnd() ? nullptr : kMalformed;
}

}  // namespace ostrevo::xml::internal
