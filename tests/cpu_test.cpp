#include "cpu/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "match/finder.h"

namespace ostrevo::cpu {
namespace {

// The one switch holds every choice to the level given, and gives the one before back: what the
// tests of each narrower path rely on.
TEST(CpuTest, LimitHoldsEveryChoiceDownAndEndsWithItsScope) {
  const Level found = level();
  const bool multiply = carrylessMultiply();
  const bool wide = wideCarrylessMultiply();
  EXPECT_GE(found, Level::kSse2);  // every x86-64 processor
  EXPECT_TRUE(!wide || multiply);
  const Level levels[] = {Level::kScalar, Level::kSse2, Level::kAvx2, Level::kAvx512};
  for (const Level most : levels) {
    {
      const Limit limit(most);
      EXPECT_EQ(level(), std::min(found, most));
      EXPECT_EQ(carrylessMultiply(), multiply && most >= Level::kSse2);
      EXPECT_EQ(wideCarrylessMultiply(), wide && most == Level::kAvx512);
      {
        const Limit inner(Level::kScalar);
        EXPECT_EQ(level(), Level::kScalar);
      }
      EXPECT_EQ(level(), std::min(found, most));
      // The finder, made under the limit, takes no AVX2 below it.
      match::Finder finder({"needle"}, match::Finder::kExact);
      EXPECT_EQ(finder.useStrategy(match::Finder::Strategy::kAvx2Pairs), level() >= Level::kAvx2);
    }
    EXPECT_EQ(level(), found);
  }
}

}  // namespace
}  // namespace ostrevo::cpu
