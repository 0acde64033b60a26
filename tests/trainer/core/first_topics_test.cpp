/*
 * Runs the arithmetic topics 201 to 212 headless and checks the tasks they produce: titles,
 * question wording, answers, value ranges and the rules against repeated numbers. runCode plays
 * one topic n times and copies the trainer's globals task, lastLead and lastSmall after each
 * round, so the tests judge a recorded sequence. The expected answer is worked out anew from the
 * numbers that numbersIn reads out of the question text. Since the draws depend on the simulated
 * clock, a fixed start time makes a run repeatable. The last test feeds unknown codes through
 * startTopic and expects an empty task.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "platform/cp437/cp437.h"
#include "tests/support/headless.h"
#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

using namespace trainer;
using testing_support::HeadlessOptions;
using testing_support::HeadlessSession;

namespace {
// The numbers of a question, in order ("Wenn a = 4,  so 5 + a = " gives 4, 5).
std::vector<int> numbersIn(std::string_view text) {
  // Signs and letters merely separate numbers, so "10 - 3" gives 10, 3 and a leading minus would
  // be lost. A text without digits gives an empty vector, which callers must not index.
  std::vector<int> out;
  for (std::size_t i = 0; i < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      std::size_t j = i;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      out.push_back(std::stoi(std::string(text.substr(i, j - i))));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

// The three vectors run in parallel: leads[i] and smalls[i] are the values left behind by the
// round that produced tasks[i].
struct TaskRun {
  std::vector<Task> tasks;
  std::vector<std::uint8_t> leads, smalls;
};

// Runs a topic code n times as the exercise loop would, the clock moving between tasks.
TaskRun runCode(int code, int n, const std::string& clock = "2024-03-04T10:00:00") {
  // The session has to exist before the first runTopic, because the draws read its clock.
  // Resetting next keeps the lead values of an earlier run from influencing the first task of this
  // one.
  HeadlessSession s(HeadlessOptions{.clock = clock});
  resetRunState();
  // Table codes such as 107 are translated here, so topicCode may end up different from the code
  // passed in.
  topicCode = applyTableCode(static_cast<std::int16_t>(code));
  TaskRun r;
  for (int i = 0; i < n; ++i) {
    runTopic();
    r.tasks.push_back(task);
    r.leads.push_back(lastLead);
    r.smalls.push_back(lastSmall);
    // Without this step the next round could start from the same clock reading and draw the same
    // numbers again.
    pc::delay(1700);
  }
  return r;
}
}  // namespace

TEST(FirstTopics, AnswersRangesAndTexts) {
  struct Case {
    int code;
    std::string title;
    std::function<int(const std::vector<int>&)> answer;  // from the numbers of the question
    int minAnswer, maxAnswer;
  };
  using V = const std::vector<int>&;
  // The index in each lambda follows the order in the text, not the order of the calculation. For
  // 211, "Wenn a = 3,  so 7 - a = " yields 3, 7, so the answer is v[1] - v[0] = 4; for 212 the
  // minuend comes first and it is v[0] - v[1].
  std::vector<Case> cases = {
      {202, std::string("Der Nachfolger einer Zahl bis 10"), [](V v) { return v[0] + 1; }, 3, 10},
      {203, "Plus-Aufgaben bis zur 6", [](V v) { return v[0] + v[1]; }, 2, 6},
      {204, "Plus-Aufgaben bis zur 10", [](V v) { return v[0] + v[1]; }, 4, 10},
      {205, "Lange Plus-Aufgaben bis zur 10", [](V v) { return v[0] + v[1] + v[2]; }, 3, 10},
      {206, "Wenn a = 2, so 3 + a = ?", [](V v) { return v[0] + v[1]; }, 4, 10},
      {207, "Wenn a = 5 und e = 3, so a + e = ? ", [](V v) { return v[0] + v[1]; }, 4, 10},
      {208, std::string(pc::toCp437("Der Vorgänger einer Zahl bis 10")), [](V v) { return v[0] - 1; }, 1, 8},
      {209, "Minus-Aufgaben bis zur 6", [](V v) { return v[0] - v[1]; }, 1, 5},
      {210, "Minus-Aufgaben bis zur 10", [](V v) { return v[0] - v[1]; }, 2, 8},
      {211, "Wenn a = 3, so 7 - a = ?", [](V v) { return v[1] - v[0]; }, 2, 8},
      {212, "Wenn i = 8 und u = 6, so i - u = ? ", [](V v) { return v[0] - v[1]; }, 2, 8},
  };
  for (const auto& c : cases) {
    // The limits below must actually be reached, not just respected, so the run has to be long
    // enough for the smallest and the largest answer to turn up.
    TaskRun r = runCode(c.code, 300);
    std::set<int> answers;
    for (const Task& t : r.tasks) {
      ASSERT_EQ(t.topicTitle.str(), c.title) << c.code;
      ASSERT_EQ(t.answerMode, 1) << c.code;
      ASSERT_EQ(t.expectedNumber, c.answer(numbersIn(t.questionText))) << c.code << " " << t.questionText.str();
      answers.insert(t.expectedNumber);
    }
    // The set is sorted, so its first and last elements are the extremes of the run.
    EXPECT_EQ(*answers.begin(), c.minAnswer) << c.code;
    EXPECT_EQ(*answers.rbegin(), c.maxAnswer) << c.code;
  }
}

TEST(FirstTopics, ExactQuestionForms) {
  struct Case {
    int code;
    std::string prompt, question;  // with x, y in place of the numbers
  } cases[] = {
      {202, pc::toCp437("Wie heißt der Nachfolger von x ?"), "x + x = "},
      {208, pc::toCp437("Wie heißt der Vorgänger von x ?"), "x - x = "},
      {205, "", "x + x + x = "},
      {206, "", "Wenn a = x,  so x + a = "},
      {207, "", "Wenn a = x und e = x, so a + e = "},
      {211, "", "Wenn a = x,  so x - a = "},
      {212, "", "Wenn i = x und u = x, so i - u = "},
  };
  // Replaces a whole run of digits by a single x, so "10 - 3 = " becomes "x - x = ". The fixed 1
  // in the successor and predecessor questions is masked too, which is why their expected form
  // reads "x + x = " or "x - x = ".
  auto mask = [](std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (std::isdigit(static_cast<unsigned char>(s[i]))) {
        while (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) ++i;
        out += 'x';
      } else {
        out += s[i];
      }
    }
    return out;
  };
  for (const auto& c : cases) {
    TaskRun r = runCode(c.code, 5);
    // An empty prompt in the table is a real expectation: those topics must leave promptLine
    // empty.
    EXPECT_EQ(mask(r.tasks[0].promptLine.str()), c.prompt) << c.code;
    EXPECT_EQ(mask(r.tasks[0].questionText.str()), c.question) << c.code;
  }
  // The successor and predecessor name the same number in prompt and question.
  for (int code : {202, 208}) {
    TaskRun r = runCode(code, 1);
    const Task& t = r.tasks[0];
    std::string x = std::to_string(numbersIn(t.promptLine)[0]);
    EXPECT_EQ(t.questionText.str(), x + (code == 202 ? " + 1 = " : " - 1 = "));
  }
}

TEST(FirstTopics, ComparisonOfNumbersTo10) {
  TaskRun r = runCode(201, 400);
  std::set<char> keys;
  std::set<int> numbers;
  for (const Task& t : r.tasks) {
    ASSERT_EQ(t.answerMode, 2);
    EXPECT_EQ(t.promptLine.str(), "Ersetze ? durch <, > oder =");
    // std::stoi throws if a side is not a number, so an empty leftText or rightText fails the test
    // as well.
    int x = std::stoi(t.leftText.str()), y = std::stoi(t.rightText.str());
    EXPECT_EQ(t.questionText.str(), t.leftText.str() + "  ?  " + t.rightText.str());
    EXPECT_EQ(t.expectedKey, x < y ? '<' : x > y ? '>' : '=');
    keys.insert(t.expectedKey);
    numbers.insert(x);
    numbers.insert(y);
  }
  // All three relations must occur, which includes two equal numbers.
  EXPECT_EQ(keys, (std::set<char>{'<', '=', '>'}));
  EXPECT_EQ(*numbers.begin(), 2);
  EXPECT_EQ(*numbers.rbegin(), 9);
}

TEST(FirstTopics, LeadRules) {
  // digitA leads everywhere but in 203 and 209, which keep smallA in lastSmall.
  for (int code : {201, 202, 204, 205, 206, 207, 208, 210, 211, 212}) {
    TaskRun r = runCode(code, 200);
    // Just neighbouring tasks are compared; a lead may return after a different one has come
    // between.
    for (std::size_t i = 1; i < r.leads.size(); ++i) ASSERT_NE(r.leads[i], r.leads[i - 1]) << code;
  }
  for (int code : {203, 209}) {
    TaskRun r = runCode(code, 200);
    // This also relies on resetRunState setting lastLead back to 0, since the topics run before
    // have left other values there.
    for (std::size_t i = 0; i < r.leads.size(); ++i) ASSERT_EQ(r.leads[i], 0) << code;  // lastLead untouched
    for (std::size_t i = 1; i < r.smalls.size(); ++i) ASSERT_NE(r.smalls[i], r.smalls[i - 1]) << code;
    // 203: the first addend never repeats; 209: the answer never repeats.
    for (std::size_t i = 1; i < r.tasks.size(); ++i) {
      if (code == 203)
        ASSERT_NE(numbersIn(r.tasks[i].questionText)[0], numbersIn(r.tasks[i - 1].questionText)[0]);
      else
        ASSERT_NE(r.tasks[i].expectedNumber, r.tasks[i - 1].expectedNumber);
    }
  }
}

TEST(FirstTopics, SameClockGivesTheSameTasks) {
  for (int code : {201, 205, 209, 107, 134}) {
    TaskRun a = runCode(code, 40, "2025-06-01T08:15:00.30");
    TaskRun b = runCode(code, 40, "2025-06-01T08:15:00.30");
    ASSERT_EQ(a.tasks, b.tasks) << code;
    // One second later is enough for another sequence. The comparison covers the whole run, so
    // single tasks may still coincide.
    TaskRun c = runCode(code, 40, "2025-06-01T08:15:01.30");
    EXPECT_NE(a.tasks, c.tasks) << code;
  }
}

TEST(UnknownCodes, FillNothingAndNeverHang) {
  // The internal codes given directly select no row: they are unknown, like 115 or 0.
  for (const char* arg : {"0", "115", "140", "11", "21", "31", "abc", "-3"}) {
    HeadlessSession s;
    // The task is global, so what an earlier test left in it must be cleared before its emptiness
    // can prove anything.
    resetRunState();
    char prog[] = "trainer";
    std::string a = arg;
    char* argv[] = {prog, a.data()};
    startTopic(2, argv);
    runTopic();
    EXPECT_TRUE(task.topicTitle.empty()) << arg;
    EXPECT_TRUE(task.questionText.empty()) << arg;
    EXPECT_EQ(task.expectedNumber, 0) << arg;
  }
}
