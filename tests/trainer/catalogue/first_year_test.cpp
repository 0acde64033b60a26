// The first school year (201..234) and the multiplication and division tables: the ranges,
// retry limits and lead rules the answer checker cannot see (it reads every task of every
// topic in answer_checker_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437/cp437.h"
#include "tests/support/headless.h"
#include "tests/trainer/catalogue/answer_checker.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

namespace {

using answer_checker::evaluate;
using answer_checker::runTopicChecked;
using answer_checker::Sample;
using pc::operator""_cp;

// The whole numbers of a text in the order they stand.
std::vector<int> numbers(std::string_view text) {
  // Signs are not read, so "15 - 7" yields 15 and 7, never -7. A text without digits yields an
  // empty list.
  std::vector<int> found;
  for (std::size_t i = 0; i < text.size();) {
    // The cast matters because isdigit is undefined for negative values, and the umlauts of code
    // page 437 are bytes above 127, negative where char is signed.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    int n = 0;
    // The length is tested before the character is read, since a number may end the text.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      n = n * 10 + (text[i++] - '0');
    found.push_back(n);
  }
  return found;
}

std::vector<std::int16_t> tableCodes() {
  std::vector<std::int16_t> codes;
  // Gives 101..114, 121..134 and 141..154. The codes between the blocks select no rows, as the
  // cases 115 and 135 of TableCodes show.
  for (int first : {101, 121, 141})
    for (int c = first; c <= first + 13; ++c) codes.push_back(static_cast<std::int16_t>(c));
  return codes;
}

std::vector<std::int16_t> firstYearCodes() {
  std::vector<std::int16_t> codes;
  for (int c = 201; c <= 234; ++c) codes.push_back(static_cast<std::int16_t>(c));
  return codes;
}

// The runs are shared between the tests of one code; each is made once.
const std::vector<Sample>& samples(std::int16_t code, int count = 300) {
  // The count is part of the key, because a run of 1000 tasks must not be answered with one of
  // 300. The references handed out stay valid while later runs are added, since a std::map never
  // moves its entries; a vector or an unordered container with values moved about would not do.
  static std::map<std::pair<int, int>, std::vector<Sample>> runs;
  auto [it, fresh] = runs.try_emplace({code, count});
  // Only the samples are kept. The checker's failures are dropped, so a wrong answer is reported
  // by answer_checker_test.cpp and not by the tests that use this run.
  if (fresh) it->second = runTopicChecked(code, count).samples;
  return it->second;
}

class EveryCode : public testing::TestWithParam<std::int16_t> {};

TEST_P(EveryCode, TwoTasksInARowNeverShareTheirLead) {
  std::int16_t code = GetParam();
  bool small = code == 203 || code == 209;  // these keep smallA as their lead
  const auto& s = samples(code);
  // Starts at 1 because each task is compared with the one before it; the first has no
  // predecessor.
  for (std::size_t i = 1; i < s.size(); ++i) {
    auto lead = [&](const Sample& x) { return small ? x.lastSmall : x.lastLead; };
    ASSERT_NE(lead(s[i]), lead(s[i - 1]))
        << "task " << i << " " << answer_checker::describe(s[i].task);
  }
}

std::string codeName(const testing::TestParamInfo<std::int16_t>& info) {
  // GoogleTest allows only letters, digits and underscores in such names and wants them unique
  // within a suite; each code occurs once in its list.
  return std::to_string(info.param);
}
INSTANTIATE_TEST_SUITE_P(FirstYear, EveryCode, testing::ValuesIn(firstYearCodes()), codeName);
INSTANTIATE_TEST_SUITE_P(Tables, EveryCode, testing::ValuesIn(tableCodes()), codeName);

// --- Titles and prompt lines -------------------------------------------------------------

TEST(FirstYearTexts, TitlesPromptsAndAnswerModes) {
  // The prompt is a beginning, not the whole line: for 214 the number and " ?" follow "von ". The
  // title is compared in full, with its trailing blank where it has one.
  struct Case {
    std::int16_t code;
    std::string_view title, prompt;
    int answerMode;
  } cases[] = {
      {213, "Vergleich von Zahlen bis 20 ", "Ersetze ? durch <, > oder =", 2},
      {214, "Der Nachfolger einer Zahl von 10 bis 20", "Wie heißt der Nachfolger von "_cp, 1},
      {215, "Plus-Aufgaben zwischen 10 und 20, ohne Übertrag"_cp, "", 1},
      {216, "Plus-Aufgaben zwischen 10 und 20, mit Übertrag"_cp, "", 1},
      {217, "Der Vorgänger einer Zahl von 10 bis 20"_cp, "Wie heißt der Vorgänger von "_cp, 1},
      {218, "Minus-Aufgaben zwischen 10 und 20,ohne Zehnerübergang"_cp, "", 1},
      {219, "Minus-Aufgaben zwischen 10 und 20, mit Zehner-Übergang"_cp, "", 1},
      {220, "Lange Minus-Aufgaben bis zur 20", "", 1},
      {221, "Das kleine Einmaleins bis 20", "", 1},
      {222, "Vergleiche mit Zehnern", "Ersetze ? durch <, > oder =", 2},
      {223, "Plus-Aufgaben mit Zehnern", "", 1},
      {224, "Minus-Aufgaben mit Zehnern", "", 1},
      {225, "Mal-Aufgaben mit Zehnern", "", 1},
      {226, "Mal- und Plus-Aufgaben mit 10", "", 1},
      {227, "Der Nachfolger einer großen Zahl"_cp, "Wie heißt der Nachfolger von "_cp, 1},
      {228, "Der Vorgänger einer großen Zahl"_cp, "Wie heißt der Vorgänger von "_cp, 1},
      {229, "Vergleiche, gilt 54 < 58 ?", "Ersetze ? durch <, > oder =", 2},
      {230, "Vergleich von großen Zahlen "_cp, "Ersetze ? durch <, > oder =", 2},
      {231, "Wenn 15 - m = 6, so m = ? ", "", 1},
      {232, "Wenn 6 + u = 13, so u = ? ", "", 1},
      {233, "Gilt 14 + 3 < 5 + 13 ?", "Ersetze ? durch <, > oder =", 2},
      {234, "Gilt 6 + 9 < 19 - 5 ?", "Ersetze ? durch <, > oder =", 2},
  };
  for (const Case& c : cases) {
    for (const Sample& s : samples(c.code)) {
      ASSERT_EQ(s.task.topicTitle.str(), c.title) << c.code;
      // Successor and predecessor prompts go on with the number and " ?".
      ASSERT_EQ(s.task.promptLine.str().substr(0, c.prompt.size()), c.prompt) << c.code;
      // An empty prompt matches the beginning of anything, so the comparison above proves nothing
      // for it. This line is what demands that such topics leave the prompt line empty.
      ASSERT_EQ(s.task.promptLine.empty(), c.prompt.empty()) << c.code;
      ASSERT_EQ(s.task.answerMode, c.answerMode) << c.code;
    }
  }
}

TEST(FirstYearTexts, BlanksOfTheLiteralPieces) {
  struct Case {
    std::int16_t code;
    std::string_view form;  // the question with every number replaced by #
  } cases[] = {
      {213, "#  ?  #"},
      {214, "# + # = "},
      {215, "# + # = "},
      {217, "# - # = "},
      {218, "# - # = "},
      {220, "# - # - # = "},
      {221, "# x # = "},
      {225, "# x # = "},
      {226, "# x # + # = "},
      {231, "Wenn # - m = #,  so m ="},
      {232, "Wenn # + u = #,  so u ="},
      {233, "# + #  ?  # + #"},
      {234, "# + #  ?  # - #"},
  };
  for (const Case& c : cases) {
    // One task is enough, as the table fixes the literal text between the numbers and the ranges
    // are tested elsewhere.
    const Sample& s = samples(c.code).front();
    std::string form;
    // A digit adds a # only when the form does not already end in one, so "14 + 3  ?  5 + 13"
    // becomes "# + #  ?  # + #" whatever the length of the numbers. All blanks survive and are
    // compared exactly.
    for (char ch : s.task.questionText.str())
      if (!std::isdigit(static_cast<unsigned char>(ch)))
        form += ch;
      else if (form.empty() || form.back() != '#')
        form += '#';
    EXPECT_EQ(form, c.form) << c.code;
  }
}

// Case names: the topic code and the case's place in its table.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
  // The index is needed because a code may stand in a table more than once: the first two ranges
  // become 213_0 and 213_1. Moving a row therefore renames the tests after it.
  return std::to_string(info.param.code) + "_" + std::to_string(info.index);
}

// --- Ranges and retry limits -------------------------------------------------------------

// The value a case looks at: a number of the question (by position), or the answer.
int number(const Sample& s, std::size_t index) { return numbers(s.task.questionText).at(index); }
int answer(const Sample& s) { return s.task.expectedNumber; }
// The side is calculated, not just read, so "14 + 3" counts as 17 and a bare "54" as 54. A side
// that cannot be evaluated throws CheckError.
int leftValue(const Sample& s) { return static_cast<int>(evaluate(s.task.leftText)); }
int rightValue(const Sample& s) { return static_cast<int>(evaluate(s.task.rightText)); }

struct RangeCase {
  std::int16_t code;
  const char* what;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  int (*value)(const Sample&);
  int low, high;  // every task within, and both ends reached
  // Rows whose ends turn up rarely can ask for a longer run. Rows of one code with the same count
  // share one run through samples().
  int count = 300;
};

class Ranges : public testing::TestWithParam<RangeCase> {};

TEST_P(Ranges, StayWithinAndReachBothEnds) {
  const RangeCase& c = GetParam();
  // Collects the values met, because staying in range is not enough: a topic that always asked the
  // same task would pass the two bounds but miss an end.
  std::set<int> seen;
  for (const Sample& s : samples(c.code, c.count)) {
    int v = c.value(s);
    ASSERT_GE(v, c.low) << c.what << ": " << answer_checker::describe(s.task);
    ASSERT_LE(v, c.high) << c.what << ": " << answer_checker::describe(s.task);
    seen.insert(v);
  }
  // EXPECT rather than ASSERT, so that a row missing both ends reports both.
  EXPECT_TRUE(seen.count(c.low)) << c.what << " never " << c.low;
  EXPECT_TRUE(seen.count(c.high)) << c.what << " never " << c.high;
}

// The index given to number() counts the numbers of the question only. In "Wenn 15 - m = 6" the
// sum is number 0, while in "Wenn 6 + u = 13" it is number 1. Ranges of one code belong together:
// in 216 both addends run from 3 to 9 and the sum from 12 to 18, so 3 needs 9 as its partner, and
// 9 + 9 gives the upper end.
const RangeCase kRanges[] = {
    {213, "left number", leftValue, 12, 19},
    {213, "right number", rightValue, 12, 19},
    {214, "successor", answer, 13, 20},
    {215, "first addend", [](const Sample& s) { return number(s, 0); }, 12, 18},
    {215, "sum", answer, 14, 20},
    {216, "first addend", [](const Sample& s) { return number(s, 0); }, 3, 9},
    {216, "second addend", [](const Sample& s) { return number(s, 1); }, 3, 9},
    {216, "sum", answer, 12, 18},
    {217, "predecessor", answer, 11, 18},
    {218, "minuend", [](const Sample& s) { return number(s, 0); }, 14, 20},
    {218, "subtrahend", [](const Sample& s) { return number(s, 1); }, 2, 8},
    {218, "difference", answer, 12, 18},
    {219, "difference", answer, 3, 9},
    {220, "difference", answer, 1, 9},
    {221, "first factor", [](const Sample& s) { return number(s, 0); }, 2, 9},
    {221, "product", answer, 4, 20},
    {222, "left tens", leftValue, 20, 90},
    {223, "sum", answer, 40, 100},
    {224, "minuend", [](const Sample& s) { return number(s, 0); }, 40, 100},
    {224, "difference", answer, 20, 80},
    {225, "product", answer, 20, 90},
    {226, "number", answer, 22, 99},
    {227, "successor", answer, 2, 100, 1000},
    {228, "predecessor", answer, 0, 98, 1000},
    {229, "left number", leftValue, 22, 99},
    {230, "left number", leftValue, 1, 99, 1000},
    {230, "right number", rightValue, 1, 99, 1000},
    {231, "sum", [](const Sample& s) { return number(s, 0); }, 12, 18},
    {231, "letter", answer, 3, 9},
    {232, "sum", [](const Sample& s) { return number(s, 1); }, 12, 18},
    {232, "letter", answer, 3, 9},
    {233, "left sum", leftValue, 14, 20},
    {233, "right sum", rightValue, 14, 20},
    {234, "left sum", leftValue, 4, 18},
    {234, "right difference", rightValue, 3, 13},
    {234, "subtrahend", [](const Sample& s) { return numbers(s.task.rightText).at(1); }, 6, 9},
};
INSTANTIATE_TEST_SUITE_P(FirstYear, Ranges, testing::ValuesIn(kRanges),
                         caseName<Ranges::ParamType>);

struct QuestionCase {
  std::int16_t code;
  std::string_view question;
  // True when the question must turn up in the run, false when it must not.
  bool asked;
  int count = 300;
};

class Questions : public testing::TestWithParam<QuestionCase> {};

TEST_P(Questions, AreAskedOrNeverAsked) {
  const QuestionCase& c = GetParam();
  const auto& s = samples(c.code, c.count);
  // The whole text must match, blanks included. Take care with a false case: written with other
  // blanks than the topic uses, it would pass without testing anything.
  bool found = std::any_of(
      s.begin(), s.end(), [&](const Sample& x) { return x.task.questionText.str() == c.question; });
  EXPECT_EQ(found, c.asked) << c.code << " \"" << c.question << "\"";
}

// Many cases sit on both sides of a limit: 15 + 5 reaches 20 and is asked, 15 + 6 passes it and is
// not; 9 + 3 gives the smallest sum of 216, while 9 + 2 and 5 + 6 give 11 and stay out. 13 - 3 is
// no task of 219 because it does not go below ten.
const QuestionCase kQuestions[] = {
    {215, "15 + 5 = ", true},       {215, "15 + 6 = ", false},     {216, "9 + 2 = ", false},
    {216, "5 + 6 = ", false},       {216, "9 + 3 = ", true},       {218, "20 - 8 = ", true},
    {219, "12 - 9 = ", true},       {219, "13 - 3 = ", false},     {221, "4 x 5 = ", true},
    {221, "3 x 7 = ", false},       {223, "50 + 50 = ", true},     {223, "60 + 50 = ", false},
    {227, "99 + 1 = ", true, 1000}, {228, "1 - 1 = ", true, 1000}, {213, "15  ?  15", true},
    {222, "50  ?  50", true},
};
INSTANTIATE_TEST_SUITE_P(FirstYear, Questions, testing::ValuesIn(kQuestions),
                         caseName<Questions::ParamType>);

struct RuleCase {
  std::int16_t code;
  const char* rule;
  // Sees one sample at a time, with the pool and leads saved beside the task; rules about
  // neighbouring tasks belong in EveryCode.
  bool (*holds)(const Sample&);
};

class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, HoldForEveryTask) {
  const RuleCase& c = GetParam();
  for (const Sample& s : samples(c.code))
    ASSERT_TRUE(c.holds(s)) << c.rule << ": " << answer_checker::describe(s.task);
}

// The units digit decides whether a subtraction crosses the ten: 18 - 5 does not, as 5 <= 8, but
// 12 - 9 does, as 9 > 2. In 218 the minuend 20 is exempt, since its units digit 0 would forbid
// even 20 - 8.
const RuleCase kRules[] = {
    {218, "below 20 the subtrahend never exceeds the units",
     [](const Sample& s) { return number(s, 0) == 20 || number(s, 1) <= number(s, 0) % 10; }},
    {219, "the subtrahend exceeds the units",
     [](const Sample& s) { return number(s, 1) > number(s, 0) % 10; }},
    {220, "the subtrahends exceed the units and stay below the minuend",
     [](const Sample& s) {
       // The two subtrahends count as one: 15 - 4 - 3 takes away 7, which is more than the units
       // digit 5 and less than 15, and leaves 8. The strict upper bound keeps the result at 1 or
       // more.
       int sub = number(s, 1) + number(s, 2);
       return sub > number(s, 0) % 10 && sub < number(s, 0);
     }},
    {221, "the product is at most 20", [](const Sample& s) { return answer(s) <= 20; }},
    {229, "both numbers share the tens digit",
     [](const Sample& s) { return leftValue(s) / 10 == rightValue(s) / 10; }},
    {233, "the key compares digitB with digitA",
     [](const Sample& s) {
       // The sign follows from two digits of the saved pool alone: digitB 3 and digitA 4 must give
       // '<', equal digits '='. The checker derives the same key from the sums, so the two tests
       // reach it by separate ways.
       char key = s.pool.digitB < s.pool.digitA ? '<' : s.pool.digitB > s.pool.digitA ? '>' : '=';
       return s.task.expectedKey == key;
     }},
    {227, "the lead is digitA although the number is numA",
     [](const Sample& s) { return s.lastLead == s.pool.digitA && number(s, 0) == s.pool.numA; }},
    {230, "the lead is digitA although the numbers are numA and numB",
     [](const Sample& s) { return s.lastLead == s.pool.digitA && leftValue(s) == s.pool.numA; }},
};
INSTANTIATE_TEST_SUITE_P(FirstYear, Rules, testing::ValuesIn(kRules), caseName<Rules::ParamType>);

// --- The multiplication and division tables ----------------------------------------------

TEST(TableCodes, SelectRowsAndPromptLines) {
  // Rows are held as 1..10 in all three tables, so code 121 selects row 1 although its prompt says
  // 11. The internal code names the table only; which rows are asked lies in tableSelection. For
  // 115 and 135 the code comes back unchanged and nothing is selected.
  struct Case {
    std::int16_t code;
    std::vector<int> rows;
    std::string prompt;
    std::int16_t internal;
  } cases[] = {
      {101, {1}, "Die 1er Reihe", 11},
      {107, {7}, "Die 7er Reihe", 11},
      {110, {10}, "Die 10er Reihe", 11},
      {111, {2, 3, 4}, "Die Reihen 2, 3 und 4", 11},
      {112, {5, 6, 7}, "Die Reihen 5, 6 und 7", 11},
      {113, {8, 9, 10}, "Die Reihen 8, 9 und 10", 11},
      {114, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "Alle Reihen", 11},
      {121, {1}, "Die 11er Reihe", 21},
      {130, {10}, "Die 20er Reihe", 21},
      {131, {1, 2, 3, 4}, "Die Reihen 11, 12, 13 und 14", 21},
      {132, {5, 6, 7}, "Die Reihen 15, 16 und 17", 21},
      {133, {8, 9, 10}, "Die Reihen 18, 19 und 20", 21},
      {134, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "Alle Reihen", 21},
      {141, {1}, "Teilen durch 1", 31},
      {150, {10}, "Teilen durch 10", 31},
      {151, {2, 3, 4}, "Teilen durch 2, 3 und 4", 31},
      {152, {5, 6, 7}, "Teilen durch 5, 6 und 7", 31},
      {153, {8, 9, 10}, "Teilen durch 8, 9 und 10", 31},
      {154, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "Teilen durch alle Zahlen", 31},
      {115, {}, "", 115},
      {135, {}, "", 135},
  };
  for (const Case& c : cases) {
    // The selection and the task are globals that would carry over from the case before. Starting
    // clean lets 115 and 135 show that such codes set neither rows nor a prompt.
    trainer::resetTaskState();
    trainer::tableSelection.fill(0);
    EXPECT_EQ(trainer::applyTableCode(c.code), c.internal) << c.code;
    std::array<std::uint8_t, 11> rows{};
    // A selected row k is stored as the value k in slot k, and the other slots stay 0. Code 111
    // thus gives 2, 3 and 4 in slots 2 to 4; slot 0 is never filled.
    for (int k : c.rows) rows[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
    EXPECT_EQ(trainer::tableSelection, rows) << c.code;
    EXPECT_EQ(trainer::task.promptLine.str(), c.prompt) << c.code;
  }
}

// The row of a table task: the second factor, the divisor, or the row of the large table.
int tableRow(const Sample& s) { return numbers(s.task.questionText).at(1); }

TEST(TableTopics, AskOnlyTheSelectedRowsWithTheRowTextKept) {
  struct Case {
    std::int16_t code;
    std::string title, prompt;
    std::set<int> rows;
  } cases[] = {
      {101, "Das kleine Einmaleins", "Die 1er Reihe", {1}},
      {107, "Das kleine Einmaleins", "Die 7er Reihe", {7}},
      {112, "Das kleine Einmaleins", "Die Reihen 5, 6 und 7", {5, 6, 7}},
      {114, "Das kleine Einmaleins", "Alle Reihen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {121, std::string("Das große Einmaleins"_cp), "Die 11er Reihe", {11}},
      {131,
       std::string("Das große Einmaleins"_cp),
       "Die Reihen 11, 12, 13 und 14",
       {11, 12, 13, 14}},
      {134,
       std::string("Das große Einmaleins"_cp),
       "Alle Reihen",
       {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {141, "Teil-Aufgaben", "Teilen durch 1", {1}},
      {153, "Teil-Aufgaben", "Teilen durch 8, 9 und 10", {8, 9, 10}},
  };
  for (const Case& c : cases) {
    std::set<int> seen;
    for (const Sample& s : samples(c.code)) {
      ASSERT_EQ(s.task.topicTitle.str(), c.title) << c.code;
      // The row text is set once, when the code is applied, and has to survive every task that
      // follows, so it is checked on each sample.
      ASSERT_EQ(s.task.promptLine.str(), c.prompt) << c.code;
      seen.insert(tableRow(s));
    }
    // Equal sets prove two things at once: no row outside the selection was asked, and none of the
    // selected rows was left out.
    EXPECT_EQ(seen, c.rows) << c.code;
  }
}

TEST(TableTopics, SmallTableFactorAndQuotientRunFrom2To9) {
  for (std::int16_t code : {101, 110, 114, 141, 150, 154}) {
    std::set<int> seen;
    for (const Sample& s : samples(code)) {
      // A division shows only the dividend and the divisor, so its quotient has to be taken from
      // the expected answer; in a multiplication the factor is the first number of the question.
      int factor = code < 141 ? numbers(s.task.questionText).at(0) : s.task.expectedNumber;
      seen.insert(factor);
    }
    // Neither 1 nor 10 may turn up here, even in the rows 1 and 10 themselves.
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9})) << code;
  }
}

TEST(TableTopics, LargeTableFactorNeverExceedsTheRowAndShowsTheSplit) {
  std::set<int> row11;
  for (const Sample& s : samples(121)) row11.insert(numbers(s.task.questionText).at(0));
  EXPECT_EQ(*row11.begin(), 4);
  EXPECT_EQ(*row11.rbegin(), 11);
  std::set<int> all;
  for (const Sample& s : samples(134)) {
    // For "13 x 14 = 13 x 10 + 13 x 4 = " the list is 13, 14, 13, 10, 13, 4: n[0] is the factor,
    // n[1] the row and n[5] what the row has above ten, here 14 = 10 + 4. The size is asserted
    // first because the lines below index up to 5.
    auto n = numbers(s.task.questionText);
    ASSERT_EQ(n.size(), 6u);
    ASSERT_LE(n[0], n[1]);
    ASSERT_EQ(n[1], 10 + n[5]);  // the row split into ten and units
    all.insert(n[0]);
  }
  EXPECT_EQ(*all.begin(), 4);
  // The factor stops at 18 even though the rows go up to 20.
  EXPECT_EQ(*all.rbegin(), 18);
}

TEST(TableTopics, WithoutARowTheInternalCodesAskNothing) {
  // The session has to outlive every runTopic() call below, so it is created once, outside the
  // loop.
  testing_support::HeadlessSession session;
  for (std::int16_t code : {trainer::kSmallTable, trainer::kLargeTable, trainer::kDivisionTable}) {
    trainer::resetTaskState();
    trainer::tableSelection.fill(0);
    trainer::topicCode = code;
    // The call must come back with no question, rather than go on drawing for a row that is not
    // there.
    trainer::runTopic();
    EXPECT_TRUE(trainer::task.questionText.empty()) << code;
  }
}

// The pools depend on the hour, second and hundredths only, so each hour has its own 6000
// pools, repeated every minute. From every lead a task may have left, in every hour, each
// code finds an accepted pool within a few seconds of the clock: a lead that no accepted
// pool of some hour avoids would keep its topic drawing until the hour changes.
TEST(EveryCodeEveryHour, FindsItsTaskFromEveryLeadWithinSeconds) {
  std::vector<std::int16_t> codes = firstYearCodes();
  for (std::int16_t c : tableCodes()) codes.push_back(c);
  for (std::int16_t code : codes) {
    // Each code gets a fresh session that begins on a full hour, which the step to the next hour
    // at the end of the loop builds on.
    testing_support::HeadlessSession session({.clock = "2024-03-04T00:00:00.00"});
    pc::Clock& clock = session.host().clock();
    trainer::resetTaskState();
    // Applied once per code: the selected rows stay in force for all hours and leads, so the loops
    // must not clear the selection.
    const std::int16_t internal = trainer::applyTableCode(code);
    for (int hour = 0; hour < 24; ++hour) {
      // Plants 19 leads in each of 24 hours, 456 tasks per code. With every run under 5 seconds,
      // one round of leads takes less than 95 seconds and so stays inside its hour.
      for (std::uint8_t lead = 0; lead <= 18; ++lead) {
        trainer::topicCode = internal;
        trainer::lastLead = lead;
        // Folds the lead into 0..5 for the small lead: 13 plants 1. The comparison after the run
        // has to use the same remainder.
        trainer::lastSmall = static_cast<std::uint8_t>(lead % 6);
        // This is the simulated clock, so the limit measures how long the topic kept drawing and
        // not how fast the machine is.
        const std::int64_t before = clock.elapsedMs();
        trainer::runTopic();
        ASSERT_LT(clock.elapsedMs() - before, 5000)
            << code << " at hour " << hour << " after lead " << int{lead};
        const bool small = code == 203 || code == 209;
        // The task must also leave a lead other than the planted one, otherwise a quick result
        // could come from ignoring the lead.
        ASSERT_NE(small ? trainer::lastSmall : trainer::lastLead, small ? lead % 6 : lead) << code;
      }
      // Moves on by what is left of the hour: with 12,345 ms gone it advances 3,587,655 ms and
      // lands on the next full hour. On an exact hour the remainder is 0 and it advances a whole
      // hour, so the loop never stays where it is.
      clock.advance(3'600'000 - clock.elapsedMs() % 3'600'000);
    }
  }
}

}  // namespace
