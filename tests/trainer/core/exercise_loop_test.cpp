/*
 * Plays scripted keys through the exercise loop and the pause screen without a display, then
 * judges them by a trace of what was drawn, sounded and waited for. runTrainer does one run and
 * returns the parsed trace with copies of the global state. Tasks come from the simulated clock,
 * which repeats itself, so a test first runs with Esc alone to learn the first task and then runs
 * again with keys made to fit it. The pause tests use a fixture that keeps its session open, and
 * the last tests check the feedback lists themselves.
 */
#include "trainer/core/exercise_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "platform/cp437/cp437.h"
#include "platform/graphics/bios.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"
#include "trainer/core/entry.h"
#include "trainer/core/feedback.h"
#include "trainer/core/task.h"
#include "trainer/core/title_pause.h"
#include "trainer/core/topics.h"

using namespace trainer;

namespace {

using Fields = std::vector<std::string>;

// The task, counters and screen modes are copies taken at the end of the run, because the next run
// resets the globals they come from.
struct TrainerRun {
  std::vector<Fields> trace;
  int exitCode = 0;
  bool returned = false;  // runExercises came back (Esc), rather than the script running out
  Task lastTask;
  std::uint16_t tasks = 0, errors = 0;
  pc::ScreenMode mode = pc::ScreenMode::Graphics;
  int biosMode = 0;

  // Trace lines of a kind whose fields start with the given ones.
  std::size_t count(const Fields& prefix) const {
    // The size test comes first because std::equal takes its length from the prefix and would read
    // past the end of a shorter line.
    return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [&](const Fields& f) {
      return f.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), f.begin());
    }));
  }
  std::size_t texts(std::string_view utf8) const {
    // The whole text has to match, not a part of it. A line with an empty text splits into only
    // six fields, so the size test also keeps f[6] in range.
    return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [&](const Fields& f) {
      return f.size() == 7 && f[0] == "text" && f[6] == utf8;
    }));
  }
  // Tasks shown: the prompt line of the task area is drawn once per task.
  std::size_t tasksShown() const { return count({"text", "13", "139", "15", "small", "7"}); }
  // The praise (yellow) and encouragement (grey) lines, in order.
  std::vector<Fields> feedback() const {
    std::vector<Fields> out;
    // Colour is not tested here, so praise and encouragement both get in; isPraise and
    // isEncouragement tell them apart afterwards.
    for (const auto& f : trace)
      if (f.size() == 7 && f[0] == "text" && f[1] == "319" && f[2] == "235" && f[4] == "triplex")
        out.push_back(f);
    return out;
  }
};

// An empty field at the end of a line is dropped, as getline finds nothing after the last tab. An
// empty prompt line therefore has six fields, which is still enough for the prefix in tasksShown.
Fields split(const std::string& line) {
  Fields f;
  std::stringstream s(line);
  std::string field;
  while (std::getline(s, field, '\t')) f.push_back(field);
  return f;
}

TrainerRun runTrainer(int code, const std::string& keys) {
  // Gives each run a trace file of its own within the process.
  static int serial = 0;
  std::string file = testing_support::tempDir() + "/trace" + std::to_string(++serial) + ".txt";
  TrainerRun r;
  {
    testing_support::HeadlessSession session({.keys = keys, .trace = file});
    resetRunState();
    // Comes after the reset, since applyTableCode puts the rows and the prompt into the state.
    topicCode = applyTableCode(static_cast<std::int16_t>(code));
    try {
      runExercises();
      r.returned = true;
    } catch (const pc::ProgramExit& e) {
      r.exitCode = e.code;
    }
    // Read inside the block because the screen mode belongs to the session, which ends with it.
    r.lastTask = task;
    r.tasks = taskCount;
    r.errors = errorCount;
    r.mode = session.host().screen().mode;
    r.biosMode = pc::bios::videoModeByte();
  }
  std::stringstream in(testing_support::readFile(file));
  for (std::string line; std::getline(in, line);) r.trace.push_back(split(line));
  return r;
}

// The answer as it is typed and as the mistake message shows it: digits in mode 1, the single
// expected key otherwise.
std::string answerOf(const Task& t) {
  return t.answerMode == 1 ? formatNumber(t.expectedNumber) : std::string(1, t.expectedKey);
}

// Each result is a complete attempt. Only a number needs Enter, so 12 gives "13{Enter}", while a
// relation or a yes/no key counts at once; for both > and = the wrong key is <.
std::string wrongAnswerOf(const Task& t) {
  if (t.answerMode == 2) return t.expectedKey == '<' ? ">" : "<";
  if (t.answerMode == 3) return t.expectedKey == 'J' ? "n" : "j";
  return formatNumber(t.expectedNumber + 1) + "{Enter}";
}

// A script for n tasks: keysFor(k, task) are the keys of task k (from 0). The tasks are
// learnt one after another from runs of the script so far, which show the same tasks
// because the simulated clock repeats itself.
std::string scriptFor(int code, int n,
                      const std::function<std::string(int, const Task&)>& keysFor) {
  // Round k replays the script so far and stops with Esc, so lastTask is task k. The keys returned
  // for a task must therefore also lead on to the next one, or the following round would learn the
  // same task again. Fifteen tasks cost fifteen runs before the real one.
  std::string script;
  for (int k = 0; k < n; ++k) {
    TrainerRun r = runTrainer(code, script + "{Esc}");
    script += keysFor(k, r.lastTask);
  }
  return script;
}

std::string solveKeys(const Task& t) {
  return t.answerMode == 1 ? answerOf(t) + "{Enter}" : answerOf(t);
}

// The lists are stored in CP437 but the trace is UTF-8, so they are converted before comparing.
// Being a set, the result also drops repeated texts.
std::set<std::string> utf8Set(std::span<const std::string_view> texts) {
  std::set<std::string> out;
  for (auto t : texts) out.insert(pc::toUtf8(t));
  return out;
}

bool isPraise(const Fields& f) { return f[3] == "14" && utf8Set(kPraise).count(f[6]) == 1; }
bool isEncouragement(const Fields& f) {
  return f[3] == "7" && utf8Set(kEncouragement).count(f[6]) == 1;
}

TEST(ExerciseLoop, EnterBeforeAnythingIsTypedRestartsTheInputSilently) {
  Task first = runTrainer(203, "{Esc}").lastTask;
  TrainerRun r = runTrainer(203, "{Enter}{Enter}" + solveKeys(first) + "{Esc}");
  EXPECT_EQ(r.count({"tone", "300"}), 0u);
  EXPECT_EQ(r.errors, 0);
  EXPECT_EQ(r.tasks, 1);
  ASSERT_EQ(r.feedback().size(), 1u);
  EXPECT_TRUE(isPraise(r.feedback()[0]));
  EXPECT_TRUE(r.returned);
}

TEST(ExerciseLoop, EditingKeysBuildTheAnswer) {
  Task first = runTrainer(203, "{Esc}").lastTask;
  std::string a = answerOf(first);
  // Each script must leave exactly the right answer: Backspace and Left both remove the last
  // character, F10 clears the whole input, relation and letter keys are ignored in a number task,
  // and deleting from an empty input does nothing.
  for (std::string keys :
       {"9{Backspace}" + a, a + "9{Left}", "99{F10}" + a, "<>=jJnN" + a, "{Backspace}{Left}" + a}) {
    TrainerRun r = runTrainer(203, keys + "{Enter}{Esc}");
    EXPECT_EQ(r.errors, 0) << keys;
    EXPECT_EQ(r.tasks, 1) << keys;
    ASSERT_EQ(r.feedback().size(), 1u) << keys;
    EXPECT_TRUE(isPraise(r.feedback()[0])) << keys;
  }
}

TEST(ExerciseLoop, OneTwoBackspaceThreeEnterAnswersThirteen) {
  TrainerRun r = runTrainer(203, "12{Backspace}3{Enter}{Esc}");
  // answerText is a global and still holds the last input after the run: 12 loses its 2 and gains
  // a 3.
  EXPECT_EQ(answerText.str(), "13");
  // No task of 203 has the answer 13: the answer was checked and found wrong.
  EXPECT_EQ(r.texts("Das ist leider falsch.   Wiederhole bitte."), 1u);
  EXPECT_EQ(r.errors, 1);
}

TEST(ExerciseLoop, DigitsAreIgnoredInARelationTask) {
  Task first = runTrainer(201, "{Esc}").lastTask;
  ASSERT_EQ(first.answerMode, 2);
  // Neither the 5 nor the Enter may count as an attempt, so there is no error tone and the digit
  // is never drawn.
  TrainerRun r = runTrainer(201, "5{Enter}" + solveKeys(first) + "{Esc}");
  EXPECT_EQ(r.count({"tone", "300"}), 0u);
  EXPECT_EQ(r.errors, 0);
  EXPECT_EQ(r.tasks, 1);
  EXPECT_EQ(r.texts("5"), 0u);
  EXPECT_EQ(r.lastTask.relationSlot.str(), "  ?  ");
}

TEST(ExerciseLoop, ThreeWrongAnswersCountOneErrorShowTheAnswerAndEndInEncouragement) {
  for (int code : {203, 201, 435}) {
    Task first = runTrainer(code, "{Esc}").lastTask;
    std::string wrong = wrongAnswerOf(first);
    TrainerRun r = runTrainer(code, wrong + wrong + wrong + solveKeys(first) + "{Esc}");
    // Errors count tasks that went wrong, not attempts: three wrong answers sound three tones but
    // add one error. The first gets its own message, and the second and third get the one that
    // shows the answer.
    EXPECT_EQ(r.errors, 1) << code;
    EXPECT_EQ(r.tasks, 1) << code;
    EXPECT_EQ(r.count({"tone", "300"}), 3u) << code;
    EXPECT_EQ(r.texts("Das ist leider falsch.   Wiederhole bitte."), 1u) << code;
    EXPECT_EQ(r.texts("Das ist auch falsch.   Richtig ist : " + answerOf(first)), 2u) << code;
    auto fb = r.feedback();
    ASSERT_EQ(fb.size(), 1u);
    EXPECT_TRUE(isEncouragement(fb[0])) << fb[0][6];
  }
}

TEST(ExerciseLoop, TheMistakeMessagesWaitTwoSecondsAfterTheErrorTone) {
  Task first = runTrainer(203, "{Esc}").lastTask;
  TrainerRun r = runTrainer(203, wrongAnswerOf(first) + "{Esc}");
  auto at = std::find(r.trace.begin(), r.trace.end(), Fields{"tone", "300"});
  ASSERT_NE(at, r.trace.end());
  // The trace keeps the order of events, so the entry right after the tone is the wait that goes
  // with it.
  EXPECT_EQ(*(at + 1), (Fields{"delay", "500"}));
  auto message = std::find_if(at, r.trace.end(), [](const Fields& f) { return f[0] == "text"; });
  ASSERT_NE(message, r.trace.end());
  EXPECT_EQ((*message)[6], "Das ist leider falsch.   Wiederhole bitte.");
  EXPECT_EQ((*message)[1], "319");
  EXPECT_EQ((*message)[2], "287");
  EXPECT_EQ(*(message + 1), (Fields{"delay", "2000"}));
}

TEST(ExerciseLoop, PauseComesAfterTheSeventhAndFourteenthTaskAndSwallowsItsKey) {
  // A digit pressed during each pause would spoil the next answer if it were not swallowed.
  auto keys = [](int k, const Task& t) {
    // The blank leaves the wait after a solved task. k counts from 0, so 6 and 13 are the seventh
    // and fourteenth tasks, and the extra 7 arrives while the pause is running.
    return solveKeys(t) + " " + (k == 6 || k == 13 ? "7" : "");
  };
  TrainerRun r = runTrainer(203, scriptFor(203, 15, keys) + "{Esc}");
  std::set<int> pausesAfter;
  int solved = 0;
  for (const auto& f : r.trace) {
    if (f.size() == 7 && f[0] == "text" && f[1] == "319" && f[2] == "235") ++solved;
    // The pause is recognised by its delays of 10 ms. It makes many of them, and the set reduces
    // them to one entry: the number of tasks solved by then.
    if (f == Fields{"delay", "10"}) pausesAfter.insert(solved);
  }
  EXPECT_EQ(pausesAfter, (std::set<int>{7, 14}));
  EXPECT_EQ(r.tasks, 15);
  EXPECT_EQ(r.errors, 0);
  EXPECT_EQ(r.texts("15 Aufgaben                0 Fehler"), 1u);
  EXPECT_EQ(r.feedback().size(), 15u);
  for (const auto& f : r.feedback()) EXPECT_TRUE(isPraise(f)) << f[6];
}

TEST(ExerciseLoop, EscInTheWaitEndsTheRunWithoutAnotherTask) {
  Task first = runTrainer(203, "{Esc}").lastTask;
  TrainerRun r = runTrainer(203, solveKeys(first) + "{Esc}");
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(r.tasksShown(), 1u);
  EXPECT_EQ(r.tasks, 1);
  EXPECT_EQ(r.mode, pc::ScreenMode::Text);
  EXPECT_EQ(r.biosMode, pc::bios::kColourText);
}

TEST(ExerciseLoop, TheFirstSolvedTaskIsCountedInTheSingular) {
  Task first = runTrainer(203, "{Esc}").lastTask;
  TrainerRun r = runTrainer(203, solveKeys(first) + "{Esc}");
  // texts compares the whole line, so the singular and the plural cannot be mistaken for each
  // other.
  EXPECT_EQ(r.texts("1 Aufgabe                0 Fehler"), 1u);
  EXPECT_EQ(r.texts("1 Aufgaben                0 Fehler"), 0u);
}

TEST(WaitForNextTask, OnlyTheContinueKeysStartTheNextTask) {
  Task first = runTrainer(203, "{Esc}").lastTask;
  struct Case {
    std::string key;
    bool continues;
  };
  for (const Case& c : {Case{"q", true}, Case{"Q", false}, Case{"p", true}, Case{"r", true},
                        Case{"ß", true}, Case{"ü", true}, Case{"0", true}, Case{"+", true},
                        Case{"{Space}", true}, Case{"{Enter}", true}, Case{"a", false},
                        Case{"x", false}, Case{"{Up}", false}, Case{"{F10}", false}}) {
    // After a key that continues, Esc ends the run in the second task; after any other key it ends
    // the wait itself, so only one task has been shown.
    TrainerRun r = runTrainer(203, solveKeys(first) + c.key + "{Esc}");
    EXPECT_TRUE(r.returned) << c.key;
    EXPECT_EQ(r.tasksShown(), c.continues ? 2u : 1u) << c.key;
  }
}

TEST(WaitForNextTask, NoteKeysPlayInTheOctaveChosenWithTheArrows) {
  Task first = runTrainer(203, "{Esc}").lastTask;
  struct Case {
    std::string keys;
    std::string hz;
  };
  // Each arrow doubles or halves the pitch: x is 523 Hz, three Ups give 4186 and one Down gives
  // 262. The range has ends: a fourth Up stays at 4186, and six Downs give the same 16 Hz that
  // five halvings reach.
  for (const Case& c : {Case{"x", "523"}, Case{".", "1046"}, Case{"{Up}{Up}{Up}x", "4186"},
                        Case{"{Up}{Up}{Up}{Up}x", "4186"}, Case{"{Down}x", "262"},
                        Case{"{Down}{Down}{Down}{Down}{Down}{Down}x", "16"}, Case{"m", "880"}}) {
    TrainerRun r = runTrainer(203, solveKeys(first) + c.keys + "{Esc}");
    auto tone = std::find(r.trace.begin(), r.trace.end(), Fields{"tone", c.hz});
    ASSERT_NE(tone, r.trace.end()) << c.keys;
    // The note stops when the next key is awaited.
    EXPECT_EQ(*(tone + 1), (Fields{"quiet"})) << c.keys;
    EXPECT_EQ(r.tasksShown(), 1u) << c.keys;
  }
}

// The session outlives pause(), so a test can still read the keys left over, the viewport and the
// pixels.
class PauseScreen : public ::testing::Test {
 protected:
  // Runs the pause with the keys; returns the simulated milliseconds it took.
  std::int64_t pause(const std::string& keys) {
    session_ = std::make_unique<testing_support::HeadlessSession>(
        testing_support::HeadlessOptions{.keys = keys, .trace = trace_});
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_TRUE(pc::gfx::initGraph(error));
    // Taken after the graphics start, so that only the pause itself is measured.
    std::int64_t start = session_->host().clock().elapsedMs();
    showPauseScreen();
    return session_->host().clock().elapsedMs() - start;
  }
  std::size_t tones(const std::string& hz) {
    std::string t = testing_support::readFile(trace_);
    std::size_t n = 0;
    // The newline belongs to the pattern, so that 800 does not also match a longer number such as
    // 8000.
    for (std::size_t at = t.find("tone\t" + hz + "\n"); at != std::string::npos;
         at = t.find("tone\t" + hz + "\n", at + 1))
      ++n;
    return n;
  }
  std::string trace_ = testing_support::tempDir() + "/pause.txt";
  std::unique_ptr<testing_support::HeadlessSession> session_;
};

TEST_F(PauseScreen, WithoutKeysItEndsByItselfWithinAMinute) {
  // The x is due only after two minutes, long after the pause has ended, and so must still be
  // there to read.
  std::int64_t ms = pause("{wait 120000}x");
  EXPECT_GT(ms, 40000);
  EXPECT_LT(ms, 60000);
  EXPECT_EQ(tones("800"), 1u + 2u * 9u);  // one blip, then nine double blips
  EXPECT_EQ(pc::readKey(), 'x');          // nothing was swallowed
  EXPECT_EQ(pc::gfx::getBkColor(), 14);
  pc::gfx::ViewportSettings v = pc::gfx::getViewport();
  EXPECT_EQ(v.x1, 319);
  EXPECT_EQ(v.y1, 239);
  EXPECT_FALSE(v.clip);
}

TEST_F(PauseScreen, AKeyCutsItShortAndIsSwallowed) {
  // The 5 falls into the pause after two seconds and is used up by it; the 6 shows that no second
  // key is taken.
  std::int64_t ms = pause("{wait 2000}5{wait 100000}6");
  EXPECT_GT(ms, 2000);
  EXPECT_LT(ms, 4000);
  EXPECT_EQ(tones("800"), 3u);  // one blip, one double blip
  EXPECT_EQ(pc::readKey(), '6');
}

TEST_F(PauseScreen, LinesAreDrawnOnTheChangingBackground) {
  pause("{wait 5000}5");
  const auto& px = session_->host().screen().graphics.pixels;
  // One colour alone would mean a bare background, so at least two show that something was drawn
  // on it.
  std::set<int> colours(px.begin(), px.end());
  EXPECT_GE(colours.size(), 2u);
}

TEST(FeedbackLists, CountsLengthsAndTheRepeatedPraise) {
  EXPECT_EQ(kPraise.size(), 211u);
  EXPECT_EQ(kEncouragement.size(), 50u);
  // The lists hold one CP437 byte per character, so size() is the length on screen; in UTF-8 an
  // umlaut would count twice.
  for (auto t : kPraise) EXPECT_LE(t.size(), 40u) << pc::toUtf8(t);
  for (auto t : kEncouragement) EXPECT_LE(t.size(), 40u) << pc::toUtf8(t);
  EXPECT_EQ(kPraise[27], kPraise[85]);
  EXPECT_EQ(pc::toUtf8(kPraise[27]), "Das macht dir so leicht keiner nach !");
  // 211 entries with the text at 27 repeated at 85 leave 210 different ones.
  EXPECT_EQ(utf8Set(kPraise).size(), 210u);  // that one text twice, every other once
  EXPECT_EQ(utf8Set(kEncouragement).size(), 50u);
  EXPECT_EQ(pc::toUtf8(kPraise[0]), "Alf kann es nicht besser !");
  EXPECT_EQ(pc::toUtf8(kPraise[210]), "Dein Schutzengel ist immer bei dir !");
  EXPECT_EQ(pc::toUtf8(kEncouragement[49]), "Schön, dass es geklappt hat.");
}

// Today's spelling: ss after a short vowel.
TEST(FeedbackLists, NoSpellingFromBeforeTheReform) {
  const char* old[] = {"muß", "mußt", "daß", "Kuß", "Laß", "gewußt", "Vergiß", "Boß"};
  // Both lists are copied into vectors because the elements of a braced list must share one type.
  for (const auto& list :
       {std::vector<std::string_view>(kPraise.begin(), kPraise.end()),
        std::vector<std::string_view>(kEncouragement.begin(), kEncouragement.end())})
    for (auto t : list)
      for (const char* word : old)
        EXPECT_EQ(pc::toUtf8(t).find(word), std::string::npos) << pc::toUtf8(t);
  EXPECT_EQ(pc::toUtf8(kPraise[13]), "Lass dir von Mutti einen Kuss geben !");
  EXPECT_EQ(pc::toUtf8(kPraise[173]), "Du musst vor! Noch ein Tor!");
}

}  // namespace
