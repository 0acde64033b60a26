// mathe in a real terminal (tmux): a started program gets the terminal in its normal state,
// mathe's screen comes back whole after it, and Ctrl+Z stops and continues the two together.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_process.h"
#include "tests/support/tmux.h"

using testing_support::TmuxTerminal;

namespace {

// mathe in tmux with a stand-in game computerguess100 (a shell script) found along PATH.
class MatheWithStandIn {
 public:
  explicit MatheWithStandIn(const std::string& game) {
    std::filesystem::create_directory(bin);
    testing_support::writeFile(bin + "/computerguess100", "#!/bin/sh\n" + game);
    std::filesystem::permissions(bin + "/computerguess100", std::filesystem::perms::owner_all);
    started = term.startProgram(testing_support::builtProgram("chooser/mathe"),
                                {{"PATH", bin + ":" + std::getenv("PATH")}}, dir);
  }
  bool shows(const std::string& text) {
    return TmuxTerminal::waitUntil([&] { return term.screen().find(text) != std::string::npos; });
  }
  // From mathe's menu to the game, which says GAME-RUNNING; false when either never shows.
  bool startGame() {
    if (!started || !shows("Was möchtest du heute üben?")) return false;
    term.sendKeys({"Left", "Left", "Down", "Down", "Down", "Enter"});
    return shows("GAME-RUNNING");
  }
  const std::string dir = testing_support::tempDir(), bin = dir + "/bin";
  TmuxTerminal term;
  bool started = false;
};

TEST(MatheTerminal, TheTerminalIsHandedOverAndTakenBack) {
  if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
  // A stand-in game: notes the terminal mode it finds and waits for a line.
  const std::string dir = testing_support::tempDir();
  MatheWithStandIn m("stty -a > " + dir +
                     "/stty.child\necho GAME-RUNNING\nread line\necho \"$line\" > " + dir +
                     "/line\n");
  TmuxTerminal& term = m.term;
  auto shows = [&](const std::string& text) { return m.shows(text); };
  ASSERT_TRUE(m.startGame()) << term.screen();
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
  EXPECT_EQ(testing_support::readFile(m.dir + "/stty.before"),
            testing_support::readFile(m.dir + "/stty.after"));
}

// Keys typed while the program runs are the program's, read or not: none reaches mathe when
// it takes the terminal back.
TEST(MatheTerminal, KeysTypedForAStartedProgramNeverReachMathe) {
  if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
  // A stand-in game that takes the keys one by one, as the games do, but reads none of them
  // and ends when told to.
  const std::string dir = testing_support::tempDir();
  MatheWithStandIn m("stty raw -echo\necho GAME-RUNNING\nwhile [ ! -e " + dir +
                     "/go ]; do sleep 0.05; done\nstty sane\n");
  TmuxTerminal& term = m.term;
  auto shows = [&](const std::string& text) { return m.shows(text); };
  ASSERT_TRUE(m.startGame()) << term.screen();
  term.sendKeys({"Tab", "Tab"});  // would move mathe two groups on
  testing_support::writeFile(dir + "/go", "");
  ASSERT_TRUE(shows("Enter startet: computerguess100")) << term.screen();
  // A key typed for mathe now is read after anything left over: its effect shows the group.
  term.sendKeys({"Up"});
  EXPECT_TRUE(shows("Enter startet: clockread")) << term.screen();
  term.sendKeys({"Escape"});
  EXPECT_EQ(term.waitForExit(), 0);
}

TEST(MatheTerminal, CtrlZAndFgOfAStartedGameShowOnlyTheGame) {
  if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = testing_support::tempDir();
  const std::string games =
      std::filesystem::path(testing_support::builtProgram("games/computerguess100")).parent_path();
  // An interactive shell with job control, as in a desktop terminal.
  TmuxTerminal term;
  ASSERT_TRUE(
      term.start("env PS1='wobbel$ ' HISTFILE= TERM=tmux-256color PC_AUDIO=off "
                 "PC_CLOCK=2024-03-04T10:00:00 PATH='" +
                 games + "':\"$PATH\" bash --norc --noprofile -i"));
  auto shows = [&](const std::string& text) {
    return TmuxTerminal::waitUntil([&] { return term.screen().find(text) != std::string::npos; });
  };
  auto type = [&](const std::string& line) {
    term.sendKeys({line}, true);
    term.sendKeys({"Enter"});
  };
  ASSERT_TRUE(shows("wobbel$")) << term.screen();
  type("stty -g > " + dir + "/stty.before");
  type(testing_support::builtProgram("chooser/mathe"));
  ASSERT_TRUE(shows("Was möchtest du heute üben?")) << term.screen();
  term.sendKeys({"Left", "Left", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(shows("Gib J, V oder H ein:")) << term.screen();
  const std::string game = term.screen();

  term.sendKeys({"C-z"});
  ASSERT_TRUE(shows("Stopped")) << term.screen();
  EXPECT_EQ(term.screen().find("E N D E"), std::string::npos) << term.screen();
  EXPECT_EQ(term.screen().find("Was möchtest du"), std::string::npos) << term.screen();

  type("fg");
  EXPECT_TRUE(TmuxTerminal::waitUntil([&] { return term.screen() == game; })) << term.screen();
  // The game reads the keys, and nothing of the menu shows through.
  term.sendKeys({"j"}, true);
  ASSERT_TRUE(shows("So, so, das ist also die super geheime Zahl")) << term.screen();
  EXPECT_EQ(term.screen().find("Was möchtest du"), std::string::npos) << term.screen();
  EXPECT_EQ(term.screen().find("║"), std::string::npos) << term.screen();

  term.sendKeys({"Escape"});
  ASSERT_TRUE(shows("Enter startet: computerguess100")) << term.screen();
  term.sendKeys({"Escape"});
  // Back at the shell's prompt, on the last line written.
  ASSERT_TRUE(TmuxTerminal::waitUntil([&] {
    auto lines = term.lines();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return !lines.empty() && lines.back() == "wobbel$";
  })) << term.screen();
  type("echo rc=$?; stty -g > " + dir + "/stty.tmp && mv " + dir + "/stty.tmp " + dir +
       "/stty.after");
  EXPECT_TRUE(shows("rc=0")) << term.screen();
  EXPECT_TRUE(
      TmuxTerminal::waitUntil([&] { return std::filesystem::exists(dir + "/stty.after"); }));
  EXPECT_EQ(testing_support::readFile(dir + "/stty.before"),
            testing_support::readFile(dir + "/stty.after"));
}

}  // namespace
