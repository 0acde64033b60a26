// Topics 301..332 of the second school year: the answer checker over every code and every
// variant, and the edge cases the checker cannot see (ranges, lead rules, exact texts).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437/cp437.h"
#include "tests/support/headless.h"
#include "tests/trainer/catalogue/answer_checker.h"
#include "trainer/catalogue/variant_topic.h"
#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

using namespace trainer;
using trainer::catalogue::findVariantTopic;
using trainer::catalogue::Variant;
using trainer::catalogue::VariantTopic;
using pc::operator""_cp;

namespace {

constexpr std::int16_t kFirst = 301, kLast = 332;

// Every pool the clock can give: the seed depends on hour, second and hundredths only, so
// these 144000 pools are all the tasks these topics can ever ask.
const std::vector<RandomPool>& everyPool() { return answer_checker::everyPoolOfTheDay(); }

const VariantTopic& topicOf(int code) {
  const VariantTopic* t = findVariantTopic(static_cast<std::int16_t>(code));
  if (!t) throw std::runtime_error("no variant table for " + std::to_string(code));
  return *t;
}

// Calls f with the task of every pool (every stride-th) that the variant accepts, the task
// built as its generator builds it.
void forEachTask(const VariantTopic& topic, std::size_t variant,
                 const std::function<void(const Task&)>& f, std::size_t stride = 1) {
  const Variant& v = topic.variants[variant - 1];
  resetTaskState();
  task.answerMode = topic.relation ? 2 : 1;
  const auto& pools = everyPool();
  for (std::size_t i = 0; i < pools.size(); i += stride) {
    pool = pools[i];
    if (v.retry()) continue;
    v.build();
    f(task);
  }
}

// The numbers of a text, in order ("(12 - 8) : 2 = " gives 12, 8, 2).
std::vector<int> numbersIn(std::string_view text) {
  std::vector<int> out;
  for (std::size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    int n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
      n = 10 * n + (text[i] - '0');
    out.push_back(n);
  }
  return out;
}

// The value of the first bracket of a question, read by the checker.
std::int64_t bracketValue(std::string_view q) {
  std::size_t open = q.find('('), close = q.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos) return -1;
  return answer_checker::evaluate(q.substr(open + 1, close - open - 1));
}

std::string utf8(const Task& t) { return pc::toUtf8(t.questionText); }

}  // namespace

// The variants a task of the topic can be: those that build its question from its pool.
std::vector<std::size_t> variantsOf(const VariantTopic& topic, const answer_checker::Sample& s) {
  std::vector<std::size_t> out;
  for (std::size_t v = 0; v < topic.variants.size(); ++v) {
    pool = s.pool;
    topic.variants[v].build();
    if (task.questionText == s.task.questionText) out.push_back(v);
  }
  return out;
}

// The checker over a few hundred tasks of every code, run as the exercise loop runs them;
// every variant is picked, and no task repeats the lead of the task before.
TEST(SecondYear, EveryCodeAnswersWhatItAsksAndNeverRepeatsItsLead) {
  const std::size_t variantCounts[] = {2, 2, 2, 2, 2, 5, 5, 4, 4, 2, 2, 4, 1, 1, 1, 1,
                                       1, 2, 1, 6, 6, 6, 3, 8, 4, 6, 5, 5, 3, 3, 4, 3};
  for (int code = kFirst; code <= kLast; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const VariantTopic& topic = topicOf(code);
    ASSERT_EQ(topic.variants.size(), variantCounts[code - kFirst]);
    auto run = answer_checker::runTopicChecked(static_cast<std::int16_t>(code), 300);
    ASSERT_EQ(run.samples.size(), 300u);
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    std::uint8_t leadBefore = 0;
    int kept = 0;
    std::vector<int> picked(topic.variants.size());
    for (const auto& s : run.samples) {
      ASSERT_EQ(s.task.topicTitle.str(), topic.title);
      ASSERT_EQ(s.task.answerMode, topic.relation ? 2 : 1) << utf8(s.task);
      ASSERT_EQ(s.task.promptLine.str(), topic.relation ? "Ersetze ? durch <, > oder =" : "");
      auto variants = variantsOf(topic, s);
      ASSERT_FALSE(variants.empty()) << utf8(s.task);
      for (std::size_t v : variants) ++picked[v];
      ASSERT_NE(s.pool.digitA, leadBefore) << utf8(s.task);
      if (s.lastLead == leadBefore) {
        ++kept;
        EXPECT_TRUE(std::any_of(variants.begin(), variants.end(), [&](std::size_t v) {
          return topic.variants[v].keepsLead;
        })) << utf8(s.task);
      } else {
        ASSERT_EQ(s.lastLead, s.pool.digitA) << utf8(s.task);
      }
      leadBefore = s.lastLead;
    }
    EXPECT_EQ(std::count(picked.begin(), picked.end(), 0), 0);
    // Only 321 and 331 have a variant that leaves lastLead as it was.
    if (code == 321 || code == 331) {
      EXPECT_GT(kept, 0);
    } else {
      EXPECT_EQ(kept, 0);
    }
  }
}

// Every variant of every code over a spread of the pools the clock can give: the checker
// agrees, the layout of the question is that of its Part, no answer is 0 except where the
// Part allows it (312 variant 2 asks for numA div 2), and at least two values of digitA
// pass, so that no lastLead can hold a variant up for ever.
TEST(SecondYear, EveryVariantOverThePoolsOfTheWholeDay) {
  for (int code = kFirst; code <= kLast; ++code) {
    const VariantTopic& topic = topicOf(code);
    ASSERT_GE(topic.variants.size(), 1u);
    for (std::size_t v = 1; v <= topic.variants.size(); ++v) {
      SCOPED_TRACE("code " + std::to_string(code) + " variant " + std::to_string(v));
      int tasks = 0, zeros = 0;
      std::set<int> leads;
      std::string firstFailure;
      forEachTask(
          topic, v,
          [&](const Task& t) {
            ++tasks;
            leads.insert(pool.digitA);
            if (auto why = answer_checker::checkTask(t); why && firstFailure.empty())
              firstFailure = *why;
            std::string q = t.questionText.str();
            bool wenn = q.starts_with("Wenn ");
            // A single blank between the pieces; two before "so"; "Wenn" questions end
            // with "=", the others with "= "; only 322 writes blanks inside its brackets.
            bool layout =
                q.find("   ") == std::string::npos &&
                (wenn ? q.find(",  so ") != std::string::npos && q.ends_with(" =")
                      : topic.relation || q.ends_with(" = ")) &&
                (code == 322
                     ? q.find("(") == std::string::npos ||
                           (q.find("( ") != std::string::npos && q.find(" )") != std::string::npos)
                     : q.find("( ") == std::string::npos && q.find(" )") == std::string::npos);
            std::string singles = q;
            if (wenn) singles.replace(singles.find(",  so "), 6, ", so ");
            if (topic.relation) singles.replace(t.leftText.size(), t.relationSlot.size(), " ? ");
            layout = layout && singles.find("  ") == std::string::npos;
            if (!layout && firstFailure.empty()) firstFailure = "layout of \"" + q + "\"";
            if (!topic.relation && t.expectedNumber == 0) ++zeros;
          },
          19);
      EXPECT_GT(tasks, 100);
      EXPECT_GE(leads.size(), 2u);
      EXPECT_EQ(firstFailure, "");
      if (code == 312 && v == 2) {
        EXPECT_GT(zeros, 0);
      } else {
        EXPECT_EQ(zeros, 0);
      }
    }
  }
}

// The ranges and limits the Parts name, over every fourth pool the clock can give: each
// bound is kept by every task and reached by at least one.
TEST(SecondYear, RangesOfThePartsHoldAndAreReached) {
  struct Case {
    int code;
    std::size_t variant;
    std::optional<int> minAnswer, maxAnswer;
    // Holds for every task; witness holds for at least one (both optional).
    std::function<bool(const std::vector<int>&numbers, const Task&)> always, witness;
  };
  using N = const std::vector<int>&;
  const Case cases[] = {
      {301, 1, 22, 99, {}, {}},
      {301, 2, 20, 90, [](N n, auto&) { return n[1] >= 11 && n[1] <= 88; },
       [](N n, auto&) { return n[1] == 11; }},
      // 73 + 5 is asked, 75 + 5 never: the units stay below 10.
      {302,
       1,
       {},
       {},
       [](N n, auto&) { return n[0] % 10 + n[1] <= 9; },
       [](N n, auto&) { return n[0] % 10 + n[1] == 9; }},
      {302,
       2,
       {},
       {},
       [](N, const Task& t) { return t.expectedNumber % 10 >= 2; },
       [](N, const Task& t) { return t.expectedNumber % 10 == 2; }},
      {303, 1, {}, {}, {}, [](N n, auto&) { return n[1] % 10 == 0; }},
      {303, 2, {}, 100, {}, {}},
      {305, 1, 31, 98, [](N n, auto&) { return n[0] % 10 + n[1] >= 11; }, {}},
      {305, 2, 13, 89, [](N n, auto&) { return n[1] > n[0] % 10; }, {}},
      {306, 1, {}, 100, {}, {}},
      {306, 2, {}, 100, {}, {}},
      {306, 3, 1, 79, {}, {}},
      {306, 4, 44, 99, {}, {}},
      {306, 5, 11, 77, [](N, const Task& t) { return t.expectedNumber % 10 >= 1; }, {}},
      {307, 1, 1, 98, {}, {}},
      {307, 3, 1, 98, {}, {}},
      {307, 4, 2, 9, [](N n, auto&) { return n[0] >= 1 && n[0] <= 97; },
       [](N n, auto&) { return n[0] == 1; }},
      {307, 5, 2, 9, [](N n, auto&) { return n[0] >= 1 && n[0] <= 97; },
       [](N n, auto&) { return n[0] == 97; }},
      {308, 1, 2, 9, [](N n, auto&) { return n[0] <= 100; },
       [](N n, auto&) { return n[0] == 100; }},
      {308, 3, 3, 108, {}, {}},  // no upper bound: d - 9 = 99 gives 108
      {308, 4, {}, 100, {}, {}},
      {309, 2, 1, {}, {}, [](N n, auto&) { return n[0] == 12 && n[1] + n[2] == 11; }},
      // 3 - 7 + 9 = 5: only the result is bounded, the intermediate value may be negative.
      {309, 4, 1, 100, {}, [](N n, auto&) { return n[0] < n[1]; }},
      // The units of the three numbers add up to 3..10 and reach 10, so the sum may carry.
      {311,
       1,
       {},
       100,
       [](N n, auto&) {
         return n[0] % 10 + n[1] % 10 + n[2] <= 10 && n[0] % 10 + n[1] % 10 + n[2] >= 3;
       },
       [](N n, auto&) { return n[0] % 10 + n[1] % 10 + n[2] == 10; }},
      {311,
       2,
       {},
       {},
       [](N n, const Task& t) { return t.expectedNumber % 10 + n[1] % 10 + n[2] <= 10; },
       [](N n, const Task& t) { return t.expectedNumber % 10 + n[1] % 10 + n[2] == 10; }},
      {312, 1, {}, 100, {}, [](N n, auto&) { return n[0] == 0 || n[1] == 0 || n[2] == 0; }},
      {312, 2, 0, {}, {}, {}},
      {313, 1, {}, 100, [](N n, auto&) { return n[0] >= 11 && n[1] >= 11; }, {}},
      {314, 1, 100, 198, [](N n, auto&) { return n[0] >= 11 && n[1] >= 11; }, {}},
      {315,
       1,
       {},
       {},
       [](N n, auto&) { return n[0] >= 22 && n[0] <= 100 && n[1] >= 11; },
       [](N n, auto&) { return n[0] == 100; }},
      {316, 1, 11, 99, [](N n, auto&) { return n[0] >= 100 && n[0] <= 198; },
       [](N n, auto&) { return n[0] == 198; }},
      {317, 1, 4, 81, {}, {}},
      {318, 1, 2, 9, {}, {}},
      {318, 2, 2, 9, {}, {}},
      {319, 1, 2, 9, {}, {}},
      {320, 1, 40, 180, {}, {}},
      {320, 4, 40, 180, {}, {}},
      {320, 5, 22, 99, {}, {}},
      {320, 6, 22, 99, {}, {}},
      // The bracket holds at most 10: 9 x ( 9 + 2 ) is never asked.
      {322, 1, {}, 80, [](N, const Task& t) { return bracketValue(t.questionText) <= 10; }, {}},
      {322, 3, {}, 80, [](N, const Task& t) { return bracketValue(t.questionText) <= 10; }, {}},
      {322, 5, {}, 90, [](N, const Task& t) { return bracketValue(t.questionText) <= 10; }, {}},
      {322, 6, {}, 90, [](N, const Task& t) { return bracketValue(t.questionText) <= 10; }, {}},
      {323, 1, 1, {}, {}, {}},
      {323, 2, 1, 95, {}, {}},
      {323, 3, 1, {}, {}, {}},
      // The bracket holds a difference of at least 2: (5 - 4) x 6 is never asked.
      {324,
       1,
       {},
       {},
       [](N n, const Task& t) { return bracketValue(t.questionText) >= 2 && n[0] >= 4; },
       [](N, const Task& t) { return bracketValue(t.questionText) == 2; }},
      {324,
       4,
       {},
       {},
       [](N n, const Task& t) { return bracketValue(t.questionText) >= 2 && n[2] <= 7; },
       {}},
      {324, 8, {}, {}, [](N, const Task& t) { return bracketValue(t.questionText) >= 2; }, {}},
      {325, 1, 1, {}, {}, {}},
      {325, 2, 1, {}, {}, {}},
      {325, 3, {}, 100, {}, {}},
      {325, 4, {}, 100, {}, {}},
      {326, 1, 10, 70, [](N, const Task& t) { return t.expectedNumber % 10 == 0; }, {}},
      {326, 3, 10, 70, [](N, const Task& t) { return t.expectedNumber % 10 == 0; }, {}},
      {326, 5, 1, 89, {}, {}},
      {326, 6, 1, 79, {}, {}},
      {327, 1, {}, 126, {}, {}},  // (9 + 5) * 9, above 100
      {327, 5, {}, 106, {}, {}},  // 81 + 25
      {328, 5, 1, {}, {}, {}},
      {329, 2, 1, 3, [](N n, auto&) { return n[1] / n[2] <= 4; }, {}},
      {329, 3, {}, 100, {}, {}},
      {330, 3, 1, {}, {}, {}},
      {331, 2, 1, 5, {}, {}},
      // Two different divisors: digitA and digitD.
      {331, 4, {}, {}, {}, [](N n, auto&) { return n[1] != n[3]; }},
      {332, 2, {}, {}, {}, [](N n, auto&) { return n[1] != n[3]; }},
      {332,
       3,
       {},
       10,
       [](N n, auto&) { return n[0] + n[1] <= 90; },
       [](N n, auto&) { return n[0] + n[1] == 90; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " variant " + std::to_string(c.variant));
    int lo = INT32_MAX, hi = INT32_MIN;
    bool always = true, witnessed = false;
    std::string broken;
    forEachTask(
        topicOf(c.code), c.variant,
        [&](const Task& t) {
          auto n = numbersIn(t.questionText);
          lo = std::min(lo, t.expectedNumber);
          hi = std::max(hi, t.expectedNumber);
          if (c.always && !c.always(n, t) && always) {
            always = false;
            broken = utf8(t);
          }
          if (c.witness && c.witness(n, t)) witnessed = true;
        },
        4);
    EXPECT_EQ(lo, c.minAnswer.value_or(lo));
    EXPECT_EQ(hi, c.maxAnswer.value_or(hi));
    EXPECT_TRUE(always) << broken;
    EXPECT_TRUE(witnessed || !c.witness);
  }
}

// 321 and 331, variant 2, leave lastLead as it was: the task after them avoids the digitA of
// the task before them, and so may repeat their own.
TEST(SecondYear, VariantsThatKeepTheLeadOfTheTaskBefore) {
  for (int code : {321, 331}) {
    SCOPED_TRACE("code " + std::to_string(code));
    const VariantTopic& topic = topicOf(code);
    testing_support::HeadlessSession s;
    resetRunState();
    bool repeated = false;
    for (int i = 0; i < 200; ++i) {
      const std::uint8_t before = static_cast<std::uint8_t>(2 + i % 8);
      lastLead = before;
      catalogue::runVariant(topic, topic.variants[1]);
      const std::uint8_t own = pool.digitA;
      ASSERT_NE(own, before);
      ASSERT_EQ(lastLead, before);
      s.host().clock().advance(37);
      catalogue::runVariant(topic, topic.variants[0]);
      ASSERT_NE(pool.digitA, before);
      ASSERT_EQ(lastLead, pool.digitA);
      repeated = repeated || pool.digitA == own;
      s.host().clock().advance(1234);
    }
    EXPECT_TRUE(repeated);
    // Every other variant stores its own digitA.
    for (std::size_t v = 0; v < topic.variants.size(); ++v)
      EXPECT_EQ(topic.variants[v].keepsLead, v == 1) << "variant " << v + 1;
  }
}

// The exact texts of the Parts for chosen pools: letters and their blanks, the names p and q,
// brackets with and without inner blanks, products and quotients written as one number.
TEST(SecondYear, ExactQuestionsForKnownPools) {
  // lowA, digitA, digitB, digitC, digitD, smallA, smallB, numA, numB, numC, numD.
  auto poolOf = [](std::array<int, 11> v) {
    RandomPool p{};
    p.lowA = static_cast<std::uint8_t>(v[0]);
    p.digitA = static_cast<std::uint8_t>(v[1]);
    p.digitB = static_cast<std::uint8_t>(v[2]);
    p.digitC = static_cast<std::uint8_t>(v[3]);
    p.digitD = static_cast<std::uint8_t>(v[4]);
    p.smallA = static_cast<std::uint8_t>(v[5]);
    p.smallB = static_cast<std::uint8_t>(v[6]);
    p.numA = static_cast<std::uint8_t>(v[7]);
    p.numB = static_cast<std::uint8_t>(v[8]);
    p.numC = static_cast<std::uint8_t>(v[9]);
    p.numD = static_cast<std::uint8_t>(v[10]);
    return p;
  };
  const RandomPool a = poolOf({7, 6, 3, 2, 4, 2, 4, 58, 25, 31, 17});
  const RandomPool b = poolOf({5, 4, 7, 5, 2, 3, 1, 36, 49, 22, 40});
  const RandomPool e = poolOf({6, 9, 7, 3, 2, 5, 5, 99, 11, 60, 1});
  struct Case {
    int code;
    std::size_t variant;
    const RandomPool& pool;
    std::string question;
    std::int32_t answer;  // or the relation key
  };
  const Case cases[] = {
      {301, 1, a, "60 + 3 = ", 63},
      {301, 2, a, "6 + 24 = ", 30},
      {302, 1, a, "63 + 2 = ", 65},
      {303, 1, a, "Wenn a + 2 = 65,  so a =", 63},
      {303, 2, a, "Wenn e - 2 = 63,  so e =", 65},
      {304, 1, a, "63 - 2  ?  59", '>'},
      {304, 2, b, "47 + 5  ?  49", '>'},
      {305, 1, b, "47 + 5 = ", 52},
      {306, 1, b, "40 + 36 = ", 76},
      {306, 4, a, "63 + 24 = ", 87},
      {306, 5, e, "97 - 32 = ", 65},
      {307, 1, a, "Wenn 25 + e = 58,  so e =", 33},
      {307, 2, a, "Wenn f + 6 = 58,  so f =", 52},
      {307, 3, a, "Wenn i + 25 = 58,  so i =", 33},
      {307, 4, a, "Wenn 52 + a = 58,  so a =", 6},
      {307, 5, a, "Wenn x + 52 = 58,  so x =", 6},
      {308, 1, a, "Wenn 64 - b = 58,  so b =", 6},
      {308, 2, a, "Wenn 58 - k = 25,  so k =", 33},
      {308, 3, a, "Wenn d - 6 = 58,  so d =", 64},
      {308, 3, e, "Wenn d - 9 = 99,  so d =", 108},
      {308, 4, a, "Wenn h - 25 = 58,  so h =", 83},
      {309, 3, a, "58 + 6 - 3 = ", 61},
      {310, 1, a, "58 + 25  ?  48", '>'},
      {310, 2, a, "58 - 25  ?  14", '>'},
      {311, 1, a, "62 + 23 + 1 = ", 86},
      {311, 2, a, "86 - 23 - 1 = ", 62},
      {312, 1, a, "29 + 12 + 15 = ", 56},
      {312, 2, a, "52 - 8 - 15 = ", 29},
      {312, 4, a, "29 - 15 + 8 = ", 22},
      {313, 1, a, "58 + 25 = ", 83},
      {315, 1, a, "83 - 25 = ", 58},
      {318, 1, a, "12 : 2 = ", 6},
      {318, 2, a, "60 : 10 = ", 6},
      {319, 1, a, "18 : 3 = ", 6},
      {320, 3, a, "6 x 10 + 10 x 3 = ", 90},
      {320, 6, a, "3 + 6 x 10 = ", 63},
      {321, 2, a, "6 x 3 + 2 = ", 20},
      {321, 6, a, "6 + 3 x 2 = ", 12},
      {322, 1, a, "6 x ( 3 + 6 ) = ", 54},
      {322, 4, a, "( 3 + 6 ) x 6 = ", 54},
      {322, 5, a, "6 x ( 3 + 2 ) = ", 30},
      {323, 1, a, "7 x 6 - 3 = ", 39},
      {323, 2, a, "58 - 6 x 3 = ", 40},
      {324, 1, a, "7 x (6 - 3) = ", 21},
      {324, 4, b, "(7 - 4) x 4 = ", 12},
      {324, 8, b, "4 x (7 - 3) = ", 16},
      {325, 2, a, "58 - 3 x 6 = ", 40},
      {326, 4, a, "10 x 6 - 3 x 10 = ", 30},
      {326, 5, a, "6 x 10 - 58 = ", 2},
      {327, 5, a, "6 x 3 + 2 x 4 = ", 26},
      {328, 3, a, "6 x 3 - 2 x 6 = ", 6},
      {329, 1, a, "18 : 3 - 2 = ", 4},
      {329, 3, a, "58 + 18 : 3 = ", 64},
      {330, 1, a, "42 : 6 + 3 x 2 = ", 13},
      {330, 3, b, "7 x 3 - 20 : 4 = ", 16},
      {331, 1, a, "(18 - 12) : 6 = ", 1},
      {331, 2, a, "12 : (9 - 3) = ", 2},
      {331, 3, a, "18 : 6 - 12 : 6 = ", 1},
      {331, 4, a, "18 : 6 - 8 : 4 = ", 1},
      {332, 1, a, "18 : 6 + 12 : 6 = ", 5},
      {332, 2, a, "18 : 6 + 8 : 4 = ", 5},
      {332, 3, a, "(18 + 12) : 6 = ", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " variant " + std::to_string(c.variant));
    const VariantTopic& topic = topicOf(c.code);
    const Variant& v = topic.variants[c.variant - 1];
    resetTaskState();
    pool = c.pool;
    ASSERT_FALSE(v.retry());
    v.build();
    EXPECT_EQ(task.questionText.str(), c.question);
    if (topic.relation) {
      EXPECT_EQ(task.expectedKey, c.answer);
      EXPECT_EQ(task.promptLine.str(), "Ersetze ? durch <, > oder =");
    } else {
      EXPECT_EQ(task.expectedNumber, c.answer);
      EXPECT_EQ(task.promptLine.str(), "");
    }
  }
}
