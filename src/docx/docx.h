// Text of Word (.docx) documents.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "zip/source.h"

namespace ostrevo::docx {

// The character data of the document's main part, a line feed after each paragraph; empty
// when the file cannot be read as a Word document, and cut where memory runs out.
std::string readDocx(const std::string& path);

// The same for a document read from source (the path version opens the file and calls this).
std::string readDocx(const zip::Source& source);

// Reads one Word document after another as readDocx does, keeping its memory (the text, the
// inflater and its buffers) from one to the next, so that a search pass allocates next to
// nothing per document. What one document leaves behind never shows in the next one's text.
// readDocx reads each document with a reader of its own.
class DocxReader {
 public:
  DocxReader();
  ~DocxReader();
  DocxReader(const DocxReader&) = delete;
  DocxReader& operator=(const DocxReader&) = delete;

  // The text of the document read from source; valid until the next call. Never throws: where
  // memory runs out, the text is what was gathered before, as where the data is damaged, and
  // the reader reads the next document as a new one would.
  std::string_view read(const zip::Source& source);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ostrevo::docx
