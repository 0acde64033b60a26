// Every text the trainer draws fits the window it is drawn in, measured with the widths the
// fonts really have.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/graphics_start.h"
#include "common/trainer_screen.h"
#include "common/window_table.h"
#include "platform/cp437/cp437.h"
#include "platform/graphics/graphics.h"
#include "tests/support/headless.h"
#include "trainer/core/entry.h"
#include "trainer/core/feedback.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

using namespace trainer;
namespace gfx = pc::gfx;
using common::fractionX;
using common::fractionY;
using pc::operator""_cp;

namespace {

// The session is a member, so it is in place before SetUp opens the graphics. Text can be measured
// after that, but a test must select its font first, because textWidth and textHeight use the
// current one.
class TextFit : public ::testing::Test {
 protected:
  void SetUp() override {
    common::initWindows();
    common::graphStart();
    common::defineTrainerWindows();
  }
  const common::Window& window(int n) {
    return common::windowTable.windows[static_cast<std::size_t>(n)];
  }
  // Both edges belong to the window, so x1 = 0 and x2 = 639 make a width of 640. The height is
  // counted the same way.
  int width(int n) { return window(n).x2 - window(n).x1 + 1; }
  int height(int n) { return window(n).y2 - window(n).y1 + 1; }
  testing_support::HeadlessSession session_;
};

// Every code the trainer can be started with: the table codes and the catalogue.
std::vector<int> allCodes() {
  std::vector<int> codes;
  for (int c = 101; c <= 154; ++c) codes.push_back(c);
  // The three table topics are skipped in the catalogue because the codes 101 to 154 already stand
  // for them.
  for (const auto& t : allTopics())
    if (t.code != kSmallTable && t.code != kLargeTable && t.code != kDivisionTable)
      codes.push_back(t.code);
  return codes;
}

// Some tasks of every code.
std::vector<Task> sampleTasks(int perCode) {
  // Needs a running session for the clock. Each code starts from a reset state, and the tasks are
  // copied because the next runTopic overwrites the global one.
  std::vector<Task> out;
  for (int code : allCodes()) {
    resetRunState();
    topicCode = applyTableCode(static_cast<std::int16_t>(code));
    for (int i = 0; i < perCode; ++i) {
      runTopic();
      out.push_back(task);
      // Moves the clock on so that the samples of one code differ.
      pc::delay(1300);
    }
  }
  return out;
}

TEST_F(TextFit, HelpLinesFitTheHelpWindowAndDoNotOverlap) {
  common::smallText(5);
  for (auto line :
       {"Gib richtig ein und drücke dann <Enter>.    Drücke 'P' für Druck des Protokolls."_cp,
        "Verbessere mit der Taste <- oder <F10>.    Drücke 'R' für Druck des Rechenblatts."_cp,
        "Drücke eine Taste für die nächste Aufgabe."_cp,
        "Drücke die Esc-Taste für ein neues Thema."_cp})
    EXPECT_LE(fractionX(0.02) + gfx::textWidth(line), width(common::kHelpLines))
        << pc::toUtf8(line);
  // A help line of the full 100 characters of ordinary text fits as well.
  std::string hundred;
  while (hundred.size() < 100) hundred += "Drücke die Taste. "_cp;
  // The loop overshoots: six copies of 18 characters make 108. Cutting by bytes is correct here
  // because CP437 uses one byte per character.
  hundred.resize(100);
  EXPECT_LE(fractionX(0.02) + gfx::textWidth(hundred), width(common::kHelpLines));
  // The second help line starts 0.032 of the height further down, so the first may not be taller
  // than that or the two would overlap.
  EXPECT_LE(gfx::textHeight("Ag"), fractionY(0.032));
  // The lower line must also end inside the window.
  EXPECT_LE(fractionY(0.032) + gfx::textHeight("Ag"), height(common::kHelpLines));
}

TEST_F(TextFit, PraiseAndEncouragementFitTheTaskAreaBelowTheQuestion) {
  common::triplexText(4);
  int centre = gfx::getMaxX() / 2;
  for (auto list : {std::span<const std::string_view>(kPraise),
                    std::span<const std::string_view>(kEncouragement)})
    for (auto t : list) {
      // Centring divides by two and rounds down, so the right edge is computed from the left edge
      // plus the full width, not from half the width again.
      int w = gfx::textWidth(t);
      EXPECT_GE(centre - w / 2, 0) << pc::toUtf8(t);
      EXPECT_LE(centre - w / 2 + w, width(common::kTaskArea)) << pc::toUtf8(t);
    }
  EXPECT_LE(fractionY(0.2) + gfx::textHeight("Ag"), height(common::kTaskArea));
  common::sansText(4);
  // The question starts at 0.1 of the height and the praise at 0.2, so the question's font must
  // fit into the gap.
  EXPECT_LE(fractionY(0.1) + gfx::textHeight("Ag"), fractionY(0.2));  // below the question
}

TEST_F(TextFit, TitleBandAndCountersFit) {
  common::triplexText(0);
  EXPECT_LE(fractionX(0.8) + gfx::textWidth("Dr. Wobbel"), width(common::kTitleBand));
  common::sansText(0);
  EXPECT_LE(fractionX(0.83) + gfx::textWidth("Mathe"), width(common::kTitleBand));
  EXPECT_LE(fractionY(0.21) + gfx::textHeight("Mathe"), height(common::kTitleBand));
  // 65535 is the largest unsigned 16-bit value, which gives the widest counters.
  std::string counters = "65535 Aufgaben                65535 Fehler";
  EXPECT_LE(gfx::textWidth(counters), width(common::kCounterLine));
  EXPECT_LE(fractionY(0.01) + gfx::textHeight(counters), height(common::kCounterLine));
}

TEST_F(TextFit, EveryTopicTitleQuestionAndAnswerFits) {
  int w = gfx::getMaxX();
  for (const Task& t : sampleTasks(25)) {
    // The title and the prompt are measured in this font, the question and the answer in the
    // larger sans-serif selected below.
    common::smallText(7);
    EXPECT_LE(fractionX(0.02) + gfx::textWidth(t.topicTitle), width(common::kTopicLine))
        << pc::toUtf8(t.topicTitle);
    EXPECT_LE(fractionX(0.02) + gfx::textWidth(t.promptLine), width(common::kTaskArea))
        << pc::toUtf8(t.promptLine);
    common::sansText(4);
    int qw = gfx::textWidth(t.questionText);
    // The question is centred and then shifted left by 0.05 of the width to leave room for the
    // answer.
    int questionX = w / 2 - qw / 2 - fractionX(0.05);
    // With the shift of 0.07 the answer begins slightly before the question's measured end.
    int answerX = w / 2 + qw / 2 - fractionX(0.07);
    EXPECT_GE(questionX, 0) << pc::toUtf8(t.questionText);
    int answerEnd = 0;
    if (t.answerMode == 1) {
      // Digits are placed at fixed steps of 0.03 of the width, not at their own widths. One step
      // more than there are digits is counted, then the cursor: a three-digit answer needs four
      // steps plus "_".
      std::string digits = formatNumber(t.expectedNumber);
      answerEnd =
          answerX + fractionX(0.03) * static_cast<int>(digits.size() + 1) + gfx::textWidth("_");
    } else if (t.answerMode == 2) {
      // In a comparison the sign goes between the two numbers, so the whole line is measured again
      // from where the question starts.
      answerEnd = questionX + gfx::textWidth(t.leftText.str() + "  <  " + t.rightText.str());
    } else {
      // In the remaining mode the answer is a word, and "Nein !" is the text measured for it.
      answerEnd = answerX + fractionX(0.09) + gfx::textWidth("Nein !");
    }
    EXPECT_LE(answerEnd, w) << pc::toUtf8(t.questionText);
    std::string answer =
        t.answerMode == 1 ? formatNumber(t.expectedNumber) : std::string(1, t.expectedKey);
    // The message shown after a second wrong answer includes the solution, so its width varies
    // with the task.
    EXPECT_LE(gfx::textWidth("Das ist auch falsch.   Richtig ist : " + answer), w);
  }
  common::smallText(7);
  EXPECT_LE(fractionY(0.05) + gfx::textHeight("Ag"), height(common::kTopicLine));
}

TEST_F(TextFit, FiftyEightFullBlocksBlotOutTheWholeQuestionLine) {
  common::sansText(4);
  // Character 219 is the full block in CP437. Drawn over the question, the row must be at least as
  // wide as the task area and as tall as the text, or parts of the old question would stay
  // visible.
  std::string blocks(58, static_cast<char>(219));
  EXPECT_GE(gfx::textWidth(blocks), width(common::kTaskArea));
  EXPECT_EQ(gfx::textHeight(blocks), gfx::textHeight("Ag"));
}

}  // namespace
