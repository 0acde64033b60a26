/*
 * Checks the trainer's counter, title and prompt lines by comparing the complete drawing trace
 * with the expected text. Each case passes its drawing calls to traced, which sets up a headless
 * session, runs them and returns the trace file. A surplus line or a changed order therefore fails
 * as surely as a wrong position.
 */
#include "common/trainer_screen.h"

#include <gtest/gtest.h>

#include "common/graphics_start.h"
#include "common/window_table.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"

namespace {

using namespace common;

// Draws with a trace and returns it.
template <class F>
std::string traced(F draw) {
  std::string file = testing_support::tempDir() + "/trace.txt";
  {
    // The inner block ends the session before the file is read below.
    testing_support::HeadlessSession session({.trace = file});
    initWindows();
    graphStart();
    defineTrainerWindows();
    draw();
  }
  return testing_support::readFile(file);
}

// "Fehler" is the same in both numbers, so only "Aufgabe" changes, and only at exactly 1: 21 ends
// in a 1 but still takes the plural.
TEST(TrainerScreen, CountersShowBothNumbersEvenWhenZeroAndOneInTheSingular) {
  EXPECT_EQ(traced([] { showCounters(0, 0); }),
            "text\t319\t436\t6\tsans\t0\t0 Aufgaben                0 Fehler\n");
  EXPECT_EQ(traced([] { showCounters(12, 3); }),
            "text\t319\t436\t6\tsans\t0\t12 Aufgaben                3 Fehler\n");
  EXPECT_EQ(traced([] { showCounters(1, 1); }),
            "text\t319\t436\t6\tsans\t0\t1 Aufgabe                1 Fehler\n");
  EXPECT_EQ(traced([] { showCounters(21, 11); }),
            "text\t319\t436\t6\tsans\t0\t21 Aufgaben                11 Fehler\n");
}

TEST(TrainerScreen, TopicTitleAndHelpLinesStandWhereTheLayoutPutsThem) {
  EXPECT_EQ(traced([] {
              showTopicTitle("Plus-Aufgaben bis zur 6");
              showPromptLines("Eins", "Zwei");
            }),
            "text\t13\t311\t14\tsmall\t7\tPlus-Aufgaben bis zur 6\n"
            "text\t13\t335\t15\tsmall\t5\tEins\n"
            "text\t13\t350\t15\tsmall\t5\tZwei\n");
}

}  // namespace
