// Checking the XML declaration. Private to the XML reader.
#pragma once

#include <string_view>

namespace ostrevo::xml::internal {

// body: what follows "<?xml" up to the closing "?>". Returns what is wrong with it, or nullptr
// when it is a well-formed declaration of version 1.x whose encoding, if named, is UTF-8.
const char* checkXmlDecl(std::string_view body);

}  // namespace ostrevo::xml::internal
