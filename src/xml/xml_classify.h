// Classifying 64 bytes at once into bit masks of the bytes that stop the XML reader's runs
// (bit i for byte i). Private to the XML reader.
//
// classifyPlain() is the definition, one byte at a time; the SSE2 and AVX2 classifiers must
// give exactly the same masks (the tests and the fuzzer compare them). SSE2 is always there on
// x86-64; AVX2 is used where the processor reports it. Each instruction set has a translation
// unit of its own, compiled for that set; this header uses nothing from the standard library,
// so no out-of-line copy of a library function built for a wider set can be shared with code
// that runs on every processor.
#pragma once

namespace ostrevo::xml {

struct Masks {
  unsigned long long notName;   // not an ASCII name character [A-Za-z0-9._:-]; non-ASCII is not
  unsigned long long nonAscii;  // 0x80 and up
  unsigned long long text;      // ends plain character data: < & ] CR, the other controls but
                                // TAB and LF, non-ASCII
  unsigned long long cdata;     // ends plain CDATA content: ] CR, the other controls but TAB
                                // and LF, non-ASCII
  unsigned long long value;     // ends a plain attribute value: " ' < &, every control (TAB, LF
                                // and CR included), non-ASCII
};

void classifyPlain(const char* block, Masks* m);
void classifySse2(const char* block, Masks* m);
void classifyAvx2(const char* block, Masks* m);  // only where haveAvx2()
bool haveAvx2();

}  // namespace ostrevo::xml
