/*
 * Tests the terminal backend on two levels: the mappings of colours and keys are called directly
 * as functions, and the termcheck program runs as a whole, in tmux or on a bare pseudo-terminal.
 * The tmux tests start the program, wait until a known text is on its screen, type, and wait for
 * its exit before they read the trace file. That order matters, because the program runs beside
 * the test and draws and reads in its own time. What it did is judged by the screen, the exit
 * code, the trace and the state of the terminal it leaves behind.
 */
#include "platform/video/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/tmux.h"

#define NCURSES_NOMACROS
#include <curses.h>

using namespace pc;
using testing_support::TmuxTerminal;

TEST(TerminalColours, DepthFromTheColourCount) {
  using terminal::Depth;
  // A count between two steps falls to the lower one: 88 colours are used as sixteen, and 2 are
  // too few to count as colour at all. Direct begins at 1 << 24 and still holds for 1 << 25.
  const std::pair<int, Depth> cases[] = {{0, Depth::None},         {2, Depth::None},
                                         {8, Depth::Eight},        {16, Depth::Sixteen},
                                         {88, Depth::Sixteen},     {256, Depth::Xterm256},
                                         {1 << 24, Depth::Direct}, {1 << 25, Depth::Direct}};
  for (const auto& [colours, depth] : cases)
    EXPECT_EQ(terminal::depthFor(colours), depth) << colours;
}

TEST(TerminalColours, EveryPcColourAtEveryDepth) {
  using terminal::Depth;
  // PC colours have blue in bit 0 and red in bit 2, terminal colours the other way round, so 1
  // becomes 4, 6 becomes 3 and 2 stays. Bit 3, the bright one, survives at sixteen colours (9 = 8
  // + 1 gives 8 + 4 = 12) and is lost at eight, where 9 gives 4 like 1. In the 256-colour column
  // the values start at 16, past the sixteen base colours: 6 is 16 + 36 * 3 + 6 * 1 = 130 in the
  // colour cube, while the greys 7 and 8 come from the grey ramp.
  struct Case {
    int pc, eight, sixteen, xterm256, direct;
  } cases[] = {
      {0, 0, 0, 16, 0x000000},    {1, 4, 4, 19, 0x0000AA},    {2, 2, 2, 34, 0x00AA00},
      {3, 6, 6, 37, 0x00AAAA},    {4, 1, 1, 124, 0xAA0000},   {5, 5, 5, 127, 0xAA00AA},
      {6, 3, 3, 130, 0xAA5500},   {7, 7, 7, 248, 0xAAAAAA},   {8, 0, 8, 240, 0x555555},
      {9, 4, 12, 63, 0x5555FF},   {10, 2, 10, 83, 0x55FF55},  {11, 6, 14, 87, 0x55FFFF},
      {12, 1, 9, 203, 0xFF5555},  {13, 5, 13, 207, 0xFF55FF}, {14, 3, 11, 227, 0xFFFF55},
      {15, 7, 15, 231, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal::colourFor(Depth::Eight, c.pc), c.eight) << c.pc;
    EXPECT_EQ(terminal::colourFor(Depth::Sixteen, c.pc), c.sixteen) << c.pc;
    EXPECT_EQ(terminal::colourFor(Depth::Xterm256, c.pc), c.xterm256) << c.pc;
    EXPECT_EQ(terminal::colourFor(Depth::Direct, c.pc), c.direct) << c.pc;
  }
}

TEST(TerminalKeys, CursesKeysBecomeDosKeys) {
  // The flag is needed because key codes and characters share their numbers: KEY_UP is 259, which
  // as a character would be a letter. An empty key means that the input is dropped, as for F13, a
  // resize or the euro sign, which code page 437 lacks. The function keys are not one run of scan
  // codes: F10 is 68, F11 is 133.
  struct Case {
    bool isKeyCode;
    std::uint32_t value;
    std::optional<Key> key;
  } cases[] = {
      {true, KEY_UP, extendedKey(scan::Up)},
      {true, KEY_DOWN, extendedKey(scan::Down)},
      {true, KEY_LEFT, extendedKey(scan::Left)},
      {true, KEY_RIGHT, extendedKey(scan::Right)},
      {true, KEY_HOME, extendedKey(scan::Home)},
      {true, KEY_END, extendedKey(scan::End)},
      {true, KEY_PPAGE, extendedKey(scan::PgUp)},
      {true, KEY_NPAGE, extendedKey(scan::PgDn)},
      {true, KEY_IC, extendedKey(scan::Insert)},
      {true, KEY_DC, extendedKey(scan::Delete)},
      {true, KEY_BTAB, extendedKey(scan::ShiftTab)},
      {true, static_cast<std::uint32_t>(KEY_F(1)), extendedKey(59)},
      {true, static_cast<std::uint32_t>(KEY_F(10)), extendedKey(68)},
      {true, static_cast<std::uint32_t>(KEY_F(11)), extendedKey(133)},
      {true, static_cast<std::uint32_t>(KEY_F(12)), extendedKey(134)},
      {true, static_cast<std::uint32_t>(KEY_F(13)), std::nullopt},
      {true, KEY_BACKSPACE, charKey(8)},
      {true, KEY_ENTER, charKey(13)},
      {true, KEY_RESIZE, std::nullopt},
      {true, KEY_MOUSE, std::nullopt},
      {false, '\r', charKey(13)},
      {false, '\n', charKey(13)},
      {false, 127, charKey(8)},
      {false, 27, charKey(27)},
      {false, 9, charKey(9)},
      {false, 3, charKey(3)},
      {false, 'a', charKey('a')},
      {false, U'ä', charKey(0x84)},
      {false, U'ß', charKey(0xE1)},
      {false, U'Ö', charKey(0x99)},
      {false, U'€', std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(terminal::keyForCurses(c.isKeyCode, c.value), c.key) << c.value;
}

TEST(TerminalKeys, AltWithLettersAndDigits) {
  // Letters give the same key in either case, and their codes follow the rows of the keyboard, not
  // the alphabet. The digits run from 120 for 1 to 128 for 9, with 0 after the 9 at 129.
  const std::pair<std::uint32_t, int> cases[] = {{'q', 16},  {'P', 25},  {'a', 30},
                                                 {'l', 38},  {'z', 44},  {'M', 50},
                                                 {'1', 120}, {'9', 128}, {'0', 129}};
  for (const auto& [ch, scanCode] : cases)
    EXPECT_EQ(terminal::altKey(ch), extendedKey(scanCode)) << ch;
  // Characters outside the plain letters and digits have no Alt key here, not even a letter such
  // as ä; the answer is empty, not a key without Alt.
  for (std::uint32_t ch : {U'-', U' ', U'ä', U'[', U'\x1b'})
    EXPECT_EQ(terminal::altKey(ch), std::nullopt) << ch;
}

namespace {

// Makes the escape character visible, so that a failure message shows the colour sequences as text
// and does not colour the log.
std::string printable(std::string s) {
  // The search may go on at the same place, since the replacement holds no escape character
  // itself.
  for (std::size_t at = s.find('\033'); at != std::string::npos; at = s.find('\033', at))
    s.replace(at, 1, "\\e");
  return s;
}

// Runs termcheck in tmux, with the trace and the other files of a test in one directory. A test
// may call start() several times; each call replaces the terminal, but the directory stays the
// same.
class TermcheckInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp() also keeps the test body from running, so the tests may rely on tmux and
    // on dir_.
    if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = testing_support::tempDir();
  }

  // Starts termcheck in a fresh terminal.
  void start(const std::string& term = "tmux-256color", int cols = 80, int rows = 25,
             std::map<std::string, std::string> env = {}) {
    // These four entries are set last and win over the same names in the caller's map. The UTF-8
    // locale is what lets the tests type and compare characters such as ä.
    env["TERM"] = term;
    env["LANG"] = "C.UTF-8";
    env["PC_AUDIO"] = "off";
    env["PC_TRACE"] = dir_ + "/trace.txt";
    // The new terminal is made before the assignment destroys the old one, so for a moment both
    // exist.
    term_ = std::make_unique<TmuxTerminal>();
    // A failed ASSERT here returns from start() only. The test itself is stopped by its own ASSERT
    // on shows(), which comes after each start().
    ASSERT_TRUE(term_->startProgram(
        testing_support::builtProgram("tests/platform/terminal/termcheck"), env, dir_, cols, rows));
  }

  bool shows(const std::string& text) {
    // Takes a fresh copy of the screen at each try, because the program draws at its own pace and
    // a single look could come too early.
    return TmuxTerminal::waitUntil([&] { return term_->screen().find(text) != std::string::npos; });
  }

  void expectRestored() {
    // Call this after waitForExit(): it compares the terminal settings from before and after the
    // run, which says nothing while the program is still going.
    EXPECT_EQ(testing_support::readFile(dir_ + "/stty.after"),
              testing_support::readFile(dir_ + "/stty.before"));
    EXPECT_EQ(term_->screen().find("Farbe"), std::string::npos) << "the program's screen is gone";
  }

  // The line of the screen, with its colour escapes, that shows text.
  std::string colouredLine(const std::string& text) {
    // Returns the first line that matches, so the text must be unique on the page: "Farbe 1" would
    // also be found in "Farbe 10". The text must not be broken up by an escape either. Without a
    // match the result is empty and the caller's search fails.
    std::istringstream in(term_->screen(true));
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) return line;
    return {};
  }

  // The keys the program read, by their trace names.
  std::vector<std::string> keysRead() {
    std::vector<std::string> keys;
    for (const auto& t : testing_support::readTrace(dir_ + "/trace.txt"))
      if (t[0] == "key" && t.size() == 2) keys.push_back(t[1]);
    return keys;
  }

  // The bytes the program has read so far, from the terminal or anywhere else.
  static long bytesRead(int pid) {
    // The rchar counter of Linux adds up what all read calls returned, files included, so only the
    // difference between two values tells something about typed keys.
    const std::string io = testing_support::readFile("/proc/" + std::to_string(pid) + "/io");
    const auto at = io.find("rchar: ");
    // Skips the 7 characters of "rchar: ". The -1 stands for a file without the counter, for
    // instance when the process is gone.
    return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
  }

  std::unique_ptr<TmuxTerminal> term_;
  std::string dir_;
};

}  // namespace

TEST_F(TermcheckInTerminal, KeysArriveAsDosKeys) {
  start();
  ASSERT_TRUE(shows("Taste:"));
  term_->sendKeys({"Up", "Down", "Left", "Right", "Home", "End",   "PPage",  "NPage", "IC",
                   "DC", "BTab", "F1",   "F2",    "F3",   "F4",    "F5",     "F6",    "F7",
                   "F8", "F9",   "F10",  "F11",   "F12",  "Enter", "BSpace", "Tab"});
  // The euro sign has no code in page 437 and must leave no entry in the trace: a, ä, ß and Z
  // arrive, four keys for five characters.
  term_->sendKeys({"aäß€Z"}, true);
  // Alt with a letter or digit; a sequence no terminal key sends is dropped, not read as Esc.
  term_->sendKeys({"M-a", "M-5"});
  term_->sendKeys({"\033[99~"}, true);
  term_->sendKeys({"Escape"});
  EXPECT_EQ(term_->waitForExit(), 0);
  // The Alt keys appear by their scan codes: 30 for A, and 124 for 5, which is 120 for 1 plus 4.
  // The unknown sequence leaves nothing between scan124 and Esc.
  EXPECT_EQ(keysRead(), (std::vector<std::string>{
                            "Up",   "Down",   "Left",   "Right",     "Home", "End", "PgUp",
                            "PgDn", "Insert", "Delete", "ShiftTab",  "F1",   "F2",  "F3",
                            "F4",   "F5",     "F6",     "F7",        "F8",   "F9",  "F10",
                            "F11",  "F12",    "Enter",  "Backspace", "Tab",  "a",   "ä",
                            "ß",    "Z",      "scan30", "scan124",   "Esc"}));
  expectRestored();
}

TEST_F(TermcheckInTerminal, MouseClicksArriveWithTheirCell) {
  start("tmux-256color", 90, 27);  // the page is centred: 5 columns and 1 row in
  ASSERT_TRUE(shows("Taste:"));
  // A press and a release as the terminal reports them: button, column and row + 32, from 1.
  const auto report = [](int button, int x, int y) {
    // The offset of 32 keeps small numbers out of the range of the control characters. Button 0 is
    // the left one pressed, 3 a release.
    return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(32 + x) +
           static_cast<char>(32 + y);
  };
  // Terminal column 16 less the margin of 5 is page column 11, and row 6 less 1 is row 5. Press
  // and release together count as one click.
  term_->sendKeys({report(0, 16, 6) + report(3, 16, 6)}, true);
  EXPECT_TRUE(shows("Klick: 11,5"));
  term_->sendKeys({report(0, 3, 2)}, true);  // outside the page: nothing
  term_->sendKeys({"Escape"});
  EXPECT_EQ(term_->waitForExit(), 0);
  const std::string trace = testing_support::readFile(dir_ + "/trace.txt");
  EXPECT_NE(trace.find("click\t11\t5\n"), std::string::npos);
  // The first report of this click is also the last "click" in the trace, so neither the release
  // nor the later click in the margin was recorded.
  EXPECT_EQ(trace.find("click\t11\t5\n"), trace.rfind("click"));
}

TEST_F(TermcheckInTerminal, CodePage437AsUnicodeUpToTheLastCell) {
  start();
  ASSERT_TRUE(shows("Taste:"));
  const auto lines = term_->lines();
  ASSERT_EQ(lines.size(), 25u);
  // The index counts from 0, so this is row 20 of the page. The two last glyphs are the codes 1
  // and 3, which must be drawn and not act as control characters.
  EXPECT_EQ(lines[19], "äöüß ÄÖÜ ░▒▓█ ─│┌┐ ☺♥");
  // Writing into the last cell makes many terminals scroll. Had the page moved up, both this line
  // and the one above would be elsewhere.
  EXPECT_EQ(lines[24], std::string(79, ' ') + "X");
  term_->sendKeys({"Escape"});
  EXPECT_EQ(term_->waitForExit(), 0);
}

TEST_F(TermcheckInTerminal, ColoursAtEachDepth) {
  struct Case {
    const char* term;
    // Set for entries that the system need not know; the test compiles them itself and points
    // TERMINFO at the result.
    bool ownTerminfo;
    const char* colourTerm;
    const char* yellow;     // what tmux holds for the text "Farbe 14", yellow on black
    const char* lightGrey;  // and for the background of "Farbe 0", black on light grey
  } cases[] = {
      {"screen", false, "", "\033[1m\033[33mFarbe 14", "\033[47m"},  // 8 colours: bright as bold
      {"tmux-256color", false, "", "\033[38;5;227mFarbe 14", "\033[48;5;248m"},
      {"wobbel-direct", true, "", "\033[38;2;255;255;85mFarbe 14",
       "\033[48;2;170;170;170m"},  // exact
      // A true-colour terminal by COLORTERM is opened as the -direct sibling of its entry.
      {"wobbel-256color", true, "truecolor", "\033[38;2;255;255;85mFarbe 14",
       "\033[48;2;170;170;170m"},
  };
  if (access("/usr/bin/tic", X_OK) != 0) GTEST_SKIP() << "tic is not installed";
  const std::string terminfo = dir_ + "/terminfo";
  // The -x option keeps capabilities that tic does not know by name, and -o writes below the
  // test's directory, so the terminfo of the system stays untouched.
  ASSERT_EQ(testing_support::runProcess("/usr/bin/tic", {"-x", "-o", terminfo, DIRECT_TERMINFO}, {})
                .exitCode,
            0);
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (c.ownTerminfo) env["TERMINFO"] = terminfo;
    // Set in each case, even when empty, so that the depth depends on the case and not on the
    // terminal the tests were started from.
    env["COLORTERM"] = c.colourTerm;
    start(c.term, 80, 25, env);
    ASSERT_TRUE(shows("Taste:")) << c.term;
    // "Farbe 0" is the line for the background, since termcheck writes black on colour 7 there. At
    // 256 colours that is 248, the value of the table above; at direct depth 0xAA gives 170 for
    // each part.
    const std::string yellow = colouredLine("Farbe 14"), grey = colouredLine("Farbe 0");
    EXPECT_NE(yellow.find(c.yellow), std::string::npos) << c.term << ": " << printable(yellow);
    EXPECT_NE(grey.find(c.lightGrey), std::string::npos) << c.term << ": " << printable(grey);
    term_->sendKeys({"Escape"});
    EXPECT_EQ(term_->waitForExit(), 0) << c.term;
  }
}

TEST_F(TermcheckInTerminal, EndingSignalsAndCrashesRestoreTheTerminal) {
  // The exit code is 128 plus the signal's number, as shells report it: Ctrl+C is SIGINT, 2, and
  // gives 130. SIGSEGV comes twice, once from a real overflow and once sent from outside.
  struct Case {
    int signal;  // 0: Ctrl+C typed
    int exitCode;
    const char* key;  // typed to make the program crash ("": the signal is sent)
  } cases[] = {{0, 130, ""},
               {SIGTERM, 143, ""},
               {SIGHUP, 129, ""},
               {SIGABRT, 128 + SIGABRT, "!"},
               {SIGSEGV, 128 + SIGSEGV, "~"},  // a stack overflow: no stack left for the handler
               {SIGSEGV, 128 + SIGSEGV, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + c.key);
    // The program's own handler, not the sanitizer's report, in a sanitizer build too.
    start("tmux-256color", 80, 25, {testing_support::asanOptions("handle_segv=0")});
    ASSERT_TRUE(shows("Farbe 15"));
    if (c.signal == 0) {
      term_->sendKeys({"C-c"});
    } else if (*c.key) {
      term_->sendKeys({c.key}, true);  // the program crashes
    } else {
      // The signal must go to termcheck itself. The check for a positive number matters, because
      // kill() with 0 or less would reach a whole group of processes.
      const int pid = term_->programPid();
      ASSERT_GT(pid, 0);
      ASSERT_EQ(kill(pid, c.signal), 0);
    }
    EXPECT_EQ(term_->waitForExit(), c.exitCode) << c.signal;
    expectRestored();
  }
}

// One side too small is enough: the page would be cut off.
TEST_F(TermcheckInTerminal, OneSideTooSmallGetsTheMessageToo) {
  // Each size fails on one side only, by a single column or row: 79 of 80, then 24 of 25.
  struct Case {
    int cols, rows;
  } cases[] = {{79, 40}, {120, 24}};
  for (const auto& c : cases) {
    start("tmux-256color", c.cols, c.rows);
    ASSERT_TRUE(shows("Das Terminal ist zu klein.")) << c.cols << "x" << c.rows;
    EXPECT_NE(term_->screen().find("jetzt: " + std::to_string(c.cols) + " x " +
                                   std::to_string(c.rows) + "."),
              std::string::npos);
    EXPECT_EQ(term_->screen().find("Farbe"), std::string::npos);
    // Exactly 80 x 25 is enough. For the second case this makes the terminal narrower and one row
    // higher.
    term_->resize(80, 25);
    ASSERT_TRUE(shows("Farbe 15"));
    term_->sendKeys({"Escape"});
    EXPECT_EQ(term_->waitForExit(), 0);
  }
}

TEST_F(TermcheckInTerminal, ASmallTerminalGetsAMessageUntilItGrowsAndDropsTheKeys) {
  start("tmux-256color", 60, 20);
  ASSERT_TRUE(shows("Das Terminal ist zu klein."));
  const std::string screen = term_->screen();
  EXPECT_NE(screen.find("Gebraucht: 80 x 25 Zeichen,"), std::string::npos);
  EXPECT_NE(screen.find("jetzt: 60 x 20."), std::string::npos);
  EXPECT_EQ(screen.find("Farbe"), std::string::npos);
  // Keys typed at the message: a letter, and Esc, which would end the program.
  const int pid = term_->programPid();
  // Taken before typing, as the base for the wait below.
  const long before = bytesRead(pid);
  ASSERT_GE(before, 0);
  term_->sendKeys({"x"}, true);
  term_->sendKeys({"Escape"});
  // Waits until the program has taken both bytes, x and Esc. If the terminal grew earlier, the Esc
  // could be read by the page and end the program.
  ASSERT_TRUE(TmuxTerminal::waitUntil([&] { return bytesRead(pid) >= before + 2; }));
  term_->resize(80, 25);
  EXPECT_TRUE(shows("Farbe 15"));
  EXPECT_EQ(term_->screen().find("zu klein"), std::string::npos);
  // No number after the label: the keys typed at the message were not kept for the page.
  EXPECT_EQ(term_->lines().front(), "Taste:");
  term_->sendKeys({"y"}, true);
  EXPECT_TRUE(shows("Taste: 121"));
  term_->sendKeys({"Escape"});
  EXPECT_EQ(term_->waitForExit(), 0);
  EXPECT_EQ(keysRead(), (std::vector<std::string>{"y", "Esc"}));
}

TEST_F(TermcheckInTerminal, CtrlSIsAKeyAndFreezesNothing) {
  start();
  ASSERT_TRUE(shows("Taste:"));
  term_->sendKeys({"C-s"});
  term_->sendKeys({"x"}, true);
  // 120 is the code of x. With flow control on, Ctrl+S would stop the output and this text would
  // not appear.
  EXPECT_TRUE(shows("Taste: 120")) << term_->screen();
  term_->sendKeys({"Escape"});
  EXPECT_EQ(term_->waitForExit(), 0);
  // Flow control is the terminal's again.
  expectRestored();
}

// A terminal that goes away without a SIGHUP: the program has it as its input and output but
// not as its controlling terminal, as under a session manager, and it ignores SIGHUP.
TEST(TerminalBackend, ATerminalThatGoesAwayEndsTheProgramWith129) {
  int master = -1, slave = -1;
  // The smallest size that shows the page; without a size the program would not get as far as
  // "Taste:".
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const std::string program = testing_support::builtProgram("tests/platform/terminal/termcheck");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // a session of its own, with no controlling terminal
    // An ignored signal stays ignored across execl(), so the program cannot be ended by the
    // hang-up signal and has to notice the loss itself.
    signal(SIGHUP, SIG_IGN);
    // Once the terminal is the standard input, output and error, the child drops its other
    // descriptors. A copy of master left open here would keep the terminal alive after the test
    // closes its own.
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    ::close(master);
    ::close(slave);
    setenv("TERM", "xterm", 1);
    setenv("PC_VIDEO", "terminal", 1);
    setenv("PC_AUDIO", "off", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl() failed. _exit() leaves at once, so the child does not go on as a
    // second test run.
    _exit(127);
  }
  ::close(slave);
  // The program is running once its page has come out.
  std::string shown;
  pollfd out{master, POLLIN, 0};
  // The page comes in pieces, so they are collected until the label is complete. Each wait is
  // limited to 10 seconds.
  while (shown.find("Taste:") == std::string::npos && poll(&out, 1, 10000) > 0) {
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    shown.append(buf, static_cast<std::size_t>(n));
  }
  ASSERT_NE(shown.find("Taste:"), std::string::npos) << shown;
  ::close(master);
  // A pidfd becomes readable when the process ends. This gives a wait with a time limit and leaves
  // the process to be collected by wait4(), which also delivers the CPU time.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(pidfd, 0);
  pollfd ended{pidfd, POLLIN, 0};
  const bool exited = poll(&ended, 1, 10000) == 1;
  ::close(pidfd);
  // Without this, wait4() would block for good on a program that is still running. The failure is
  // reported only after the process has been collected.
  if (!exited) kill(pid, SIGKILL);
  int status = 0;
  rusage used{};
  ASSERT_EQ(wait4(pid, &status, 0, &used), pid);
  ASSERT_TRUE(exited) << "the program went on without its terminal";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // 128 + 1, the code for SIGHUP, although the signal itself was ignored.
  EXPECT_EQ(WEXITSTATUS(status), 129);
  // It ended because its reads said the terminal was gone, not after spinning on them.
  EXPECT_LT(used.ru_utime.tv_sec + used.ru_stime.tv_sec, 2);
}

TEST(TerminalBackend, WithoutATerminalTheProgramEndsWithTheReason) {
  const auto r = testing_support::runProcess(
      testing_support::builtProgram("tests/platform/terminal/termcheck"), {},
      {{"PC_VIDEO", "terminal"}, {"TERM", "xterm"}});
  EXPECT_EQ(r.exitCode, 1);
  // rfind() with position 0 can match only at the start, so this asks whether the message begins
  // with the text.
  EXPECT_EQ(r.err.rfind("termcheck: Kein Terminal", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("Standardeingabe oder -ausgabe ist kein Terminal"), std::string::npos)
      << r.err;
}
