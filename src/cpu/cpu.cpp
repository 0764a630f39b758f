#include "cpu/cpu.h"

#include <algorithm>
#include <atomic>

namespace ostrevo::cpu {
namespace {

struct Found {
  Level level = Level::kSse2;
  bool pclmul = false;
  bool vpclmul = false;
};

const Found& found() {
  // The compiler's checks of AVX2 and AVX-512 read the system's enabled register state (XCR0)
  // too: a feature whose registers the system does not save on a switch is reported absent.
  static const Found f = [] {
    __builtin_cpu_init();
    Found r;
    if (__builtin_cpu_supports("avx2")) r.level = Level::kAvx2;
    if (r.level == Level::kAvx2 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw")) {
      r.level = Level::kAvx512;
    }
    r.pclmul = __builtin_cpu_supports("pclmul");
    r.vpclmul =
        r.pclmul && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f");
    return r;
  }();
  return f;
}

std::atomic<Level> limit{Level::kAvx512};

}  // namespace

Level level() { return std::min(found().level, limit.load(std::memory_order_relaxed)); }

bool carrylessMultiply() { return found().pclmul && level() >= Level::kSse2; }

bool wideCarrylessMultiply() { return found().vpclmul && level() >= Level::kAvx512; }

void limitTo(Level most) { limit.store(most, std::memory_order_relaxed); }

Limit::Limit(Level most) : before_(limit.load(std::memory_order_relaxed)) { limitTo(most); }

Limit::~Limit() { limitTo(before_); }

}  // namespace ostrevo::cpu
