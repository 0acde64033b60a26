// Topics 401..446: every task read by the independent checker, the boundaries of the retry
// conditions, the texts the checker does not judge, and the lead rules.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437/cp437.h"
#include "tests/support/headless.h"
#include "tests/trainer/catalogue/answer_checker.h"
#include "trainer/catalogue/large_topic.h"
#include "trainer/core/entry.h"
#include "trainer/core/task.h"

using namespace trainer;
namespace large = trainer::catalogue::large;

namespace {

// Turns a lookup that finds nothing into an exception naming the code, so a missing table fails
// the running test with a clear text instead of a null dereference. Callers may therefore use the
// reference without a check.
const large::Topic& topicOf(int code) {
  const large::Topic* t = large::findTopic(static_cast<std::int16_t>(code));
  if (!t) throw std::runtime_error("no table for code " + std::to_string(code));
  return *t;
}

// A table may leave answerMode at 0, which stands for mode 1. The tests compare against this
// resolved value, not against the raw field.
std::uint8_t answerModeOf(const large::Topic& t) { return t.answerMode ? t.answerMode : 1; }

// A variant without a retry condition accepts whatever pool it gets. The condition takes no
// argument and judges the global pool, so the pool has to be filled before this call.
bool retries(const large::Variant& v) { return v.retry && v.retry(); }

// Builds the task of a variant from the pool as it stands, as the generator does once its
// draw is accepted.
void buildFromPool(const large::Topic& t, const large::Variant& v) {
  // Starts from an empty task, so no text or expected answer of the task built before can survive
  // in a field that this variant does not write.
  task = Task{};
  // These five characters are the gap between the two numbers of a comparison, as in the expected
  // question "344  ?  344" of topic 433.
  task.relationSlot = "  ?  ";
  task.answerMode = answerModeOf(t);
  v.build();
}

// The variants that halve digitA and digitB, and those that keep the lead of the task before.
bool halving(int code, int variant) {
  // Variant numbers count from 1 here, as in the case table, while the variants vector counts from
  // 0. Callers have to convert by one.
  return code == 432 && (variant == 1 || variant == 4 || variant == 5);
}
bool keepsLead(int code, int variant) {
  return (code == 425 && variant == 12) || (code == 426 && variant == 2);
}

// Every pool the clock can give, hour by hour: the seed depends on the hour, the second and
// the hundredths only, so each hour has 6000 pools and every minute repeats them.
using answer_checker::kPoolsPerHour;
// The pools lie hour after hour in one vector: pool i of an hour has the index hour *
// kPoolsPerHour + i.
const std::vector<RandomPool>& everyPool() { return answer_checker::everyPoolOfTheDay(); }

}  // namespace

// ---- The generators as the exercise loop runs them ------------------------------------

class LargeNumberTopic : public ::testing::TestWithParam<int> {};

TEST_P(LargeNumberTopic, EveryTaskCarriesTheAnswerItsTextsGive) {
  const int code = GetParam();
  const large::Topic& topic = topicOf(code);
  // Runs 300 tasks in sequence and has each judged by the checker. The sequence matters, because
  // the lead rule below compares neighbouring samples.
  auto run = answer_checker::runTopicChecked(static_cast<std::int16_t>(code), 300);
  ASSERT_EQ(run.samples.size(), 300u);
  // Prints at most five failure texts to keep the log readable; the expectation after the loop
  // still reports the full count.
  for (std::size_t i = 0; i < run.failures.size() && i < 5; ++i) ADD_FAILURE() << run.failures[i];
  EXPECT_TRUE(run.failures.empty()) << run.failures.size() << " faulty tasks";
  for (std::size_t i = 0; i < run.samples.size(); ++i) {
    const answer_checker::Sample& s = run.samples[i];
    ASSERT_EQ(s.task.topicTitle.str(), topic.title) << "task " << i;
    ASSERT_EQ(s.task.answerMode, answerModeOf(topic)) << "task " << i;
    // Halving variants store the half of digitA in the pool and as the lead.
    if (i > 0 && code != 432) {
      // Compares with the lead recorded for the previous sample and not with its digitA. The two
      // differ after a variant that keeps the older lead, and there a repeated digitA is allowed.
      ASSERT_NE(s.pool.digitA, run.samples[i - 1].lastLead)
          << "task " << i << " repeats the lead: " << answer_checker::describe(s.task);
    }
  }
}

// Range leaves out its end value, so 447 makes 446 the last code tested.
INSTANTIATE_TEST_SUITE_P(Codes, LargeNumberTopic, ::testing::Range(401, 447));

TEST(LargeNumberTopics, EachCodeHasItsTable) {
  // Indexed by code - 401, so the 46 entries follow the order of the codes: entry 0 belongs to 401
  // and entry 45 to 446. Adding or removing a variant means changing its entry here, and inserting
  // one in the middle also shifts the numbers used by halving, keepsLead and the pool cases.
  const std::array<int, 46> variantCounts = {4, 2, 4, 2, 4, 4, 3, 3, 4,  2,  3, 4, 3, 12, 2, 4,
                                             4, 6, 5, 4, 9, 3, 5, 5, 18, 4,  1, 6, 1, 5,  3, 7,
                                             6, 4, 2, 1, 1, 7, 6, 4, 7,  10, 7, 2, 9, 7};
  for (int code = 401; code <= 446; ++code) {
    const large::Topic& t = topicOf(code);
    EXPECT_EQ(t.code, code);
    EXPECT_EQ(t.variants.size(), static_cast<std::size_t>(variantCounts[code - 401])) << code;
    for (std::size_t v = 0; v < t.variants.size(); ++v)
      EXPECT_EQ(t.variants[v].keepsLead, keepsLead(code, static_cast<int>(v + 1)))
          << code << " variant " << v + 1;
  }
}

// Every variant, not only those the clock happens to pick: a third of an hour's pools each.
TEST(LargeNumberTopics, EveryVariantReadsRightOverManyPools) {
  const auto& pools = everyPool();
  for (int code = 401; code <= 446; ++code) {
    const large::Topic& t = topicOf(code);
    for (std::size_t v = 0; v < t.variants.size(); ++v) {
      int accepted = 0, faults = 0;
      // The step of 3 visits 2000 of the hour's 6000 pools, which keeps the run short while still
      // reaching all parts of the hour.
      for (int i = 0; i < kPoolsPerHour; i += 3) {
        // Uses hour 10 as the sample. The pool is written straight into the global, past the
        // generator, so no lead rule takes part here.
        pool = pools[static_cast<std::size_t>(10 * kPoolsPerHour + i)];
        if (retries(t.variants[v])) continue;
        ++accepted;
        buildFromPool(t, t.variants[v]);
        // The counter rises only when the checker returns a reason, and the first three reasons
        // per variant are printed. From the fourth on, faults are counted silently; the test has
        // failed by then anyway.
        if (auto why = answer_checker::checkTask(task); why && ++faults <= 3)
          ADD_FAILURE() << code << " variant " << v + 1 << ": " << *why;
      }
      // Without this a variant that refuses every pool would pass, since the checker would never
      // have been called for it.
      EXPECT_GT(accepted, 0) << code << " variant " << v + 1;
    }
  }
}

// A generator draws until the clock gives an accepted pool. The pools repeat every minute, so
// a variant with no accepted pool in some hour (for some lead) would stall for that hour.
TEST(LargeNumberTopics, EveryHourHasAcceptedPoolsForEveryLead) {
  const auto& pools = everyPool();
  for (int code = 401; code <= 446; ++code) {
    const large::Topic& t = topicOf(code);
    for (std::size_t v = 0; v < t.variants.size(); ++v) {
      for (int hour = 0; hour < 24; ++hour) {
        // Counts the accepted pools by their digitA. The digit is used as the index, so it has to
        // lie in 0 to 9.
        std::array<int, 10> acceptedByDigitA{};
        int accepted = 0;
        for (int i = 0; i < kPoolsPerHour; ++i) {
          pool = pools[static_cast<std::size_t>(hour * kPoolsPerHour + i)];
          if (retries(t.variants[v])) continue;
          ++accepted;
          ++acceptedByDigitA[pool.digitA];
        }
        // A draw must also differ from the last lead, so only accepted pools with another digitA
        // are of use. If an hour had 40 accepted pools and all 40 had digitA 5, lead 5 would leave
        // 40 - 40 = 0 and the generator could not finish.
        for (int lead = 0; lead <= 9; ++lead)
          ASSERT_GT(accepted - acceptedByDigitA[static_cast<std::size_t>(lead)], 0)
              << code << " variant " << v + 1 << ", hour " << hour << ", lead " << lead;
      }
    }
  }
}

// ---- Boundaries and texts, from a chosen pool -----------------------------------------

namespace {

// One row of the table below. The rows are filled by position, so the order of the members is part
// of the table's format, and a retried case can stop after the flag because the remaining members
// have defaults.
struct PoolCase {
  const char* what;
  int code, variant;
  // Changes a fresh base pool in place. It names just the slots the case depends on; the others
  // keep their base values.
  void (*set)(RandomPool&);
  bool retried;
  const char* question = "";  // UTF-8; for an accepted pool
  const char* prompt = "";
  std::int32_t answer = 0;
  // A value other than 0 also selects what is compared: the expected key instead of the expected
  // number. Leaving it 0 in a comparison or yes/no case would test the wrong field.
  char key = 0;  // relation and yes/no tasks
};

// A pool every slot of which lies in its range; the cases change what they need.
RandomPool basePool() {
  // Starts with all slots at zero, then gives them fixed values. Cases rely on these values for
  // slots they do not set, so a change here can alter the expected result of cases that look
  // unrelated.
  RandomPool p{};
  p.lowA = 4;
  p.digitA = 2;
  p.digitB = 3;
  p.tenA = 1;
  p.smallA = 1;
  p.smallB = 2;
  p.digitC = 4;
  p.numA = 10;
  p.numB = 20;
  p.digitD = 5;
  p.numC = p.numD = p.numE = 1;
  p.restA = p.restB = p.restC = p.restD = 0;
  return p;
}

// Many limits are tested in pairs, one pool just inside and one just outside. For 428 variant 3,
// 1999 x 5 = 9995 is accepted, while factor 6 would give 11994 and is drawn again. The limit
// belongs to the variant and is not 10000 throughout: 440 variant 3 may reach 9900 + 900 = 10800.
const PoolCase kPoolCases[] = {
    {"401 v1 smallest", 401, 1, [](RandomPool& p) { p.numA = 1; }, false, "100 + 1 = ", "", 101},
    {"401 v4 equal digits", 401, 4, [](RandomPool& p) { p.digitA = p.digitB = 5; }, true},
    {"401 v4 smallest", 401, 4, [](RandomPool& p) { p.digitA = 3, p.digitB = 2; }, false,
     "300 - 200 = ", "", 100},
    {"403 v3 reaches 10000", 403, 3, [](RandomPool& p) { p.digitA = 8, p.digitB = 2; }, false,
     "8000 + 2000 = ", "", 10000},
    {"403 v3 5000 + 5000", 403, 3, [](RandomPool& p) { p.digitA = p.digitB = 5; }, false,
     "5000 + 5000 = ", "", 10000},
    {"403 v3 above 10000", 403, 3, [](RandomPool& p) { p.digitA = 9, p.digitB = 2; }, true},
    {"405 v3 smallest", 405, 3, [](RandomPool& p) { p.digitA = 2, p.digitB = 9; }, false,
     "200 - 90 = ", "", 110},
    {"407 v1 sum of 100", 407, 1,
     [](RandomPool& p) { p.digitA = 4, p.digitB = 6, p.digitC = 5, p.lowA = 4; }, false,
     "46 + 54 = ", "", 100},
    {"407 v1 above 100", 407, 1,
     [](RandomPool& p) { p.digitA = 4, p.digitB = 7, p.digitC = 5, p.lowA = 4; }, true},
    {"407 v2 smallest", 407, 2,
     [](RandomPool& p) { p.digitA = 3, p.digitB = 2, p.digitC = 2, p.lowA = 9; }, false,
     "32 - 29 = ", "", 3},
    {"411 v3 largest minuend", 411, 3, [](RandomPool& p) { p.lowA = 9, p.digitA = 9; }, false,
     "180 - 90 = ", "", 90},
    {"412 v2 all rests 0", 412, 2,
     [](RandomPool& p) { p.digitA = 2, p.digitB = 3, p.digitC = 4, p.digitD = 5; }, false,
     "0 + 2345 = ", "", 2345},
    {"414 v3 gap below a hundred", 414, 3, [](RandomPool& p) { p.digitA = 5, p.smallA = 3; }, false,
     "500 - 497 = ", "", 3},
    {"414 v12 largest", 414, 12, [](RandomPool& p) { p.numA = 99, p.digitA = 9, p.smallA = 1; },
     false, "9989 + 1 = ", "", 9990},
    {"416 v2 five digits", 416, 2,
     [](RandomPool& p) { p.digitC = 9, p.numA = 99, p.digitA = 9, p.digitB = 9; }, false,
     "9999 + 9 = ", "", 10008},
    {"416 units below ten", 416, 1, [](RandomPool& p) { p.digitA = 4, p.digitB = 6; }, true},
    {"418 v2 short second number", 418, 2,
     [](RandomPool& p) { p.digitA = 3, p.digitB = 4, p.digitC = 5, p.digitD = 2; }, false,
     "345 + 2000 = ", "Addiere schriftlich", 2345},
    {"418 v5 exactly 10000", 418, 5,
     [](RandomPool& p) { p.numA = 49, p.digitA = 5, p.numB = 50, p.digitB = 5; }, false,
     "4950 + 5050 = ", "Addiere schriftlich", 10000},
    {"418 v5 above 10000", 418, 5,
     [](RandomPool& p) { p.numA = 49, p.digitA = 6, p.numB = 50, p.digitB = 5; }, true},
    {"419 v1 exactly 10000", 419, 1,
     [](RandomPool& p) { p.numA = 95, p.numB = 50, p.digitA = 4, p.numE = 50; }, false,
     "9550 + 450 = ", "Addiere schriftlich !", 10000},
    {"419 v2 reaches 10098", 419, 2,
     [](RandomPool& p) {
       // The first number is 9 * 1000 + 5 * 100 + 99 = 9599 and the second 4 * 100 + 99 = 499. The
       // sum 10098 lies above 10000 and is accepted all the same.
       p.digitA = 9, p.digitB = 5, p.numA = 99, p.restA = 0, p.digitC = 4, p.numB = 99;
     },
     false, "9599 + 499 = ", "Addiere schriftlich !", 10098},
    {"419 v2 one hundred more", 419, 2,
     [](RandomPool& p) {
       // Differs from the case before in digitC alone: the second number becomes 599 and the sum
       // 10198, which is refused.
       p.digitA = 9, p.digitB = 5, p.numA = 99, p.restA = 0, p.digitC = 5, p.numB = 99;
     },
     true},
    {"419 v3 in the head", 419, 3,
     [](RandomPool& p) { p.digitC = 6, p.digitA = 2, p.digitB = 3, p.digitD = 5; }, false,
     "623 + 500 = ", "Addiere im Kopf !!!", 1123},
    {"419 v5 nine thousand", 419, 5,
     [](RandomPool& p) { p.digitD = 9, p.digitA = 6, p.digitB = 5, p.restD = 0; }, true},
    {"420 v2 zero first", 420, 2,
     [](RandomPool& p) { p.restB = 0, p.digitA = 3, p.digitB = 4, p.numA = 5; }, false,
     "0 + 3405 = ", "", 3405},
    {"421 v2 smallest", 421, 2, [](RandomPool& p) { p.digitA = 2, p.numA = 1; }, false,
     "201 - 100 = ", "", 101},
    {"421 v5 equal numbers", 421, 5,
     [](RandomPool& p) { p.digitA = p.digitB = 4, p.numA = p.numB = 7; }, true},
    {"421 v5 written", 421, 5,
     [](RandomPool& p) { p.digitA = 4, p.digitB = 3, p.numA = 7, p.numB = 8; }, false,
     "407 - 308 = ", "Subtrahiere schriftlich !", 99},
    {"421 v8 equal numbers", 421, 8,
     [](RandomPool& p) { p.numA = p.numB = 7, p.digitA = p.digitB = 4; }, true},
    {"422 v3 no borrow", 422, 3,
     [](RandomPool& p) {
       // These four digits form the result 2345, not the number subtracted from.
       p.digitA = 2, p.digitB = 3, p.digitC = 4, p.digitD = 5;
       // The rests form the subtrahend 1233. Adding them place by place gives 3, 5, 7 and 8, so
       // the question starts from 3578 and no place needs a borrow.
       p.restA = 1, p.restB = 2, p.restC = 3, p.restD = 3;
     },
     false, "3578 - 1233 = ", "", 2345},
    {"423 v1 smallest", 423, 1,
     [](RandomPool& p) { p.digitA = 3, p.numA = 1, p.digitB = 2, p.numB = 99; }, false,
     "301 - 299 = ", "", 2},
    {"423 v1 no borrow", 423, 1,
     [](RandomPool& p) { p.digitA = 3, p.numA = 50, p.digitB = 2, p.numB = 50; }, true},
    {"424 v3 exactly 1000", 424, 3,
     [](RandomPool& p) { p.digitA = 8, p.numE = 2, p.numA = 99, p.numB = 99; }, false,
     "802 + 99 + 99 = ", "", 1000},
    {"424 v3 above 1000", 424, 3,
     [](RandomPool& p) { p.digitA = 8, p.numE = 3, p.numA = 99, p.numB = 99; }, true},
    {"424 v5 smallest", 424, 5,
     [](RandomPool& p) { p.digitA = 2, p.numE = 1, p.numA = p.numB = 99; }, false,
     "201 - 99 - 99 = ", "", 3},
    {"425 v5 largest", 425, 5, [](RandomPool& p) { p.numA = 99, p.digitA = 9; }, false,
     "999 x 10 = ", "", 9990},
    {"427 factor 2", 427, 1, [](RandomPool& p) { p.digitA = 5, p.digitB = 2, p.digitC = 7; }, true},
    {"427 smallest", 427, 1, [](RandomPool& p) { p.digitA = p.digitB = p.digitC = 3; }, false,
     "3 x 3 x 3 = ", "Multipliziere eventuell schriftlich !", 27},
    {"428 v3 1999 x 5", 428, 3, [](RandomPool& p) { p.numA = 99, p.digitA = 9, p.digitB = 5; },
     false, "1999 x 5 = ", "", 9995},
    {"428 v3 1999 x 6", 428, 3, [](RandomPool& p) { p.numA = 99, p.digitA = 9, p.digitB = 6; },
     true},
    {"430 v5 largest", 430, 5, [](RandomPool& p) { p.numA = 99, p.digitA = 9; }, false,
     "9990 : 10 = ", "", 999},
    {"432 v1 divisor 1", 432, 1, [](RandomPool& p) { p.digitA = 6, p.digitB = 3; }, false,
     "300 : 1 = ", "", 300},
    {"432 v1 largest", 432, 1, [](RandomPool& p) { p.digitA = 7, p.digitB = 7; }, false,
     "900 : 3 = ", "", 300},
    {"432 v1 halves 4 and 3", 432, 1, [](RandomPool& p) { p.digitA = 8, p.digitB = 6; }, true},
    {"432 v4 halves 3 and 4", 432, 4, [](RandomPool& p) { p.digitA = 7, p.digitB = 9; }, true},
    {"432 v5 halves 4 and 4", 432, 5, [](RandomPool& p) { p.digitA = 9, p.digitB = 8; }, true},
    {"432 v5 20 : 10", 432, 5, [](RandomPool& p) { p.digitA = 5, p.digitB = 2; }, false,
     "20 : 10 = ", "", 2},
    {"432 v2 whole digits", 432, 2, [](RandomPool& p) { p.digitA = 8, p.digitB = 6; }, false,
     "480 : 8 = ", "", 60},
    {"433 v1 equal", 433, 1, [](RandomPool& p) { p.digitA = 3, p.digitB = p.digitC = 4; }, false,
     "344  ?  344", "Ersetze ? durch <, > oder =", 0, '='},
    {"433 v2 smaller", 433, 2, [](RandomPool& p) { p.numA = 12, p.digitB = 3, p.digitC = 5; },
     false, "1235  ?  1253", "Ersetze ? durch <, > oder =", 0, '<'},
    {"433 v5 always greater", 433, 5, [](RandomPool& p) { p.numA = 1, p.digitA = 2; }, false,
     "120  ?  12", "Ersetze ? durch <, > oder =", 0, '>'},
    {"434 v2 predecessor of 1001", 434, 2, [](RandomPool& p) { p.numA = 10, p.numB = 1; }, false,
     "1001 - 1 = ", "Wie heißt der Vorgänger von 1001 ?", 1000},
    {"434 v4 successor of 1000", 434, 4, [](RandomPool& p) { p.numA = 10, p.numB = 1; }, false,
     "1000 + 1 = ", "Wie heißt der Nachfolger von 1000 ?", 1001},
    {"435 v1 odd", 435, 1, [](RandomPool& p) { p.numA = 99, p.numB = 99; }, false,
     "Ist 9999 eine gerade Zahl ?", "Antworte mit J oder N", 0, 'N'},
    {"435 v2 odd", 435, 2, [](RandomPool& p) { p.numA = 1, p.numB = 1; }, false,
     "Ist 101 eine ungerade Zahl ?", "Antworte mit J oder N", 0, 'J'},
    {"435 v2 even", 435, 2, [](RandomPool& p) { p.numA = 24, p.numB = 68; }, false,
     "Ist 2468 eine ungerade Zahl ?", "Antworte mit J oder N", 0, 'N'},
    {"436 28 by 3", 436, 1, [](RandomPool& p) { p.numA = 28, p.digitA = 3; }, false,
     "Ist 28 durch 3 teilbar ?", "Antworte mit J oder N", 0, 'N'},
    {"436 27 by 3", 436, 1, [](RandomPool& p) { p.numA = 27, p.digitA = 3; }, false,
     "Ist 27 durch 3 teilbar ?", "Antworte mit J oder N", 0, 'J'},
    {"437 quotient 0", 437, 1, [](RandomPool& p) { p.numA = 5, p.digitA = 7; }, false,
     "5 ganzzahlig geteilt durch 7:  => ", "Wie oft ist 5 ganzzahlig durch 7 teilbar ?", 0},
    {"437 remainder dropped", 437, 1, [](RandomPool& p) { p.numA = 28, p.digitA = 3; }, false,
     "28 ganzzahlig geteilt durch 3:  => ", "Wie oft ist 28 ganzzahlig durch 3 teilbar ?", 9},
    {"438 v3 largest", 438, 3, [](RandomPool& p) { p.digitA = 9, p.numA = 99, p.digitB = 9; },
     false, "8991 : 9 = ", "", 999},
    {"439 v1", 439, 1, [](RandomPool& p) { p.digitA = 9, p.digitB = 2, p.digitC = 3; }, false,
     "9 x 60 : 3 = ", "", 180},
    {"439 v2", 439, 2, [](RandomPool& p) { p.digitA = 9, p.digitB = 2, p.digitC = 3; }, false,
     "60 : 3 x 9 = ", "", 180},
    {"440 v3 reaches 10800", 440, 3, [](RandomPool& p) { p.numA = 99, p.digitA = 9, p.digitB = 4; },
     false, "9900 + 3600 : 4 = ", "", 10800},
    {"440 v2 division first", 440, 2,
     [](RandomPool& p) { p.numA = 35, p.digitA = 4, p.digitB = 6; }, false, "240 : 6 + 350 = ", "",
     390},
    {"441 v5 difference 0", 441, 5, [](RandomPool& p) { p.numA = 1, p.digitA = 2, p.digitB = 5; },
     true},
    {"441 v7 2 x 200 - 500", 441, 7,
     [](RandomPool& p) { p.digitA = 2, p.digitB = 2, p.digitC = 5; }, true},
    {"441 v7 2 x 500 - 900", 441, 7,
     [](RandomPool& p) { p.digitA = 2, p.digitB = 5, p.digitC = 9; }, false, "2 x 500 - 900 = ", "",
     100},
    {"442 v5 largest", 442, 5, [](RandomPool& p) { p.digitA = 9, p.digitB = 2, p.digitC = 9; },
     false, "(900 + 200) x 9 = ", "", 9900},
    {"442 v5 above 10000", 442, 5, [](RandomPool& p) { p.digitA = 9, p.digitB = 3, p.digitC = 9; },
     true},
    {"442 v7 one blank", 442, 7, [](RandomPool& p) { p.digitA = 5, p.digitB = 2, p.digitC = 3; },
     false, "(500 - 200) x 3 = ", "", 900},
    {"442 v9 two blanks", 442, 9, [](RandomPool& p) { p.numA = 5, p.numB = 2, p.digitA = 3; },
     false, "(50 - 20)  x 3 = ", "", 90},
    {"443 v6 smallest", 443, 6, [](RandomPool& p) { p.digitA = 2, p.digitB = 5, p.digitC = 9; },
     false, "1000 : 5 - 90 = ", "", 110},
    {"443 v7 smallest", 443, 7, [](RandomPool& p) { p.digitA = 2, p.digitB = 9, p.digitC = 4; },
     false, "2000 - 3600 : 4 = ", "", 1100},
    {"444 v1", 444, 1, [](RandomPool& p) { p.digitA = 7, p.digitB = 3, p.digitC = 2; }, false,
     "(2100 + 1400) : 7 = ", "", 500},
    {"445 v1", 445, 1, [](RandomPool& p) { p.digitA = 3, p.digitB = 2, p.digitC = 4; }, false,
     "Wenn 360 - a = 320, so a = ", "", 40},
    {"445 v2 tests digitC", 445, 2, [](RandomPool& p) { p.digitB = 8, p.digitC = 2; }, true},
    {"445 v3 reaches 10000", 445, 3, [](RandomPool& p) { p.digitA = 8, p.digitB = 2; }, false,
     "Wenn 8000 + c = 10000, so c = ", "", 2000},
    {"445 v5", 445, 5, [](RandomPool& p) { p.digitA = 4, p.digitB = 3; }, false,
     "Wenn 7000 = e + 3000, so e = ", "", 4000},
    {"445 v9 smallest", 445, 9, [](RandomPool& p) { p.digitA = 2, p.digitB = 9; }, false,
     "Wenn i + 900 = 2000, so i = ", "", 1100},
    {"446 v4 largest", 446, 4, [](RandomPool& p) { p.digitA = 9, p.numA = 99; }, false,
     "Wenn m - 90 = 990, so m = ", "", 1080},
    {"446 v6 equal numbers", 446, 6, [](RandomPool& p) { p.numA = p.numB = 40; }, true},
    {"446 v6 largest", 446, 6, [](RandomPool& p) { p.numA = 1, p.numB = 99; }, false,
     "Wenn 10 + o = 990, so o = ", "", 980},
    {"446 v7", 446, 7, [](RandomPool& p) { p.numA = 9, p.numB = 7; }, false,
     "Wenn 160 - p = 90, so p = ", "", 70},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PoolCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.what; }

}  // namespace

class LargeNumberPool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(LargeNumberPool, GivesTheTaskOrIsDrawnAgain) {
  const PoolCase& c = GetParam();
  const large::Topic& t = topicOf(c.code);
  // Stops before the index below can run past the end when a case names a variant the topic does
  // not have.
  ASSERT_LE(static_cast<std::size_t>(c.variant), t.variants.size());
  const large::Variant& v = t.variants[static_cast<std::size_t>(c.variant - 1)];
  pool = basePool();
  // The case changes come after the base values, which would otherwise overwrite them.
  c.set(pool);
  // Checked in both directions, so a condition that is too strict fails as well as one that is too
  // loose. It has to run before the build, because the halving variants change the pool while
  // building.
  ASSERT_EQ(retries(v), c.retried);
  if (c.retried) return;
  buildFromPool(t, v);
  // The table is written in UTF-8 while the task holds code page 437, where an umlaut is a single
  // byte. The expected text is converted first, as a direct comparison would fail on words such as
  // "Vorgänger".
  EXPECT_EQ(task.questionText.str(), pc::toCp437(c.question));
  EXPECT_EQ(task.promptLine.str(), pc::toCp437(c.prompt));
  if (c.key)
    EXPECT_EQ(task.expectedKey, c.key);
  else
    EXPECT_EQ(task.expectedNumber, c.answer);
  // Has the checker work out the answer from the text once more, so a wrong expected value copied
  // from the code into the table does not pass unnoticed.
  EXPECT_EQ(answer_checker::checkTask(task), std::nullopt);
}

// A readable test name from the case's description.
std::string caseName(const ::testing::TestParamInfo<PoolCase>& param) {
  // GoogleTest accepts only letters, digits and underscores in a parameter name, so "425 v5
  // largest" becomes "425_v5_largest". Names must also be unique: two descriptions that differ
  // only in punctuation would collide.
  std::string name;
  for (char ch : std::string(param.param.what))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeNumberPool, ::testing::ValuesIn(kPoolCases), caseName);

TEST(LargeNumberTopics, TitlesWithBlanksAndUmlauts) {
  // The two blanks after the first word are part of the title and must not be tidied into one.
  EXPECT_EQ(topicOf(423).title, pc::toCp437("Subtrahiere  mit Übertrag"));
  EXPECT_EQ(topicOf(419).title, pc::toCp437("Addiere große Zahlen, mit Übertrag"));
  EXPECT_EQ(topicOf(434).title, pc::toCp437("Vorgänger und Nachfolger einer großen Zahl"));
  // This title and the next contain only ASCII characters, which are the same in both encodings,
  // so they need no conversion.
  EXPECT_EQ(topicOf(437).title, "Beispiel:  28 ganzzahlig geteilt durch 3:  => 9");
  EXPECT_EQ(topicOf(446).title, "Rechne mit x, etwas schwerer: Wenn 90 + j = 160,  so j = 70");
}

// The halving variants put the halves into the pool, and the half becomes the lead.
TEST(LargeNumberTopics, HalvingStoresTheHalvesInThePool) {
  const large::Topic& t = topicOf(432);
  for (int variant : {1, 4, 5}) {
    // Set anew on every pass, because the build of the pass before has replaced digitA and digitB
    // by their halves.
    pool = basePool();
    pool.digitA = 8;
    pool.digitB = 5;
    // Must come before the build, as the condition expects the undivided digits. Here 8 and 5 give
    // the halves 4 and 2.
    ASSERT_FALSE(retries(t.variants[static_cast<std::size_t>(variant - 1)]));
    buildFromPool(t, t.variants[static_cast<std::size_t>(variant - 1)]);
    EXPECT_EQ(pool.digitA, 4) << variant;
    // The halving is an integer division, so 5 becomes 2 and the remainder is lost.
    EXPECT_EQ(pool.digitB, 2) << variant;
  }
}

// ---- Lead rules, through the generator's own draws ------------------------------------

class LargeNumberLeads : public ::testing::Test {
 protected:
  // The pool, the task and the last lead are globals that outlive a test, so each test starts by
  // resetting the run state.
  void SetUp() override { resetRunState(); }
  // Moves the clock so that the next draw starts from another time. The steps run from 50 to 949,
  // beginning with 87 and 124, and since 37 and 900 share no factor, a step size returns only
  // after 900 calls.
  void next() { session_.host().clock().advance(50 + (++steps_ * 37) % 900); }
  testing_support::HeadlessSession session_;
  int steps_ = 0;
};

TEST_F(LargeNumberLeads, EveryVariantDrawsAwayFromTheLeadAndStoresItsOwn) {
  for (int code = 401; code <= 446; ++code) {
    const large::Topic& t = topicOf(code);
    for (int variant = 1; variant <= static_cast<int>(t.variants.size()); ++variant) {
      for (std::uint8_t lead : {std::uint8_t{2}, std::uint8_t{5}, std::uint8_t{9}}) {
        // Sets the lead before each run, because the run before may have stored its own and the
        // check needs a known value to avoid.
        lastLead = lead;
        large::runVariant(t.variants[static_cast<std::size_t>(variant - 1)], t.answerMode);
        if (halving(code, variant)) {
          // The drawn digit is already overwritten by its half, so its distance from the old lead
          // cannot be checked here. The half itself may equal that lead: with lead 2, a drawn 5 is
          // allowed and leaves 2.
          EXPECT_EQ(lastLead, pool.digitA) << code << " variant " << variant;
          EXPECT_GE(pool.digitA, 1);
          // A digit is at most 9, and 9 halved without remainder is 4.
          EXPECT_LE(pool.digitA, 4);
          EXPECT_GE(pool.digitB, 1);
          // The product of the halves is limited too: 3 and 3 give 9 and pass, while 4 and 3 give
          // 12 and are drawn again.
          EXPECT_LE(pool.digitA * pool.digitB, 9) << code << " variant " << variant;
        } else {
          EXPECT_NE(pool.digitA, lead) << code << " variant " << variant;
          // A variant that keeps the lead must leave the preset value untouched; the others must
          // have replaced it by the digitA they drew.
          EXPECT_EQ(lastLead, keepsLead(code, variant) ? lead : pool.digitA)
              << code << " variant " << variant;
        }
        next();
      }
    }
  }
}

// After a task that kept the lead, the next draw still avoids the older lead only, so the
// next task may repeat digitA of the one before.
TEST_F(LargeNumberLeads, AKeptLeadLetsTheNextTaskRepeatDigitA) {
  // Index 1 is variant 2, the one of topic 426 that keeps the lead; index 0 is variant 1, which
  // stores its own.
  const large::Variant& keeping = topicOf(426).variants[1];
  const large::Variant& plain = topicOf(426).variants[0];
  int repeats = 0;
  for (int i = 0; i < 200; ++i) {
    // Needed on every pass, since the plain variant at the end of the pass before has replaced the
    // lead.
    lastLead = 3;
    large::runVariant(keeping);
    // Copied now because the next run overwrites the global pool.
    std::uint8_t shown = pool.digitA;
    ASSERT_EQ(lastLead, 3);
    next();
    large::runVariant(plain);
    EXPECT_NE(pool.digitA, 3);
    repeats += pool.digitA == shown;
    next();
  }
  // One repetition in 200 passes is enough. If the plain variant avoided the digit just shown
  // instead of the kept lead 3, the count would stay at 0.
  EXPECT_GT(repeats, 0);
}

// After a halving task whose digitA was 8 the lead is 4, so digitA 8 may come again.
TEST_F(LargeNumberLeads, AfterAHalvingTaskOnlyTheHalfIsAvoided) {
  // Index 1 is variant 2, which uses the digits undivided, so pool.digitA still holds the drawn
  // value after the run.
  const large::Variant& plain = topicOf(432).variants[1];
  std::array<int, 10> seen{};
  for (int i = 0; i < 300; ++i) {
    // Puts in place the lead that a halved 8 leaves behind, without running the halving task
    // itself.
    lastLead = 4;
    large::runVariant(plain);
    ++seen[pool.digitA];
    next();
  }
  EXPECT_EQ(seen[4], 0);
  // Shows that 8 was really drawn. The zero count for 4 alone would also hold if the draws hardly
  // varied.
  EXPECT_GT(seen[8], 0);
}

// Topic 435 builds its numbers from numA and numB, so none ends in 00.
TEST(LargeNumberTopics, EvenOrOddNumbersNeverEndInTwoZeros) {
  auto run = answer_checker::runTopicChecked(435, 300);
  for (const answer_checker::Sample& s : run.samples) {
    // Rebuilds the number from the recorded pool: numA 24 and numB 68 give 2468. With numB below
    // 100, the last two digits are numB itself, so they are 00 only if numB is 0.
    int n = 100 * s.pool.numA + s.pool.numB;
    EXPECT_NE(n % 100, 0);
    // Ties the rebuilt number to the question shown. Without this the check above would speak only
    // about the pool and not about the task.
    EXPECT_NE(s.task.questionText.str().find(std::to_string(n)), std::string::npos);
  }
}
