// The XML reader of xml_reader.h for a handler whose type is known where it is used.
//
// DirectReader<H> reads every document exactly as Reader does, with the same verdict, events
// and error: both run the one state machine, made from the same template, Reader's for the
// virtual Handler and this one for H. Two things differ. H's startElement, endElement and
// characters (Handler's three, with the same meaning; H need not derive from Handler) are
// called directly and can be made inline, which saves a call per element where a document has
// a tag every few bytes. And the memo of runs of tags read is the caller's, passed in, so that
// it is kept from document to document (Reader makes its own for each reader).
//
// This header brings in the reader's internal ones, since the machine is held here as a member
// and its code is made for H wherever H is: include it only where the call per element costs
// (the Word path). Everything else uses Reader.
#pragma once

#include <string>
#include <string_view>

#include "xml/internal/xml_machine.h"
#include "xml/internal/xml_machine_hot.h"

namespace ostrevo::xml {

template <class H>
class DirectReader {
 public:
  // What the reader learns of the runs of tags it reads: kept by whoever reads document after
  // document, so that the next one starts knowing them. One memo serves readers of one handler
  // type.
  using Memo = internal::RunMemo<H>;

  DirectReader(H& handler, Memo& memo) : machine_(handler, &memo) {}
  DirectReader(const DirectReader&) = delete;
  DirectReader& operator=(const DirectReader&) = delete;

  // What Reader's do.
  bool feed(std::string_view data) { return machine_.feed(data.data(), data.data() + data.size()); }
  bool finish() { return machine_.finish(); }
  bool failed() const { return machine_.failed(); }
  const std::string& error() const { return machine_.error(); }

 private:
  internal::Machine<H> machine_;
};

}  // namespace ostrevo::xml
