/*
 * Checks the window table against the pixels of a headless 640 by 480 screen: the trainer layout,
 * selecting a window as viewport, and clearing. The fixture gives each test a new session and sets
 * up table, graphics and layout in that order. The last test does without the fixture, because it
 * has to act before graphics start.
 */
#include "common/window_table.h"

#include <gtest/gtest.h>

#include "common/graphics_start.h"
#include "common/trainer_screen.h"
#include "platform/graphics/bios.h"
#include "platform/graphics/graphics.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"

namespace {

namespace gfx = pc::gfx;
using namespace common;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initWindows();
    graphStart();
    defineTrainerWindows();
  }
  int at(int x, int y) { return session_.host().screen().graphics.at(x, y); }
  // True when every pixel of window n has colour c.
  bool filled(int n, int c) {
    // Both corners belong to the window, so the loops run up to and including x2 and y2. The
    // number is used as an index unchecked and must lie within the table.
    const Window& w = windowTable.windows[static_cast<std::size_t>(n)];
    for (int y = w.y1; y <= w.y2; ++y)
      for (int x = w.x1; x <= w.x2; ++x)
        if (at(x, y) != c) return false;
    return true;
  }
  testing_support::HeadlessSession session_;
};

// The edges are rounded, not cut off: 0.29 of 479 is 138.91 and gives 139, while 0.6 of 479 is
// 287.4 and gives 287.
TEST_F(WindowTest, TheTrainerLayoutIsMadeOfRoundedFractionsOfTheScreen) {
  const auto& w = windowTable.windows;
  EXPECT_EQ(w[0], (Window{0, 0, 639, 479}));
  EXPECT_EQ(w[1], (Window{0, 0, 639, 139}));
  EXPECT_EQ(w[2], (Window{0, 287, 639, 335}));
  EXPECT_EQ(w[3], (Window{0, 335, 639, 431}));
  EXPECT_EQ(w[4], (Window{0, 431, 639, 479}));
  EXPECT_EQ(w[5], (Window{0, 139, 639, 335}));
  EXPECT_EQ(w[6], w[2]);
  EXPECT_EQ(w[7], w[2]);
  EXPECT_EQ(w[8], (Window{}));  // defined with each task
}

TEST_F(WindowTest, SelectingAWindowMakesItTheClippingViewport) {
  selectWindow(kTaskArea);
  EXPECT_EQ(windowTable.currentWindow, kTaskArea);
  EXPECT_EQ(windowTable.selected, windowTable.windows[kTaskArea]);
  gfx::ViewportSettings v = gfx::getViewport();
  EXPECT_EQ(v.x1, 0);
  EXPECT_EQ(v.y1, 139);
  EXPECT_EQ(v.x2, 639);
  EXPECT_EQ(v.y2, 335);
  EXPECT_TRUE(v.clip);
  gfx::setFillStyle(gfx::kSolidFill, 9);
  // The bar overshoots the window above and below, so the colour changes between rows 138 and 139
  // and between 335 and 336 can only come from clipping.
  gfx::bar(0, -50, 10, 500);
  EXPECT_EQ(at(5, 138), 0);
  EXPECT_EQ(at(5, 139), 9);
  EXPECT_EQ(at(5, 335), 9);
  EXPECT_EQ(at(5, 336), 0);
}

TEST_F(WindowTest, ClearingTheTaskAreaClearsTheWindowsInsideIt) {
  defineWindow(kAnswerField, 300, 182, 639, 230);
  // Blue first, so that the red found in these two windows later must come from clearing the task
  // area around them.
  for (int n : {kTopicLine, kAnswerField}) clearWindow(n, kBlue);
  clearWindow(kTaskArea, kRed);
  for (int n : {kTopicLine, kFirstMistake, kFurtherMistake, kAnswerField})
    EXPECT_TRUE(filled(n, kRed)) << n;
  EXPECT_EQ(windowTable.currentWindow, kTaskArea);
}

TEST_F(WindowTest, ClearingTheAnswerFieldKeepsEveryPixelOfTheQuestion) {
  // Questions of odd and even widths, some ending in a stroke that reaches the last column.
  for (std::string_view q :
       {"8 - 7  ?  34", "12 + 4  ?  6 + 14", "16 + 4  ?  3 + 14", "4970  ?  497",
        "Ist 4986 eine gerade Zahl ?", "7 x 8 = ", "1 + 2 = "}) {
    clearWindow(kTaskArea, kRed);
    gfx::setColor(kWhite);
    sansText(4);
    // The question and the answer field where the exercise loop puts them.
    int width = gfx::textWidth(q);
    int answerX = 639 / 2 + width / 2 - fractionX(0.07);
    gfx::outTextXY(639 / 2 - width / 2 - fractionX(0.05), fractionY(0.1), q);
    const auto shown = session_.host().screen().graphics.pixels;
    // With the fractions rounded, the question starts at 287 - width / 2 and the field at 287 +
    // width / 2. Width 100 gives 237 and 337, exactly 100 columns apart; width 101 gives the same
    // two positions because the halves are cut off, so odd widths are the tight case.
    defineWindow(kAnswerField, answerX + fractionX(0.021), fractionY(0.38), 639, fractionY(0.48));
    clearWindow(kAnswerField, kRed);
    // The field is cleared in the background's own red, so a difference means that part of the
    // question was erased. Comparing inside EXPECT_TRUE keeps a failure from printing the whole
    // pixel buffer.
    EXPECT_TRUE(session_.host().screen().graphics.pixels == shown) << q << " (width " << width << ")";
  }
}

TEST_F(WindowTest, ClearingADrawsOnTheWholeScreenWhateverTheViewport) {
  gfx::setViewport(0, 0, 10, 10, true);
  clearWindow(kCounterLine, kLightGrey);
  EXPECT_TRUE(filled(kCounterLine, kLightGrey));
  EXPECT_EQ(at(0, 430), 0);
}

TEST_F(WindowTest, WindowNumbersOutsideTheTableAreIgnored) {
  // 9 and -1 lie just past either end of the table; the checks on window 8 and the current window
  // show that such numbers are not pulled back to a valid one.
  defineWindow(9, 1, 2, 3, 4);
  defineWindow(-1, 1, 2, 3, 4);
  selectWindow(12);
  clearWindow(9, 5);
  EXPECT_EQ(windowTable.windows[8], (Window{}));
  EXPECT_EQ(windowTable.currentWindow, 0);
}

TEST(GraphStart, SavesPatchesAndRestoresTheVideoModeByte) {
  testing_support::HeadlessSession session;
  // The byte has to be set before graphStart saves it, and it must differ from the graphics value
  // for the restore to be visible.
  pc::bios::setVideoModeByte(7);  // as a Hercules card would leave it before the start
  graphStart();
  EXPECT_EQ(session.host().screen().mode, pc::ScreenMode::Graphics);
  EXPECT_EQ(pc::bios::videoModeByte(), pc::bios::kVga640x480);
  graphStop();
  EXPECT_EQ(session.host().screen().mode, pc::ScreenMode::Text);
  EXPECT_EQ(pc::bios::videoModeByte(), 7);
}

}  // namespace
