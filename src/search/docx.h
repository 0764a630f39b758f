// Text of Word (.docx) documents.
#pragma once

#include <string>

namespace ostrevo {

// The character data of the document's main part, a line feed after each paragraph; empty
// when the file cannot be read as a Word document.
std::string readDocx(const std::string& path);

}  // namespace ostrevo
