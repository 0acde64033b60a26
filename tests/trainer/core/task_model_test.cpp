/*
 * Checks the parts that tasks are built from: the Random generator, the pool of numbers drawn with
 * it, the choice of a variant, number formatting and the length limits of task texts. The pool is
 * a global that drawRandomPool refills from a seed taken from the clock, so two draws within the
 * same hundredth are identical. That is why the tests advance the simulated clock between draws,
 * and why drawPoolWhile has to wait before it tries again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "tests/support/headless.h"
#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

using namespace trainer;
using testing_support::HeadlessOptions;
using testing_support::HeadlessSession;

TEST(Random, FirstValuesFromAKnownSeed) {
  Random r;
  r.seed = 1;
  // seed := seed * 134775813 + 1; values are the high 16 bits of the new seed, mod n.
  std::uint32_t expect = 1;
  for (int i = 0; i < 5; ++i) {
    // Unsigned 32-bit arithmetic wraps around as the generator needs. The first step gives
    // 134775814, whose high half is 2056, so below(1000) returns 56.
    expect = expect * 134775813u + 1u;
    EXPECT_EQ(r.below(1000), (expect >> 16) % 1000);
  }
  r.seed = 0;
  EXPECT_EQ(r.below(65536), 0u);  // 0 * a + 1 = 1, high half 0
  EXPECT_EQ(r.seed, 1u);
  EXPECT_EQ(r.below(0), 0u);      // r(0) steps and gives 0
  EXPECT_EQ(r.seed, 134775814u);
}

TEST(RandomPool, SeedComesFromHourSecondAndHundredths) {
  // 10:20:30.45 gives seed 45 * 975737 + (30 * 7397) mod 65536 + (10 * 13) mod 65536.
  HeadlessSession s(HeadlessOptions{.clock = "2024-03-04T10:20:30.45"});
  resetTaskState();
  drawRandomPool();
  Random r;
  // The seconds term is cut to 16 bits before adding: 30 * 7397 = 221910 leaves 25302. The whole
  // seed is 43908165 + 25302 + 130 = 43933597.
  r.seed = 45u * 975737u + (30u * 7397u) % 65536u + 130u;
  // The comparisons must follow the order in which the pool is drawn, lowA before digitA, because
  // each call to below advances the seed.
  EXPECT_EQ(pool.lowA, r.below(6) + 4);
  EXPECT_EQ(pool.digitA, r.below(8) + 2);
  // The minute does not enter the seed: the same second an hour's minute later gives the same pool.
  RandomPool first = pool;
  HeadlessSession later(HeadlessOptions{.clock = "2024-03-04T10:47:30.45"});
  drawRandomPool();
  EXPECT_EQ(std::memcmp(&first, &pool, sizeof pool), 0);
}

TEST(RandomPool, EverySlotStaysInItsRange) {
  HeadlessSession s;
  resetTaskState();
  struct Range {
    const char* name;
    const std::uint8_t* slot;
    int low, high;
  };
  const RandomPool& p = pool;
  // The pointers refer to the global pool itself, so they show the new values after each redraw.
  std::vector<Range> ranges = {{"lowA", &p.lowA, 4, 9},     {"digitA", &p.digitA, 2, 9}, {"digitB", &p.digitB, 2, 9},
                               {"tenA", &p.tenA, 1, 10},     {"smallA", &p.smallA, 1, 5}, {"smallB", &p.smallB, 1, 5},
                               {"digitC", &p.digitC, 2, 9}, {"numA", &p.numA, 1, 99},    {"numB", &p.numB, 1, 99},
                               {"digitD", &p.digitD, 2, 9}, {"numC", &p.numC, 1, 99},    {"numD", &p.numD, 1, 99},
                               {"numE", &p.numE, 1, 99}};
  std::map<std::string, std::set<int>> seen;
  for (int i = 0; i < 3000; ++i) {
    // One hundredth of a second is the smallest step that changes the seed.
    pc::delay(10);
    drawRandomPool();
    for (const auto& r : ranges) {
      ASSERT_GE(*r.slot, r.low) << r.name;
      ASSERT_LE(*r.slot, r.high) << r.name;
      seen[r.name].insert(*r.slot);
    }
    // The rest keeps the sum at 8 or below, so digitA = 2 allows restA up to 6 and digitA = 8
    // allows just 0. A digit of 9 is already past that limit and gets 0.
    EXPECT_LE(p.digitA + p.restA, p.digitA == 9 ? 9 : 8);
    EXPECT_LE(p.digitB + p.restB, p.digitB == 9 ? 9 : 8);
    EXPECT_LE(p.digitC + p.restC, p.digitC == 9 ? 9 : 8);
    EXPECT_LE(p.digitD + p.restD, p.digitD == 9 ? 9 : 8);
    if (p.digitA == 9) {
      EXPECT_EQ(p.restA, 0);
    }
    seen["restA"].insert(p.restA);
  }
  // As the values were held within their limits above, the right number of distinct values means
  // that the whole range occurred; lowA from 4 to 9 needs 6.
  for (const auto& r : ranges) EXPECT_EQ(seen[r.name].size(), static_cast<std::size_t>(r.high - r.low + 1)) << r.name;
  EXPECT_EQ(seen["restA"], (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(PickVariant, CountOneAlwaysGivesOneAndOthersSpreadEvenly) {
  HeadlessSession s;
  std::map<int, int> counts;
  for (int i = 0; i < 4000; ++i) {
    EXPECT_EQ(pickVariant(1), 1);
    pc::delay(13);
    counts[pickVariant(4)]++;
  }
  ASSERT_EQ(counts.size(), 4u);
  for (auto [v, n] : counts) {
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 4);
    EXPECT_GT(n, 800) << v;  // 1000 expected each
  }
}

TEST(FormatNumber, PlainDecimal) {
  EXPECT_EQ(formatNumber(-7), "-7");
  EXPECT_EQ(formatNumber(0), "0");
  EXPECT_EQ(formatNumber(1000000), "1000000");
  // The smallest value has no positive counterpart in 32 bits, so negating it before formatting
  // would overflow.
  EXPECT_EQ(formatNumber(INT32_MIN), "-2147483648");
}

TEST(TaskTexts, LongValuesAreCutAtTheirMaximum) {
  Task t;
  // Assigning a text that is too long is not an error; what exceeds the capacity of 60 is dropped.
  t.questionText = std::string(70, 'x');
  EXPECT_EQ(t.questionText.size(), 60u);
  t.leftText = std::string(25, '1');
  EXPECT_EQ(t.leftText.size(), 20u);
}

TEST(RetryDraws, AFailedDrawWaitsForTheClockInsteadOfRedrawingTheSamePool) {
  HeadlessSession s;
  int draws = 0;
  // The condition is asked once after each draw and true means draw again. It holds for the first
  // three draws and fails on the fourth, which makes three waits.
  drawPoolWhile([&] { return ++draws < 4; });
  // Every redraw came from a new hundredth, so four draws took at least 30 ms.
  EXPECT_EQ(draws, 4);
  EXPECT_GE(s.host().clock().elapsedMs(), 30);
  EXPECT_LT(s.host().clock().elapsedMs(), 45);
}
