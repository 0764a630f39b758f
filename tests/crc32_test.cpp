#include "zip/internal/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cpu/cpu.h"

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

// Each way of computing the CRC, by the processor level it is held to: the widest this
// processor has first (the program's own), then carry-less multiplication on 128-bit registers,
// then zlib alone. A way this processor cannot run is reported skipped.
struct Way {
  const char* name;
  cpu::Level most;
  bool (*runs)();  // whether this processor has what the way needs
};

void PrintTo(const Way& w, std::ostream* out) { *out << w.name; }

bool always() { return true; }

const Way kWays[] = {
    {"Widest", cpu::Level::kAvx512, always},
    {"Pclmul", cpu::Level::kAvx2, cpu::carrylessMultiply},
    {"Zlib", cpu::Level::kScalar, always},
};

class Crc32Test : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    if (!GetParam().runs()) GTEST_SKIP() << "this processor cannot run " << GetParam().name;
    limit_.emplace(GetParam().most);
  }

 private:
  std::optional<cpu::Limit> limit_;
};

TEST_P(Crc32Test, EveryLengthUpTo4096AtEveryAlignmentModulo64) {
  std::mt19937 rng(1);
  const std::string bytes = randomBytes(4096 + 64, rng);
  for (std::size_t n = 0; n <= 4096; ++n) {
    const std::size_t at = (n * 7 + n / 64) % 64;  // each offset 0-63, with lengths of each kind
    ASSERT_EQ(internal::crc32Update(0, bytes.data() + at, n), reference(bytes.data() + at, n))
        << n << " bytes at offset " << at;
  }
}

// The entry reader feeds the data piece by piece: any cut must give the same CRC.
TEST_P(Crc32Test, DataFedInPiecesAtRandomCutsAndAlignments) {
  std::mt19937 rng(2);
  const std::string bytes = randomBytes(600000, rng);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = rng() % (round < 1000 ? 4097 : 300000);
    const char* p = bytes.data() + rng() % 300000;  // at any alignment
    std::uint32_t crc = 0;
    std::vector<std::size_t> cuts;
    for (std::size_t done = 0; done < n;) {
      // Mostly small pieces, some long enough to fold, some empty.
      const std::size_t want = rng() % 4 == 0 ? rng() % 5000 : rng() % 80;
      const std::size_t piece = std::min(want, n - done);
      crc = internal::crc32Update(crc, p + done, piece);
      done += piece;
      cuts.push_back(done);
    }
    ASSERT_EQ(crc, reference(p, n))
        << n << " bytes at offset " << p - bytes.data() << " in " << cuts.size() << " pieces";
  }
}

// Bytes that stress the reduction: all ones, all zeros, single bits set; lengths that end each
// kind of folding round exactly, one block short of it and one block past it.
TEST_P(Crc32Test, ExtremeBytes) {
  for (const std::size_t n :
       {64u, 80u, 128u, 240u, 256u, 272u, 320u, 496u, 512u, 1000u, 1024u, 65536u}) {
    for (const char fill : {'\0', '\xff'}) {
      const std::string s(n, fill);
      EXPECT_EQ(internal::crc32Update(0, s.data(), n), reference(s.data(), n)) << n;
      EXPECT_EQ(internal::crc32Update(0xFFFFFFFF, s.data(), n),
                static_cast<std::uint32_t>(::crc32(
                    0xFFFFFFFF, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(n))))
          << n;
    }
    for (const std::size_t bit : {std::size_t{0}, n * 8 / 2 + 3, n * 8 - 1}) {
      std::string s(n, '\0');
      s[bit / 8] = static_cast<char>(1 << (bit % 8));
      EXPECT_EQ(internal::crc32Update(0, s.data(), n), reference(s.data(), n))
          << n << " bit " << bit;
    }
  }
}

// A long buffer at once, from a CRC that covers earlier bytes.
TEST_P(Crc32Test, LongBufferAfterEarlierBytes) {
  std::mt19937 rng(3);
  const std::string s = randomBytes(1 << 20, rng);
  EXPECT_EQ(internal::crc32Update(0x12345678, s.data(), s.size()),
            static_cast<std::uint32_t>(::crc32(0x12345678, reinterpret_cast<const Bytef*>(s.data()),
                                               static_cast<uInt>(s.size()))));
}

INSTANTIATE_TEST_SUITE_P(Crc32, Crc32Test, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace ostrevo::zip
