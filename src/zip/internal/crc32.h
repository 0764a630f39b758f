// CRC-32 of the ZIP format (the reflected polynomial 0xEDB88320), as zlib's crc32 computes
// it, by carry-less multiplication where the processor has it (cpu::carrylessMultiply(), held
// to less by cpu::limitTo() to prove each way). Private to src/zip/ (and the tests
// and benchmarks that hold it to zlib).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrevo::zip::internal {

// The CRC-32 of the bytes that crc covers followed by data[0, n); 0 covers no bytes. So
// crc32Update(crc32Update(0, a), b) is the CRC-32 of a then b, however the data is cut.
std::uint32_t crc32Update(std::uint32_t crc, const char* data, std::size_t n);

// crc32Update for n a multiple of 16 and at least 64, by folding 16-byte blocks with
// carry-less multiplication. Only where cpu::carrylessMultiply().
std::uint32_t crc32Folded(std::uint32_t crc, const char* data, std::size_t n);

// The same for n a multiple of 16 and at least 256, folding 64-byte blocks four at a time.
// Only where cpu::wideCarrylessMultiply().
std::uint32_t crc32FoldedWide(std::uint32_t crc, const char* data, std::size_t n);

}  // namespace ostrevo::zip::internal
