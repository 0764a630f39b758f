// Text of Word (.docx) documents.
#pragma once

#include <string>

#include "zip/source.h"

namespace ostrevo {

// The character data of the document's main part, a line feed after each paragraph; empty
// when the file cannot be read as a Word document.
std::string readDocx(const std::string& path);

// The same for a document read from source (the path version opens the file and calls this).
std::string readDocx(const zip::Source& source);

}  // namespace ostrevo
