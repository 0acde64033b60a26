/*
 * Checks the checker, then uses it on the catalogue. The first tests hand evaluate() texts with
 * known values and texts it must refuse; the middle ones build tasks by hand and ask whether
 * checkTask() returns nullopt or a reason. The expected results stand in the case tables, so a
 * misreading by the checker shows up here and not as a puzzling failure of some topic. The last
 * test runs the real topics through runTopicChecked() and turns each line of its failures into a
 * test failure.
 */
#include "tests/trainer/catalogue/answer_checker.h"

#include <gtest/gtest.h>

#include "platform/cp437/cp437.h"
#include "trainer/core/topics.h"

namespace {

using answer_checker::CheckError;
using answer_checker::checkTask;
using answer_checker::evaluate;
using pc::operator""_cp;

TEST(Evaluate, KnowsPrecedenceBracketsAndTimesSign) {
  // Repeated operators of one rank fix the left-to-right order: 20 - 6 - 4 is 10, where grouping
  // from the right would give 18, and 48 : 6 : 2 is 4, not 16.
  struct Case {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"7 x 3", 21},
      {"2 + 3 x 4", 14},
      {"20 - 6 - 4", 10},
      {"48 : 6 : 2", 4},
      {"(2 + 3) x 4", 20},
      {"9 x 60 : 3", 180},
      {"5000 - 4200 : 7", 4400},
      {"( 12 - 4 ) x 3", 24},
      {"10 x 7 + 4", 74},
      {"100 - 3 x (4 + 6)", 70},
      {"-7 + 10", 3},
      {"0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluate(c.text), c.value) << c.text;
}

TEST(Evaluate, RefusesWhatALearnerCouldNotWorkOut) {
  // The last text fails because no letters are passed, so "a" has no value; "7 : 2" fails because
  // a quotient must be exact.
  for (const char* bad : {"7 : 2", "5 : 0", "3 +", "(3 + 4", "3 + 4)", "", "3 ? 4", "a + 2"})
    EXPECT_THROW(evaluate(bad), CheckError) << bad;
}

trainer::Task numberTask(std::string_view question, std::int32_t answer,
                         std::string_view prompt = "") {
  // answerMode keeps the default of Task; the relation and yes/no tests set 2 and 3 themselves.
  trainer::Task t;
  t.questionText = question;
  t.expectedNumber = answer;
  t.promptLine = prompt;
  return t;
}

TEST(CheckTask, ReadsTheNumberFormsOfTheCatalogue) {
  // A chain of equals signs must agree at each step: 13 x 14 and 13 x 10 + 13 x 4 = 130 + 52 both
  // give 182.
  struct Case {
    std::string question;
    std::int32_t answer;
    std::string prompt;
  } cases[] = {
      {"7 + 3 = ", 10, ""},
      {"13 x 14 = 13 x 10 + 13 x 4 = ", 182, ""},
      {"Wenn a = 4,  so 5 + a = ", 9, ""},
      {"Wenn a = 5 und e = 3, so a + e = ", 8, ""},
      {"Wenn i = 14 und u = 6, so i - u = ", 8, ""},
      {"Wenn 15 - m = 6,  so m =", 9, ""},
      {"Wenn 6 + u = 13,  so u =", 7, ""},
      {"Wenn 7000 = e + 3000, so e = ", 4000, ""},
      {"Wenn b - 300 = 500, so b = ", 800, ""},
      {"Wenn x + 25 = 61,  so x =", 36, ""},
      {"28 ganzzahlig geteilt durch 3:  => ", 9, "Wie oft ist 28 ganzzahlig durch 3 teilbar ?"},
      {"12 + 1 = ", 13, std::string("Wie heißt der Nachfolger von 12 ?"_cp)},
      {"12 - 1 = ", 11, std::string("Wie heißt der Vorgänger von 12 ?"_cp)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkTask(numberTask(c.question, c.answer, c.prompt)), std::nullopt) << c.question;
}

TEST(CheckTask, ReportsWrongAndUnreadableTasks) {
  // Each case breaks one thing and keeps the rest plausible: in the second the answer 182 is right
  // for 13 x 14, but the step 130 + 39 gives 169. In "3 - 5" the value -2 is correct arithmetic
  // and still refused.
  struct Case {
    std::string question;
    std::int32_t answer;
    std::string prompt;
  } cases[] = {
      {"7 + 3 = ", 11, ""},                                                   // wrong sum
      {"13 x 14 = 13 x 10 + 13 x 3 = ", 182, ""},                             // wrong step
      {"15 : 4 = ", 3, ""},                                                   // division not exact
      {"Wenn 15 - m = 6,  so m =", 6, ""},                                    // wrong letter value
      {"Wenn 2 x m = 7,  so m =", 3, ""},                                     // no whole value
      {"3 - 5 = ", -2, ""},                                                   // negative answer
      {"12 + 1 = ", 13, std::string("Wie heißt der Vorgänger von 12 ?"_cp)},  // prompt disagrees
      {"7 + 3", 10, ""},                                                      // no equals sign
      {"", 0, ""},                                                            // empty task
      {std::string(60, '1'), 0, ""},  // cut at the maximum length
  };
  for (const Case& c : cases)
    EXPECT_NE(checkTask(numberTask(c.question, c.answer, c.prompt)), std::nullopt) << c.question;
}

trainer::Task relationTask(std::string_view left, std::string_view right, char key) {
  trainer::Task t;
  t.answerMode = 2;
  t.relationSlot = "  ?  ";
  t.leftText = left;
  t.rightText = right;
  // The question must be the two sides joined by exactly the text of relationSlot, blanks
  // included.
  t.questionText = std::string(left) + "  ?  " + std::string(right);
  t.expectedKey = key;
  return t;
}

TEST(CheckTask, DecidesRelationsBetweenCalculatedSides) {
  EXPECT_EQ(checkTask(relationTask("14 + 3", "5 + 13", '<')), std::nullopt);
  EXPECT_EQ(checkTask(relationTask("6 + 9", "19 - 5", '>')), std::nullopt);
  EXPECT_EQ(checkTask(relationTask("54", "54", '=')), std::nullopt);
  EXPECT_NE(checkTask(relationTask("54", "58", '>')), std::nullopt);
  // Sides and key are right here, so only the narrower joint in the question can cause the
  // refusal.
  trainer::Task joinedWrong = relationTask("5", "8", '<');
  joinedWrong.questionText = "5 ? 8";
  EXPECT_NE(checkTask(joinedWrong), std::nullopt);
}

TEST(CheckTask, DecidesYesNoQuestions) {
  struct Case {
    const char* question;
    char key;
    // Whether the checker should accept the task, not whether the question is true: 2469 is not
    // even, so 'N' is accepted.
    bool right;
  } cases[] = {
      {"Ist 2468 eine gerade Zahl ?", 'J', true},   {"Ist 2469 eine gerade Zahl ?", 'N', true},
      {"Ist 2469 eine ungerade Zahl ?", 'J', true}, {"Ist 27 durch 3 teilbar ?", 'J', true},
      {"Ist 28 durch 3 teilbar ?", 'N', true},      {"Ist 28 durch 3 teilbar ?", 'J', false},
      {"Ist 28 eine Zahl ?", 'J', false},
  };
  for (const Case& c : cases) {
    trainer::Task t;
    t.answerMode = 3;
    t.questionText = c.question;
    t.expectedKey = c.key;
    EXPECT_EQ(checkTask(t) == std::nullopt, c.right) << c.question;
  }
}

// Every topic that exists, the tables through their table codes, a few hundred tasks each.
TEST(EveryTopic, EveryTaskCarriesTheAnswerReadFromItsTexts) {
  std::vector<std::int16_t> codes;
  for (int first : {101, 121, 141})
    for (int c = first; c <= first + 13; ++c) codes.push_back(static_cast<std::int16_t>(c));
  // Codes up to 100 are left out; the internal table codes 11, 21 and 31 lie there and ask nothing
  // until a row is selected.
  for (const trainer::TopicEntry& e : trainer::allTopics())
    if (e.code > 100) codes.push_back(e.code);
  for (std::int16_t code : codes) {
    auto run = answer_checker::runTopicChecked(code, 300, 7);
    // Ends the test on a short run, so that front() is never called on an empty list.
    ASSERT_EQ(run.samples.size(), 300u);
    EXPECT_FALSE(run.samples.front().task.questionText.empty()) << code;
    for (const std::string& f : run.failures) ADD_FAILURE() << f;
  }
}

}  // namespace
