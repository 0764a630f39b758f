#include "xml/xml_reader.h"

namespace ostrevo::xml {

// Placeholder until the reader lands: every document fails.
struct Reader::State {
  std::string error = "not implemented";
};

Reader::Reader(Handler&) : state_(std::make_unique<State>()) {}
Reader::~Reader() = default;
bool Reader::feed(std::string_view) { return false; }
bool Reader::finish() { return false; }
bool Reader::failed() const { return true; }
const std::string& Reader::error() const { return state_->error; }

}  // namespace ostrevo::xml
