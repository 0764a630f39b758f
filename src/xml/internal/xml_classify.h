// Classifying 64 bytes at once into bit masks of the bytes that stop the XML reader's runs
// (bit i for byte i). Private to the XML reader.
//
// classifyPlain() is the definition, one byte at a time; the SSE2, AVX2 and AVX-512 classifiers
// must give exactly the same masks and carry (the tests and the fuzzer compare them). SSE2 is
// always there on x86-64; AVX2 and AVX-512 are used where the processor reports them. Each
// instruction set has a translation unit of its own, compiled for that set from one template
// (xml_classify_impl.h); neither this header nor that one uses anything from the standard
// library, so no out-of-line copy of a library function built for a wider set can be shared
// with code that runs on every processor.
#pragma once

namespace ostrevo::xml::internal {

// A block is read from a character boundary: its first `carry` bytes (0-3) continue a character
// that the block before it has checked whole, and need no look. The rest of its non-ASCII
// bytes need no look when the block from there on is ASCII and whole XML characters (valid
// UTF-8: no overlong form, surrogate or value above U+10FFFF; not U+FFFE or U+FFFF), the last
// of which may go on into the three bytes after the block (zeros past the input's end, so a
// character the input's end cuts off is not whole). Otherwise every one of them needs a look,
// and character data, CDATA content and attribute values stop at each: a block is right or
// wrong as a whole, and only a bad document or the input's end has wrong ones.
struct Masks {
  unsigned long long notName;   // not an ASCII name character [A-Za-z0-9._:-]; non-ASCII is not
  unsigned long long nonAscii;  // 0x80 and up
  unsigned long long text;      // ends plain character data: < & ] CR, the other controls but
                                // TAB and LF, non-ASCII that needs a look
  unsigned long long cdata;     // ends plain CDATA content: ] CR, the other controls but TAB
                                // and LF, non-ASCII that needs a look
  unsigned long long value;     // ends a plain attribute value: " ' < &, every control (TAB, LF
                                // and CR included), non-ASCII that needs a look
  // How many bytes after the block (0-3) continue a character that this block has checked
  // whole: the carry of the block that starts right after this one. 0 when its bytes need a
  // look.
  unsigned carry;

  bool operator==(const Masks&) const = default;
};

// Each classifies the 64 bytes at `block`, `after` the three bytes that follow them, and
// `carry` (0-3) as told by the block before.
void classifyPlain(const char* block, const char* after, unsigned carry, Masks* m);
void classifySse2(const char* block, const char* after, unsigned carry, Masks* m);
// Only at cpu::Level::kAvx2 and up.
void classifyAvx2(const char* block, const char* after, unsigned carry, Masks* m);
// Only at cpu::Level::kAvx512.
void classifyAvx512(const char* block, const char* after, unsigned carry, Masks* m);

}  // namespace ostrevo::xml::internal
