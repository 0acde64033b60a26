// mathe in a real terminal (tmux): a started program gets the terminal in its normal state and
// mathe's screen comes back whole after it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_process.h"
#include "tests/support/tmux.h"

using testing_support::TmuxTerminal;

namespace {

TEST(MatheTerminal, TheTerminalIsHandedOverAndTakenBack) {
  if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = testing_support::tempDir(), bin = dir + "/bin";
  std::filesystem::create_directory(bin);
  // A stand-in game: notes the terminal mode it finds and waits for a line.
  testing_support::writeFile(bin + "/computerguess100",
                             "#!/bin/sh\nstty -a > " + dir +
                                 "/stty.child\necho GAME-RUNNING\nread line\necho \"$line\" > " +
                                 dir + "/line\n");
  std::filesystem::permissions(bin + "/computerguess100", std::filesystem::perms::owner_all);

  TmuxTerminal term;
  ASSERT_TRUE(term.startProgram(testing_support::builtProgram("chooser/mathe"),
                                {{"PATH", bin + ":" + std::getenv("PATH")}}, dir));
  auto shows = [&](const std::string& text) {
    return TmuxTerminal::waitUntil([&] { return term.screen().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows("Was möchtest du heute üben?")) << term.screen();
  term.sendKeys({"Left", "Left", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(shows("GAME-RUNNING")) << term.screen();
  EXPECT_EQ(term.screen().find("Was möchtest du"), std::string::npos) << term.screen();
  term.sendKeys({"hallo"}, true);
  term.sendKeys({"Enter"});
  ASSERT_TRUE(shows("Was möchtest du heute üben?")) << term.screen();
  EXPECT_TRUE(shows("Enter startet: computerguess100")) << term.screen();
  EXPECT_EQ(term.screen().find("GAME-RUNNING"), std::string::npos) << term.screen();
  EXPECT_EQ(testing_support::readFile(dir + "/line"), "hallo\n");
  // The child found a terminal that echoes and edits lines, as a shell leaves it.
  const std::string childMode = testing_support::readFile(dir + "/stty.child");
  EXPECT_NE(childMode.find(" icanon"), std::string::npos) << childMode;
  EXPECT_NE(childMode.find(" echo "), std::string::npos) << childMode;
  term.sendKeys({"Escape"});
  EXPECT_EQ(term.waitForExit(), 0);
  EXPECT_EQ(testing_support::readFile(dir + "/stty.before"),
            testing_support::readFile(dir + "/stty.after"));
}

}  // namespace
