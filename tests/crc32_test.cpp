#include "zip/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ostrevo::zip {
namespace {

// The plain definition: zlib's crc32 over the whole buffer at once.
std::uint32_t reference(const char* p, std::size_t n) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

std::string randomBytes(std::size_t n, std::mt19937& rng) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Crc32Test, EveryLengthUpTo4096AtEveryAlignmentModulo16) {
  std::mt19937 rng(1);
  const std::string bytes = randomBytes(4096 + 64, rng);
  for (std::size_t n = 0; n <= 4096; ++n) {
    const std::size_t at = n % 16 + (n / 16) % 3 * 16;  // each offset 0-15 and more
    ASSERT_EQ(crc32Update(0, bytes.data() + at, n), reference(bytes.data() + at, n))
        << n << " bytes at offset " << at;
  }
}

// The entry reader feeds the data piece by piece: any cut must give the same CRC.
TEST(Crc32Test, DataFedInPiecesAtRandomCutsAndAlignments) {
  std::mt19937 rng(2);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = rng() % (round < 1000 ? 4097 : 300000);
    const std::size_t at = rng() % 64;
    const std::string bytes = randomBytes(n + at, rng);
    const char* p = bytes.data() + at;
    std::uint32_t crc = 0;
    std::vector<std::size_t> cuts;
    for (std::size_t done = 0; done < n;) {
      // Mostly small pieces, some long enough to fold, some empty.
      const std::size_t want = rng() % 4 == 0 ? rng() % 5000 : rng() % 80;
      const std::size_t piece = std::min(want, n - done);
      crc = crc32Update(crc, p + done, piece);
      done += piece;
      cuts.push_back(done);
    }
    ASSERT_EQ(crc, reference(p, n))
        << n << " bytes at offset " << at << " in " << cuts.size() << " pieces";
  }
}

// Bytes that stress the reduction: all ones, all zeros, single bits set.
TEST(Crc32Test, ExtremeBytes) {
  for (const std::size_t n : {64u, 80u, 128u, 1000u, 65536u}) {
    for (const char fill : {'\0', '\xff'}) {
      const std::string s(n, fill);
      EXPECT_EQ(crc32Update(0, s.data(), n), reference(s.data(), n)) << n;
    }
    for (const std::size_t bit : {std::size_t{0}, n * 8 / 2 + 3, n * 8 - 1}) {
      std::string s(n, '\0');
      s[bit / 8] = static_cast<char>(1 << (bit % 8));
      EXPECT_EQ(crc32Update(0, s.data(), n), reference(s.data(), n)) << n << " bit " << bit;
    }
  }
}

TEST(Crc32Test, FoldsWhereTheProcessorCan) {
  if (!detail::haveCarrylessMultiply()) GTEST_SKIP() << "no carry-less multiply here";
  std::mt19937 rng(3);
  const std::string s = randomBytes(1 << 20, rng);
  EXPECT_EQ(detail::crc32Folded(0x12345678, s.data(), s.size()),
            static_cast<std::uint32_t>(::crc32(0x12345678, reinterpret_cast<const Bytef*>(s.data()),
                                               static_cast<uInt>(s.size()))));
}

}  // namespace
}  // namespace ostrevo::zip
