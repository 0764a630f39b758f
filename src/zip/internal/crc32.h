// CRC-32 of the ZIP format (the reflected polynomial 0xEDB88320), as zlib's crc32 computes
// it, by carry-less multiplication where the processor has it. Private to src/zip/ (and the tests
// and benchmarks that hold it to zlib).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrevo::zip::internal {

// The CRC-32 of the bytes that crc covers followed by data[0, n); 0 covers no bytes. So
// crc32Update(crc32Update(0, a), b) is the CRC-32 of a then b, however the data is cut.
std::uint32_t crc32Update(std::uint32_t crc, const char* data, std::size_t n);

// How the CRC is computed: by the widest carry-less multiplication the processor has (what
// crc32Update does), on 512-bit registers (VPCLMULQDQ with AVX-512), on 128-bit ones
// (PCLMULQDQ), or by zlib alone. All give the same CRC; the choice is for the tests that
// prove it.
enum class Crc32Method : std::uint8_t { kFastest, kVpclmul, kPclmul, kZlib };

// Whether this processor can run the method; kFastest and kZlib run everywhere.
bool canRun(Crc32Method method);

// crc32Update by the given method, which must be one canRun() allows.
std::uint32_t crc32UpdateBy(Crc32Method method, std::uint32_t crc, const char* data, std::size_t n);

// Whether the processor can multiply without carries (PCLMULQDQ); checked once.
bool haveCarrylessMultiply();
// Whether it can on 512-bit registers (VPCLMULQDQ, AVX-512 F, the system saving the
// registers), as well as on 128-bit ones; checked once.
bool haveWideCarrylessMultiply();

// crc32Update for n a multiple of 16 and at least 64, by folding 16-byte blocks with
// carry-less multiplication. Only where haveCarrylessMultiply().
std::uint32_t crc32Folded(std::uint32_t crc, const char* data, std::size_t n);

// The same for n a multiple of 16 and at least 256, folding 64-byte blocks four at a time.
// Only where haveWideCarrylessMultiply().
std::uint32_t crc32FoldedWide(std::uint32_t crc, const char* data, std::size_t n);

}  // namespace ostrevo::zip::internal
