// The trainer program run as a user runs it: headless with a key script, or failing to
// open its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/graphics_start.h"
#include "platform/cp437/cp437.h"
#include "platform/graphics/graphics.h"
#include "tests/support/headless.h"
#include "tests/support/png_image.h"
#include "tests/support/run_process.h"

namespace {

using testing_support::builtProgram;
using testing_support::runProcess;

// Compares two records of one run: the trace gives the position requested for the text, and the
// snapshot shows where its pixels ended up.
TEST(TrainerProgram, HeadlessSnapshotShowsTheQuestionWhereTheLayoutPutsIt) {
  std::string dir = testing_support::tempDir();
  auto r = runProcess(builtProgram("trainer/trainer"), {"203"},
                      {{"PC_VIDEO", "headless"},
                       {"PC_CLOCK", "2024-03-04T10:00:00"},
                       {"PC_KEYS", "{snap " + dir + "/task.png}{Esc}"},
                       {"PC_TRACE", dir + "/trace.txt"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The question: sans-serif 4, white, a tenth of the height into the task area.
  std::stringstream trace(testing_support::readFile(dir + "/trace.txt"));
  std::string question;
  int traceX = -1;
  for (std::string line; std::getline(trace, line);) {
    std::string prefix = "text\t";
    // Selects text drawn at y = 187 in colour 15 with the sans font in size 4, and skips the
    // cursor "_". The task area starts at 139, and a tenth of 480 is 48, hence 187.
    if (line.find("\t187\t15\tsans\t4\t") == std::string::npos || line.ends_with("\t_")) continue;
    traceX = std::stoi(line.substr(prefix.size()));
    question = line.substr(line.rfind('\t') + 1);
    break;
  }
  ASSERT_FALSE(question.empty());
  int width = 0, height = 0;
  {
    // The question is measured in a session of this process, closed at the end of the block. The
    // traced text has to go back to CP437 first, as the font functions work on that.
    testing_support::HeadlessSession measure;
    common::graphStart();
    common::sansText(4);
    width = pc::gfx::textWidth(pc::toCp437(question));
    height = pc::gfx::textHeight(pc::toCp437(question));
  }
  // All divisions are whole: a width of 210 gives 319 - 105 - 32 = 182.
  int expectedX = 639 / 2 - width / 2 - 32;  // W div 2 - width div 2 - 0.05 W
  EXPECT_EQ(traceX, expectedX);

  const testing_support::RgbImage png = testing_support::readPng(dir + "/task.png");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  // The white pixels of the question line, left of the answer field.
  int answerField = 639 / 2 + width / 2 - 45 + 13;
  // The limits start inverted, so the first white pixel sets all four. If none is found, x1 stays
  // at 640 and the checks fail.
  int x1 = 640, x2 = -1, y1 = 480, y2 = -1;
  for (int y = 139; y <= 286; ++y)
    for (int x = 0; x < answerField; ++x)
      if (png.white(x, y)) {
        x1 = std::min(x1, x), x2 = std::max(x2, x);
        y1 = std::min(y1, y), y2 = std::max(y2, y);
      }
  EXPECT_GE(x1, expectedX);
  // The first letter may have a few blank columns on its left, hence the margin of 4 pixels.
  EXPECT_LE(x1, expectedX + 4);
  EXPECT_LE(x2, expectedX + width - 1);
  EXPECT_GE(y1, 187);
  EXPECT_LE(y2, 187 + height - 1);
}

TEST(TrainerProgram, GraphicsThatCannotOpenEndWithExitCodeOneAndOneLine) {
  // An unknown SDL video driver makes opening the window fail, even on a machine that has a
  // display.
  auto r = runProcess(
      builtProgram("trainer/trainer"), {"203"},
      {{"PC_VIDEO", "window"}, {"SDL_VIDEODRIVER", "nonexistent"}, {"PC_KEYS", "{Esc}"}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // Just the start of the message is compared, because the reason in the parentheses can vary.
  EXPECT_EQ(r.err.rfind("trainer: Das Fenster lässt sich nicht öffnen (", 0), 0u) << r.err;
}

}  // namespace
