/*
 * Runs the interactive session: a task is generated and drawn, then input is read and checked
 * until it is right, and the result is reported before the next task. The shared task holds the
 * question and the expected answer, while a fresh OpenTask per task holds the typed input, the
 * mistakes and the screen positions. Number, relation and yes/no answers all end in one comparison
 * of answerValue with expectedNumber. Esc leaves the run either during input or during the wait
 * after a solved task, and both ways pass through endRun.
 */
#include "trainer/core/exercise_loop.h"

#include <limits>
#include <string>

#include "common/graphics_start.h"
#include "common/trainer_screen.h"
#include "common/window_table.h"
#include "lernstand/recorder.h"
#include "platform/clock/clock.h"
#include "platform/cp437/cp437.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keys.h"
#include "platform/runtime/host.h"
#include "trainer/core/feedback.h"
#include "trainer/core/printing.h"
#include "trainer/core/title_pause.h"
#include "trainer/core/topics.h"

namespace trainer {

using pc::operator""_cp;
namespace gfx = pc::gfx;
using common::fractionX;
using common::fractionY;

std::uint16_t taskCount = 0;
std::uint16_t errorCount = 0;
std::uint16_t tasksSinceBreak = 0;
std::uint16_t breakInterval = 7;
int lastKey = 0;
Text<20> answerText;
Text<100> helpLine1, helpLine2;

namespace {

constexpr std::string_view kOpenHelp1 =
    "Gib richtig ein und drücke dann <Enter>.    Drücke 'P' für Druck des Protokolls."_cp;
constexpr std::string_view kOpenHelp2 =
    "Verbessere mit der Taste <- oder <F10>.    Drücke 'R' für Druck des Rechenblatts."_cp;
constexpr std::string_view kSolvedHelp1 = "Drücke eine Taste für die nächste Aufgabe."_cp;
constexpr std::string_view kSolvedHelp2 = "Drücke die Esc-Taste für ein neues Thema."_cp;
// Five characters, as many as the two blanks, key and two blanks that answerRelation puts in its
// place, so the line keeps its length.
constexpr std::string_view kUnknownSlot = "  ?  ";
constexpr char kFullBlock = static_cast<char>(219);
constexpr std::size_t kBlotOutBlocks = 58;

// The state of the task on screen and of its current input.
struct OpenTask {
  // Chooses between the two mistake messages and lets a task count only once in errorCount,
  // however many wrong answers follow.
  bool wrongOnce = false;
  bool firstTry = true;
  int wrongTries = 0;
  std::int64_t shownAtMs = 0;  // on the program's clock
  int questionWidth = 0;
  int questionX = 0;
  int answerX = 0;
  Text<11> typedDigits;
  Text<11> keyTyped;
  std::int32_t answerValue = 0;
  std::vector<std::string> wrongAnswers;  // as typed, for the Lernstand
};

int questionY() { return fractionY(0.1); }

void showStatusLines() {
  common::showPromptLines(helpLine1, helpLine2);
  common::showCounters(taskCount, errorCount);
}

void drawTitleBand() {
  common::clearWindow(common::kWholeScreen, common::kLightGrey);
  common::clearWindow(common::kTitleBand, common::kLightGrey);
  drawSpiral();
  drawTitleText();
}

// The task must be generated before this call, because the question's width is measured here. The
// positions stored in t are used by the input and redraw functions until the task is solved.
void showTask(OpenTask& t) {
  int w = gfx::getMaxX();
  common::clearWindow(common::kTaskArea, common::kRed);
  common::showTopicTitle(task.topicTitle);
  gfx::setColor(common::kWhite);
  common::selectWindow(common::kTaskArea);
  common::smallText(7);
  gfx::outTextXY(fractionX(0.02), 0, task.promptLine);
  common::sansText(4);
  t.questionWidth = gfx::textWidth(task.questionText);
  t.questionX = w / 2 - t.questionWidth / 2 - fractionX(0.05);
  gfx::outTextXY(t.questionX, questionY(), task.questionText);
  // The question ends at w / 2 + half its width - fractionX(0.05), so answerX lies about
  // fractionX(0.02) before that end. The first digit is drawn fractionX(0.03) further on, which
  // puts it just behind the question.
  t.answerX = w / 2 + t.questionWidth / 2 - fractionX(0.07);
  t.shownAtMs = pc::host().clock().elapsedMs();
}

// Runs before the first key and again after F10, an empty Enter or a wrong answer. It discards the
// input only; the record of mistakes in t carries on.
void startInput(OpenTask& t) {
  helpLine1 = kOpenHelp1;
  helpLine2 = kOpenHelp2;
  common::showPromptLines(helpLine1, helpLine2);
  common::selectWindow(common::kTaskArea);
  common::sansText(4);
  t.typedDigits.clear();
  t.keyTyped.clear();
  t.answerValue = 0;
  // The field is defined anew because its left edge depends on the width of the current question.
  common::defineWindow(common::kAnswerField, t.answerX + fractionX(0.021), fractionY(0.38),
                       gfx::getMaxX(), fractionY(0.48));
  if (task.answerMode == 1) gfx::outTextXY(t.answerX + fractionX(0.03), questionY(), "_");
}

// The value of the typed digits when they form a number of the 32-bit range.
bool digitsValue(std::string_view digits, std::int32_t& value) {
  if (digits.empty()) return false;
  std::int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    // Checking after each digit ends the loop long before the 64-bit value could overflow:
    // 2147483647 is accepted, while 2147483648 returns false and leaves value untouched.
    if (v > std::numeric_limits<std::int32_t>::max()) return false;
  }
  value = static_cast<std::int32_t>(v);
  return true;
}

void redrawAnswer(OpenTask& t) {
  common::clearWindow(common::kAnswerField, common::kRed);
  common::selectWindow(common::kTaskArea);
  // Deleting the last digit leaves the former answerValue in place. That does no harm to the
  // check, since Enter on an empty entry restarts the input, which sets it back to 0.
  digitsValue(t.typedDigits, t.answerValue);
  // This copy is what the protocol line prints, so it has to follow each change of the digits.
  answerText = t.typedDigits.str();
  int x = t.answerX;
  for (char c : std::string_view(t.typedDigits)) {
    // Each character takes one fixed step, so after three digits the cursor stands four steps from
    // answerX.
    x += fractionX(0.03);
    gfx::outTextXY(x, questionY(), std::string_view(&c, 1));
  }
  x += fractionX(0.03);
  gfx::outTextXY(x, questionY(), "_");
}

// Blots out the question line with full blocks and draws the relation with the slot.
void drawRelation(const OpenTask& t) {
  gfx::setColor(common::kRed);
  // Painting blocks in the background colour removes the old line while the prompt line above it
  // stays, which clearing the whole task area would not allow.
  gfx::outTextXY(0, questionY(), std::string(kBlotOutBlocks, kFullBlock));
  gfx::setColor(common::kWhite);
  gfx::setTextJustify(gfx::kLeftText, gfx::kTopText);
  std::string line =
      std::string(task.leftText.str()) + task.relationSlot.str() + task.rightText.str();
  gfx::outTextXY(t.questionX, questionY(), line);
}

// The result is coded as 1 against 1 for a match and 1 against 0 for a mismatch: with '<'
// expected, typing '>' leaves expectedNumber at 0 and the answer counts as wrong.
void answerRelation(OpenTask& t, char key) {
  task.expectedNumber = 0;
  t.answerValue = 1;
  t.keyTyped = t.keyTyped.str() + key;
  if (key == task.expectedKey) task.expectedNumber = 1;
  task.relationSlot = std::string("  ") + key + "  ";
  drawRelation(t);
  task.relationSlot = kUnknownSlot;
  // Posing as Enter ends the key loop, so a relation is checked as soon as its key is pressed.
  lastKey = pc::key::Enter;
}

void answerYesNo(OpenTask& t, char key) {
  task.expectedNumber = 0;
  t.answerValue = 1;
  t.keyTyped = t.keyTyped.str() + key;
  // Folding to upper case must come before the comparison with expectedKey; keyTyped has already
  // stored the key as it was typed.
  if (key == 'j') key = 'J';
  if (key == 'n') key = 'N';
  gfx::setTextJustify(gfx::kLeftText, gfx::kTopText);
  gfx::outTextXY(t.answerX + fractionX(0.09), questionY(), key == 'J' ? "Ja !" : "Nein !");
  if (key == task.expectedKey) task.expectedNumber = 1;
  lastKey = pc::key::Enter;
}

enum class InputEnd { Answer, Esc };

// Reads keys until an answer is to be checked or Esc; Enter with nothing typed and F10
// start the input again.
InputEnd readAnswer(OpenTask& t) {
  // The keys a touch screen need not offer for this task's kind of answer.
  pc::keysUnused(task.answerMode == 2   ? "0 1 2 3 4 5 6 7 8 9 Backspace F10 J N"
                 : task.answerMode == 3 ? "0 1 2 3 4 5 6 7 8 9 Backspace F10 < = >"
                                        : "< = > J N");
  for (;;) {
    startInput(t);
    bool restart = false;
    do {
      lastKey = pc::readKey();
      int k = lastKey;
      // A zero announces an extended key whose scan code is the next read. lastKey stays 0, so
      // these keys cannot end the input as Enter or Esc would.
      if (k == 0) {
        int scan = pc::readKey();
        if (scan == pc::scan::Left) {
          std::string d = t.typedDigits.str();
          if (!d.empty()) d.pop_back();
          t.typedDigits = d;
          redrawAnswer(t);
        } else if (scan == pc::scan::F10) {
          common::clearWindow(common::kAnswerField, common::kRed);
          common::selectWindow(common::kTaskArea);
          restart = true;
        }
        // In a do-while loop this jumps to the condition, where restart set by F10 is seen.
        continue;
      }
      // P and R act in the middle of an entry and leave the typed digits as they are, so typing
      // can go on afterwards.
      if (k == 'P' || k == 'p') {
        toggleProtocol();
      } else if (k == 'R' || k == 'r') {
        printWorksheet();
      } else if (k >= '0' && k <= '9' && task.answerMode == 1) {
        // Once the text is full, further digits are dropped.
        if (t.typedDigits.size() < t.typedDigits.maxSize())
          t.typedDigits = t.typedDigits.str() + static_cast<char>(k);
        redrawAnswer(t);
      } else if (k == pc::key::Backspace) {
        std::string d = t.typedDigits.str();
        if (!d.empty()) d.pop_back();
        t.typedDigits = d;
        redrawAnswer(t);
      } else if ((k == '<' || k == '>' || k == '=') && task.answerMode == 2) {
        answerRelation(t, static_cast<char>(k));
      } else if ((k == 'J' || k == 'j' || k == 'N' || k == 'n') && task.answerMode == 3) {
        answerYesNo(t, static_cast<char>(k));
      }
    } while (!restart && lastKey != pc::key::Enter && lastKey != pc::key::Esc);
    if (restart) continue;
    if (lastKey == pc::key::Esc) return InputEnd::Esc;
    if (t.typedDigits.empty() && t.keyTyped.empty()) continue;
    return InputEnd::Answer;
  }
}

void wrongAnswer(OpenTask& t) {
  const std::string key = t.keyTyped.str();
  // The input has to be recorded here, because the next startInput clears it. For key answers the
  // last character typed is the one that counts.
  t.wrongAnswers.push_back(task.answerMode == 1 ? t.typedDigits.str()
                                                : key.substr(key.empty() ? 0 : key.size() - 1));
  common::clearWindow(common::kTopicLine, common::kRed);
  if (t.wrongOnce)
    showSecondMistake();
  else
    showFirstMistake();
  if (task.answerMode == 2) {
    common::selectWindow(common::kTaskArea);
    task.relationSlot = kUnknownSlot;
    drawRelation(t);
  }
  common::clearWindow(common::kAnswerField, common::kRed);
  common::selectWindow(common::kTaskArea);
  // This comes after the message was chosen, so the first mistake still sees the flag unset. Three
  // wrong answers to one task raise errorCount by 1 and wrongTries by 3.
  if (!t.wrongOnce) {
    t.wrongOnce = true;
    ++errorCount;
  }
  t.firstTry = false;
  ++t.wrongTries;
}

// The right answer as the second mistake shows it.
std::string expectedAnswer() {
  // For key answers expectedNumber holds only the 0 or 1 of the last comparison, so the answer to
  // show comes from expectedKey.
  return task.answerMode == 1 ? formatNumber(task.expectedNumber)
                              : std::string(1, task.expectedKey);
}

void solved(const OpenTask& t) {
  lernstand::taskSolved(
      {task.questionText, expectedAnswer(), t.wrongTries, t.firstTry, t.shownAtMs, t.wrongAnswers});
  if (task.answerMode == 1) {
    common::clearWindow(common::kAnswerField, common::kRed);
    common::selectWindow(common::kTaskArea);
    // Draws the digits once more without the trailing cursor.
    gfx::outTextXY(t.answerX + fractionX(0.03), questionY(), t.typedDigits);
  }
  blipTone();
  // Counted before showStatusLines below, so the counters on screen include this task.
  ++taskCount;
  if (t.firstTry)
    showPraise();
  else
    showEncouragement();
  helpLine1 = kSolvedHelp1;
  helpLine2 = kSolvedHelp2;
  common::showTopicTitle(task.topicTitle);
  showStatusLines();
}

void endRun() {
  closeProtocol();
  common::graphStop();
}

// The message line of the mistakes: white, centred, in the task font.
void showMistake(int window, std::string_view text) {
  errorTone();
  common::clearWindow(window, common::kBlue);
  gfx::setColor(common::kWhite);
  gfx::setTextJustify(gfx::kCenterText, gfx::kTopText);
  gfx::moveTo(gfx::getMaxX() / 2, 0);
  common::sansText(4);
  gfx::outText(text);
  // Blocks for two seconds, so the message can be read before input starts again.
  pc::delay(2000);
}

}  // namespace

void showFirstMistake() {
  showMistake(common::kFirstMistake, "Das ist leider falsch.   Wiederhole bitte.");
}

void showSecondMistake() {
  showMistake(common::kFurtherMistake, "Das ist auch falsch.   Richtig ist : " + expectedAnswer());
}

void runExercises() {
  common::graphStart();
  helpLine1 = kOpenHelp1;
  helpLine2 = kOpenHelp2;
  common::defineTrainerWindows();
  drawTitleBand();
  task.answerMode = 1;
  task.relationSlot = kUnknownSlot;
  taskCount = errorCount = tasksSinceBreak = 0;
  answerText.clear();
  showStatusLines();
  for (;;) {
    OpenTask t;
    // Fills the shared task, which showTask then measures and draws; swapping the two would show
    // the previous question.
    runTopic();
    showTask(t);
    for (;;) {
      if (readAnswer(t) == InputEnd::Esc) {
        endRun();
        return;
      }
      // Must be worked out after readAnswer, which for key answers also rewrites expectedNumber.
      bool right = t.answerValue == task.expectedNumber;
      if (protocolOn) printProtocolLine(answerText, right);
      if (right) break;
      wrongAnswer(t);
    }
    solved(t);
    waitForNextTask();
    blipTone();
    // lastKey now holds the key that ended the wait. The task just solved has already been counted
    // and reported when Esc leaves here.
    if (lastKey == pc::key::Esc) {
      endRun();
      return;
    }
    // With an interval of 7 the pause comes after the 7th, 14th and 21st solved task. The title
    // band and status lines are drawn again afterwards, and the next pass draws the task.
    if (++tasksSinceBreak == breakInterval) {
      showPauseScreen();
      tasksSinceBreak = 0;
      drawTitleBand();
      showStatusLines();
    }
  }
}

}  // namespace trainer
