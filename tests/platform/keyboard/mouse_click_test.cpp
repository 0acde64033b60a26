/*
 * Checks that a scripted mouse click is read like an extended key, 0 and then a scan code, with
 * its cell available from lastClick(), and that clicks with a bad cell are refused.
 */
#include <gtest/gtest.h>

#include "platform/keyboard/key_script.h"
#include "platform/keyboard/keyboard.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"

using namespace pc;

TEST(ScriptedClicks, ReadAsTheClickKeyWithTheirCell) {
  const std::string trace = testing_support::tempDir() + "/trace.txt";
  testing_support::HeadlessSession session({.keys = "a{click 12 7}{click 80 25}", .trace = trace});
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(readKey(), scan::MouseClick);
  EXPECT_EQ(lastClick().col, 12);
  EXPECT_EQ(lastClick().row, 7);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(readKey(), scan::MouseClick);
  EXPECT_EQ(lastClick().col, 80);
  EXPECT_EQ(lastClick().row, 25);
  // The session is still alive, so it is finished by hand before the trace is read.
  session.host().finish();
  EXPECT_EQ(testing_support::readFile(trace), "key\ta\nclick\t12\t7\nclick\t80\t25\n");
}

TEST(ScriptedClicks, ABadCellIsRefused) {
  // Columns run from 1 to 80 and rows from 1 to 25, with single spaces between.
  for (const char* script : {"{click}", "{click 12}", "{click 0 5}", "{click 81 5}", "{click 5 26}",
                             "{click a b}", "{click 5  5}", "{click 5 5 5}"})
    EXPECT_THROW(parseKeyScript(script), KeyScriptError) << script;
}
