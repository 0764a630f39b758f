// CRC-32 of the ZIP format (the reflected polynomial 0xEDB88320), as zlib's crc32 computes
// it, by carry-less multiplication where the processor has it. Private to src/zip/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrevo::zip {

// The CRC-32 of the bytes that crc covers followed by data[0, n); 0 covers no bytes. So
// crc32Update(crc32Update(0, a), b) is the CRC-32 of a then b, however the data is cut.
std::uint32_t crc32Update(std::uint32_t crc, const char* data, std::size_t n);

namespace detail {

// Whether the processor can multiply without carries (PCLMULQDQ); checked once.
bool haveCarrylessMultiply();

// crc32Update for n a multiple of 16 and at least 64, by folding 16-byte blocks with
// carry-less multiplication. Only where haveCarrylessMultiply().
std::uint32_t crc32Folded(std::uint32_t crc, const char* data, std::size_t n);

}  // namespace detail
}  // namespace ostrevo::zip
