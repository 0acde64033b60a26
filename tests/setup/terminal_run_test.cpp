// setup run once in a real terminal (tmux), driven and read as a user would.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/support/run_process.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TmuxTerminal;

namespace {

TEST(SetupInTerminal, InstallsAndPrintsWhereTheProgramsAre) {
  if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
  const std::string root = fs::canonical(testing_support::tempDir()).string();
  const std::string disk = root + "/disk", c = root + "/c";
  fs::create_directories(disk);
  fs::create_directories(c);
  fs::copy_file(testing_support::builtProgram("setup/setup"), disk + "/setup");
  fs::permissions(disk + "/setup", fs::perms::owner_all);
  testing_support::writeFile(disk + "/MATHE.EXE", "program");
  testing_support::writeFile(
      disk + "/SETUP.INF",
      "[SETUP]\r\n"
      "TITLE = \"Dr. Wobbel Mathe\"\r\n"
      "CAPTION = \"Installation\"\r\n"
      "Welcome = \"Willkommen! Es werden die Lernprogramme installiert.\"\r\n"
      "DIR = \"Bitte geben Sie das Zielverzeichnis an:\"\r\n"
      "DEFDIR = C:\\WOBBEL\r\n"
      "NEEDSPACE = 1\r\n"
      "EXIT = \"Die Installation ist beendet.\"\r\n"
      "[FILES]\r\n"
      "1:MATHE.EXE, Mathe,\r\n");
  TmuxTerminal term;
  ASSERT_TRUE(term.startProgram(
      disk + "/setup",
      {{"TERM", "screen-256color"}, {"LANG", "C.UTF-8"}, {"PC_DRIVES", "A=" + disk + ";C=" + c}},
      root));
  auto shows = [&](const std::string& text) {
    return TmuxTerminal::waitUntil([&] { return term.screen().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows("Willkommen! Es werden die")) << term.screen();
  EXPECT_TRUE(shows("Dr. Wobbel Mathe"));
  EXPECT_TRUE(shows("░░░░"));
  // A click on OK, as the terminal reports a left-button press and its release: button,
  // column and row + 32, counted from 1. The welcome dialog is 52 x 9, centred; OK starts
  // 10 columns and 6 rows into it.
  const auto report = [](int button, int x, int y) {
    return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(32 + x) +
           static_cast<char>(32 + y);
  };
  const int okCol = (80 - 52) / 2 + 10 + 3, okRow = 1 + (23 - 9) / 2 + 6 + 1;
  term.sendKeys({report(0, okCol, okRow) + report(3, okCol, okRow)}, true);
  ASSERT_TRUE(shows("Bitte geben Sie das Zielverzeichnis an:")) << term.screen();
  EXPECT_TRUE(shows("C:\\WOBBEL"));
  term.sendKeys({"End", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  term.sendKeys({"SPIELE"}, true);
  ASSERT_TRUE(shows("C:\\SPIELE")) << term.screen();
  term.sendKeys({"Enter"});
  ASSERT_TRUE(shows("Die Installation ist beendet.")) << term.screen();
  term.sendKeys({"Enter"});
  EXPECT_EQ(term.waitForExit(), 0);
  EXPECT_EQ(readFile(c + "/SPIELE/MATHE.EXE"), "program");
  // The terminal is restored, and the path of the programs stays on it.
  EXPECT_EQ(readFile(root + "/stty.after"), readFile(root + "/stty.before"));
  EXPECT_TRUE(shows(c + "/SPIELE")) << term.screen();
  EXPECT_EQ(term.screen().find("Installation"), std::string::npos) << term.screen();
}

// A crash of setup, here a SIGSEGV the test sends, gives the terminal back as it was.
TEST(SetupInTerminal, ACrashLeavesTheTerminalAsItWas) {
  if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
  const std::string root = fs::canonical(testing_support::tempDir()).string();
  const std::string disk = root + "/disk";
  fs::create_directories(disk);
  fs::copy_file(testing_support::builtProgram("setup/setup"), disk + "/setup");
  fs::permissions(disk + "/setup", fs::perms::owner_all);
  testing_support::writeFile(disk + "/SETUP.INF",
                             "[SETUP]\r\nWelcome = \"Willkommen zum Absturz.\"\r\n");
  TmuxTerminal term;
  ASSERT_TRUE(term.startProgram(
      disk + "/setup",
      {{"TERM", "screen-256color"},
       {"LANG", "C.UTF-8"},
       {"PC_DRIVES", "A=" + disk},
       testing_support::asanOptions("handle_segv=0")},  // setup's own handler in every build
      root));
  ASSERT_TRUE(TmuxTerminal::waitUntil([&] {
    return term.screen().find("Willkommen zum Absturz.") != std::string::npos;
  })) << term.screen();
  const int pid = term.programPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSEGV), 0);
  EXPECT_EQ(term.waitForExit(), 128 + SIGSEGV);
  EXPECT_EQ(readFile(root + "/stty.after"), readFile(root + "/stty.before"));
  EXPECT_EQ(term.screen().find("Willkommen"), std::string::npos) << term.screen();
}

}  // namespace
