/*
 * Checks the graphics calls by drawing on a headless screen and reading its pixels back. Each
 * fixture test gets a session of its own, on which SetUp has switched to graphics mode; it sets
 * viewport, style and colour, draws, and lets pixels() reduce one colour to a bounding box and a
 * count. That scan uses absolute screen coordinates, so expected values are viewport origin plus
 * drawing coordinates, and repeated drawing needs a clear or another colour in between. The last
 * test needs a trace file, so it builds its own session and compares written lines instead of
 * pixels.
 */
#include "platform/graphics/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/cp437/cp437.h"
#include "platform/graphics/bios.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"

namespace {

namespace gfx = pc::gfx;
using pc::operator""_cp;

// A bounding box whose corners both belong to it, so the width is x2 - x1 + 1. It starts inside
// out, which lets the first pixel found set all four sides; if none is found, x1 stays at 1048576
// and count at 0.
struct Box {
  int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1;
  int count = 0;
};

// The session is a member, so it exists before SetUp runs and initGraph has a host to work with.
// GoogleTest makes a new fixture object, and with it a new session, for each test.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gfx::initGraph(error)) << error;
  }
  int at(int x, int y) { return session_.host().screen().graphics.at(x, y); }
  // The pixels of colour c on the whole screen.
  Box pixels(int c) {
    Box b;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (at(x, y) == c) {
          b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y);
          b.x2 = std::max(b.x2, x), b.y2 = std::max(b.y2, y);
          ++b.count;
        }
    return b;
  }
  testing_support::HeadlessSession session_;
};

TEST_F(GraphicsTest, StartsInGraphicsModeWithTheLargestCoordinatesAndSquarePixels) {
  EXPECT_EQ(session_.host().screen().mode, pc::ScreenMode::Graphics);
  EXPECT_EQ(gfx::getMaxX(), 639);
  EXPECT_EQ(gfx::getMaxY(), 479);
  EXPECT_EQ(gfx::getMaxColor(), 15);
  int ax = 0, ay = 0;
  gfx::getAspectRatio(ax, ay);
  EXPECT_GT(ax, 0);
  EXPECT_EQ(ax, ay);
  EXPECT_EQ(pc::bios::videoModeByte(), pc::bios::kVga640x480);
  gfx::closeGraph();
  EXPECT_EQ(session_.host().screen().mode, pc::ScreenMode::Text);
  EXPECT_EQ(pc::bios::videoModeByte(), pc::bios::kColourText);
}

TEST_F(GraphicsTest, LinesAreCutAtTheViewportOnlyWithClippingOn) {
  struct Case {
    bool clip;
    int firstX, lastX;
  };
  for (Case c : {Case{true, 10, 20}, Case{false, 5, 40}}) {
    gfx::setBkColor(0);
    gfx::clearDevice();
    // The far edge belongs to the viewport, so with clipping 11 pixels remain, x 10 to 20. Without
    // it the origin still shifts the line, but nothing is cut.
    gfx::setViewport(10, 10, 20, 20, c.clip);
    gfx::setColor(9);
    gfx::line(-5, 5, 30, 5);  // row 15 on the screen, x from 5 to 40
    Box b = pixels(9);
    EXPECT_EQ(b.x1, c.firstX) << c.clip;
    EXPECT_EQ(b.x2, c.lastX) << c.clip;
    EXPECT_EQ(b.y1, 15);
    EXPECT_EQ(b.y2, 15);
  }
}

TEST_F(GraphicsTest, BarsIncludeBothCornersAndAreClipped) {
  gfx::setViewport(100, 100, 109, 109, true);
  gfx::setFillStyle(gfx::kSolidFill, 3);
  // Shifted by the origin at 100, this covers x 102 to 104 and y 103 to 105, which is 3 x 3 = 9
  // pixels.
  gfx::bar(2, 3, 4, 5);
  Box b = pixels(3);
  EXPECT_EQ(b.x1, 102);
  EXPECT_EQ(b.y1, 103);
  EXPECT_EQ(b.x2, 104);
  EXPECT_EQ(b.y2, 105);
  EXPECT_EQ(b.count, 9);
  gfx::setFillStyle(gfx::kSolidFill, 5);
  gfx::bar(-50, -50, 50, 50);
  b = pixels(5);
  EXPECT_EQ(b.count, 100);  // the whole 10 x 10 viewport, nothing outside
}

TEST_F(GraphicsTest, ThickLinesAreThreePixelsAcrossTheirDirection) {
  struct Case {
    int x1, y1, x2, y2, thickness;
    Box expected;
  };
  // Both ends count, so x 10 to 30 is 21 pixels. A thick line gains one pixel on each side: 21 x 3
  // = 63 when flat, 31 x 3 = 93 when upright. The diagonal has 11 columns, each thickened up and
  // down, which gives 33 pixels and widens y from 10..20 to 9..21 while x stays 60..70.
  const Case cases[] = {
      {10, 20, 30, 20, gfx::kNormWidth, {10, 20, 30, 20, 21}},
      {10, 20, 30, 20, gfx::kThickWidth, {10, 19, 30, 21, 63}},
      {50, 10, 50, 40, gfx::kThickWidth, {49, 10, 51, 40, 93}},
      {60, 10, 70, 20, gfx::kThickWidth, {60, 9, 70, 21, 33}},
  };
  for (const Case& c : cases) {
    gfx::clearDevice();
    gfx::setColor(12);
    gfx::setLineStyle(gfx::kSolidLine, 0, c.thickness);
    gfx::line(c.x1, c.y1, c.x2, c.y2);
    Box b = pixels(12);
    EXPECT_EQ(b.x1, c.expected.x1);
    EXPECT_EQ(b.y1, c.expected.y1);
    EXPECT_EQ(b.x2, c.expected.x2);
    EXPECT_EQ(b.y2, c.expected.y2);
    EXPECT_EQ(b.count, c.expected.count) << c.x1 << "," << c.y1 << " thickness " << c.thickness;
  }
}

TEST_F(GraphicsTest, ColoursAboveFifteenShowModSixteenAndAreKeptAsGiven) {
  // 22 mod 16 is 6 and 31 mod 16 is 15: those are the colours on the screen, while getColor still
  // returns 22.
  gfx::setColor(22);
  EXPECT_EQ(gfx::getColor(), 22);
  gfx::line(0, 0, 5, 0);
  EXPECT_EQ(at(3, 0), 6);
  gfx::setFillStyle(gfx::kSolidFill, 31);
  gfx::bar(0, 2, 1, 3);
  EXPECT_EQ(at(1, 3), 15);
}

TEST_F(GraphicsTest, CirclesTouchTheirFourExtremesAndLeaveTheCentre) {
  gfx::setColor(14);
  gfx::circle(100, 100, 7);
  Box b = pixels(14);
  EXPECT_EQ(b.x1, 93);
  EXPECT_EQ(b.x2, 107);
  EXPECT_EQ(b.y1, 93);
  EXPECT_EQ(b.y2, 107);
  EXPECT_EQ(at(100, 100), 0);
  EXPECT_EQ(at(107, 100), 14);
  EXPECT_EQ(at(100, 93), 14);
}

TEST_F(GraphicsTest, FilledEllipseHasAClosedOutlineAroundItsFill) {
  // A wide, a tall, a very flat and the smallest shape; for the last one the centre is not
  // required to show the fill.
  for (auto [rx, ry] : {std::pair{40, 25}, std::pair{5, 30}, std::pair{30, 3}, std::pair{1, 1}}) {
    gfx::clearDevice();
    gfx::setColor(6);
    gfx::setFillStyle(gfx::kSolidFill, 7);
    gfx::fillEllipse(200, 200, rx, ry);
    Box outline = pixels(6);
    EXPECT_EQ(outline.x1, 200 - rx);
    EXPECT_EQ(outline.x2, 200 + rx);
    EXPECT_EQ(outline.y1, 200 - ry);
    EXPECT_EQ(outline.y2, 200 + ry);
    if (rx > 1) {
      EXPECT_EQ(at(200, 200), 7);
    }
    // No fill pixel touches the background: the outline is closed.
    for (int y = 200 - ry; y <= 200 + ry; ++y)
      for (int x = 200 - rx; x <= 200 + rx; ++x) {
        if (at(x, y) != 7) continue;
        // Just the four direct neighbours count; fill and background may meet at a corner. ASSERT
        // stops at the first gap instead of reporting each pixel along it.
        for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
          ASSERT_NE(at(x + dx, y + dy), 0) << rx << "x" << ry << " at " << x << "," << y;
      }
  }
}

TEST_F(GraphicsTest, ClearDeviceFillsTheWholeScreenInTheBackgroundColourWhateverTheViewport) {
  // The small viewport and the moved position are there to be overridden: the clear has to reach
  // all 307200 pixels and put the position back to 0,0.
  gfx::setViewport(10, 10, 20, 20, true);
  gfx::moveTo(5, 5);
  gfx::setBkColor(11);
  gfx::clearDevice();
  EXPECT_EQ(pixels(11).count, 640 * 480);
  EXPECT_EQ(gfx::getX(), 0);
  EXPECT_EQ(gfx::getY(), 0);
}

TEST_F(GraphicsTest, TextStaysInsideItsMeasuredCell) {
  for (int font : {gfx::kTriplexFont, gfx::kSmallFont, gfx::kSansSerifFont}) {
    for (int size : {0, 1, 4, 7}) {
      gfx::clearDevice();
      // The origin 20,30 plus the point 10,20 puts the top left corner of the cell at 30,50, from
      // which the limits below are counted.
      gfx::setViewport(20, 30, 639, 479, true);
      gfx::setTextStyle(font, gfx::kHorizDir, size);
      gfx::setColor(15);
      std::string_view text = "Quälübung ÄÖÜ ß,"_cp;
      gfx::outTextXY(10, 20, text);
      Box b = pixels(15);
      ASSERT_GT(b.count, 0);
      EXPECT_GE(b.x1, 30);
      EXPECT_LE(b.x2, 30 + gfx::textWidth(text) - 1) << font << "/" << size;
      EXPECT_GE(b.y1, 50);
      EXPECT_LE(b.y2, 50 + gfx::textHeight(text) - 1) << font << "/" << size;
      EXPECT_GT(b.x2 - b.x1, gfx::textWidth(text) * 9 / 10);  // the width is not overstated
    }
  }
}

TEST_F(GraphicsTest, LargerSizesAreWiderAndWidthsAddUp) {
  for (int font : {gfx::kTriplexFont, gfx::kSmallFont, gfx::kSansSerifFont}) {
    int last = 0;
    for (int size = 1; size <= 10; ++size) {
      gfx::setTextStyle(font, gfx::kHorizDir, size);
      int w = gfx::textWidth("Aufgabe");
      EXPECT_GT(w, last);
      last = w;
      EXPECT_NEAR(gfx::textWidth("Auf") + gfx::textWidth("gabe"), w, 1);
    }
  }
}

TEST_F(GraphicsTest, JustificationPlacesTheTextAroundThePoint) {
  gfx::setTextStyle(gfx::kSansSerifFont, gfx::kHorizDir, 4);
  gfx::setColor(15);
  std::string_view text = "Mitte";
  int w = gfx::textWidth(text), h = gfx::textHeight(text);
  struct Case {
    // Here h and v are justification constants, while the h outside the struct is the text height.
    int h, v;
    int left, top;  // of the cell
  };
  for (Case c : {Case{gfx::kLeftText, gfx::kTopText, 320, 240},
                 Case{gfx::kCenterText, gfx::kTopText, 320 - w / 2, 240},
                 Case{gfx::kRightText, gfx::kBottomText, 320 - w, 240 - h}}) {
    gfx::clearDevice();
    gfx::setTextJustify(c.h, c.v);
    gfx::outTextXY(320, 240, text);
    Box b = pixels(15);
    EXPECT_GE(b.x1, c.left);
    // The ink need not fill its cell: up to 3 columns may stay empty at either side, but none may
    // stick out.
    EXPECT_LE(b.x1, c.left + 3);
    EXPECT_LE(b.x2, c.left + w - 1);
    EXPECT_GE(b.x2, c.left + w - 4);
    EXPECT_GE(b.y1, c.top);
    EXPECT_LE(b.y2, c.top + h - 1);
  }
}

TEST_F(GraphicsTest, OutTextMovesTheCurrentPositionOnlyWhenLeftJustified) {
  gfx::setTextStyle(gfx::kTriplexFont, gfx::kHorizDir, 4);
  gfx::moveTo(10, 10);
  gfx::outText("Eins");
  // No justification has been set so far, so this relies on left being the one in force after
  // initGraph.
  EXPECT_EQ(gfx::getX(), 10 + gfx::textWidth("Eins"));
  EXPECT_EQ(gfx::getY(), 10);
  gfx::setTextJustify(gfx::kCenterText, gfx::kTopText);
  gfx::moveTo(300, 10);
  gfx::outText("Zwei");
  EXPECT_EQ(gfx::getX(), 300);
}

TEST_F(GraphicsTest, FullBlocksFillTheirCellsWithoutGaps) {
  gfx::setTextStyle(gfx::kSansSerifFont, gfx::kHorizDir, 4);
  gfx::setColor(4);
  std::string blocks(5, static_cast<char>(219));
  gfx::outTextXY(10, 10, blocks);
  Box b = pixels(4);
  int w = gfx::textWidth(blocks), h = gfx::textHeight(blocks);
  EXPECT_EQ(b.x1, 10);
  EXPECT_EQ(b.y1, 10);
  // The box spans w by h, so a count of w * h means that each pixel in it is set, also where two
  // characters meet.
  EXPECT_EQ(b.count, w * h);
  EXPECT_EQ(b.x2, 10 + w - 1);
  EXPECT_EQ(b.y2, 10 + h - 1);
}

TEST_F(GraphicsTest, UmlautsAreTheLetterWithDotsAbove) {
  gfx::setTextStyle(gfx::kTriplexFont, gfx::kHorizDir, 4);
  gfx::setColor(15);
  for (auto [plain, umlaut] : {std::pair{"a", "ä"}, std::pair{"O", "Ö"}, std::pair{"u", "ü"}}) {
    gfx::clearDevice();
    gfx::outTextXY(100, 100, plain);
    Box base = pixels(15);
    gfx::clearDevice();
    gfx::outTextXY(100, 100, pc::toCp437(umlaut));
    Box dotted = pixels(15);
    EXPECT_GT(dotted.count, base.count) << umlaut;
    // At least two rows higher: with the plain letter starting at row 110, the dots must reach row
    // 108 or above.
    EXPECT_LT(dotted.y1, base.y1 - 1) << umlaut;
    EXPECT_EQ(dotted.y2, base.y2) << umlaut;
    EXPECT_EQ(gfx::textWidth(plain), gfx::textWidth(pc::toCp437(umlaut)));
  }
  gfx::clearDevice();
  gfx::outTextXY(100, 100, "ß"_cp);
  EXPECT_GT(pixels(15).count, 20);
}

TEST_F(GraphicsTest, FontsFromADirectoryReplaceTheBuiltInOnesQuietly) {
  gfx::setTextStyle(gfx::kTriplexFont, gfx::kHorizDir, 4);
  int builtIn = gfx::textWidth("Uhrzeit");
  ::testing::internal::CaptureStderr();
  gfx::loadFonts(WOBBEL_FONT_DIR);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(gfx::textWidth("Uhrzeit"), builtIn);
}

TEST_F(GraphicsTest, MissingFontFilesKeepTheBuiltInFontsWithOneLineOnStandardError) {
  std::string dir = testing_support::tempDir();
  // A file that is there but is no font. The message has to name it, and there must be one line in
  // total, not one for each font.
  testing_support::writeFile(dir + "/small.jhf", "not a font\n");
  gfx::setTextStyle(gfx::kSmallFont, gfx::kHorizDir, 5);
  int builtIn = gfx::textWidth("Uhrzeit");
  ::testing::internal::CaptureStderr();
  gfx::loadFonts(dir);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("small.jhf"), std::string::npos);
  EXPECT_EQ(gfx::textWidth("Uhrzeit"), builtIn);
  gfx::setColor(15);
  gfx::outTextXY(0, 0, "Uhrzeit");
  EXPECT_GT(pixels(15).count, 0);
}

TEST(GraphicsTrace, EveryTextIsTracedAtItsAbsolutePosition) {
  std::string trace = testing_support::tempDir() + "/trace.txt";
  {
    // The inner block ends the session before the trace is read back.
    testing_support::HeadlessSession session({.trace = trace});
    std::string error;
    ASSERT_TRUE(gfx::initGraph(error));
    gfx::setViewport(100, 200, 300, 400, true);
    gfx::setColor(30);
    gfx::setTextStyle(gfx::kSmallFont, gfx::kHorizDir, 5);
    gfx::outTextXY(7, 8, "Grüße"_cp);
    gfx::setTextStyle(gfx::kSansSerifFont, gfx::kHorizDir, 4);
    gfx::setTextJustify(gfx::kCenterText, gfx::kTopText);
    gfx::moveTo(50, 0);
    gfx::outText("Mitte");
    gfx::setTextStyle(gfx::kTriplexFont, gfx::kHorizDir, 0);
    gfx::outTextXY(0, 0, "Dr.");
  }
  // Positions are origin plus point: 100 + 7 = 107 and 200 + 8 = 208. For centred text the point
  // itself is written, 100 + 50 = 150, not the left edge of the word. Colour 30 appears as 14, and
  // the characters come out in UTF-8.
  EXPECT_EQ(testing_support::readFile(trace),
            "text\t107\t208\t14\tsmall\t5\tGrüße\n"
            "text\t150\t200\t14\tsans\t4\tMitte\n"
            "text\t100\t200\t14\ttriplex\t0\tDr.\n");
}

}  // namespace
