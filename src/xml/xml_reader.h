// A strict, streaming XML token reader.
//
// Fed a document piece by piece, it reports elements and character data to a Handler as
// soon as each is complete and known to be well-formed, and stops at the first error,
// reporting nothing after it. Of the document it holds only what an unfinished token needs, so
// a document of any size streams through in little memory: a tag that a piece's end cuts off is
// held whole until its end comes (the tag's size), the rest (text, comments, CDATA) is not. Beside
// that, each reader keeps a memo of the runs of tags it has read (about 16 KB of tables, and a
// store of 1 MiB for the runs, made when the first run is entered), which a DirectReader's caller
// keeps from document to document. The names of the open elements cost their own bytes and two more
// each (a few more for names of 128 bytes or longer): less than the document, however deep it
// nests. The attributes of a start tag past its first 32 cost four bytes each, less than their own
// size; a start tag of more than 4 GiB with more than 32 is refused. Where memory runs out, feed()
// throws std::bad_alloc, and the reader is of no further use.
//
// Strict means: XML 1.0 well-formedness, end tags matching start tags by qualified name,
// attribute syntax (unique names, quoted values), names per XML 1.0, comments, processing
// instructions, CDATA sections, character references to legal XML characters only, the five
// predefined entities and no others, valid UTF-8 only, an XML declaration whose encoding is
// anything but UTF-8 (in any letter case) refused, a UTF-16 byte-order mark refused (a UTF-8
// one is accepted), exactly one root element, and after it only comments, processing
// instructions and white space. A DOCTYPE is allowed and skipped; its entity declarations are
// never expanded, so a reference to any other entity is an error where it stands. Line ends
// in character data are normalised (CR LF and a lone CR become LF). Elements are told apart
// by their local name (the part after the prefix); an undeclared prefix is not an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostrevo::xml {

class Handler {
 public:
  virtual ~Handler() = default;
  // localName: the element's name without its prefix.
  virtual void startElement(std::string_view localName) = 0;
  virtual void endElement(std::string_view localName) = 0;
  // Character data inside the root element, references resolved, CDATA sections included,
  // line ends normalised. One run of text may come in several pieces.
  virtual void characters(std::string_view text) = 0;
};

class Reader {
 public:
  explicit Reader(Handler& handler);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next piece of the document. False once an error has been found (then and after).
  bool feed(std::string_view data);
  // The document ended here. False when it is not a complete, well-formed document.
  bool finish();

  bool failed() const;
  // What the first error was, for tests and diagnostics; empty while there is none.
  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ostrevo::xml
