#include "search/docx.h"

namespace ostrevo {

// Word documents are not read yet; they qualify and are counted, and give no text.
std::string readDocx(const std::string&) { return {}; }

}  // namespace ostrevo
