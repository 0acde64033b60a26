#include "platform/video/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"
#include "platform/runtime/message.h"

namespace pc {

namespace terminal {

Depth depthFor(int colours) {
  if (colours < 8) return Depth::None;
  if (colours < 16) return Depth::Eight;
  if (colours < 256) return Depth::Sixteen;
  if (colours < (1 << 24)) return Depth::Xterm256;
  return Depth::Direct;
}

namespace {
// PC colour order (blue before red) to ANSI order (red before blue).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int distance(Rgb a, int r, int g, int b) {
  const int dr = a.r - r, dg = a.g - g, db = a.b - b;
  return dr * dr + dg * dg + db * db;
}
}  // namespace

int nearestXterm256(Rgb c) {
  int best = 16, bestDistance = distance(c, 0, 0, 0);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        const int d = distance(c, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
        if (d < bestDistance) {
          bestDistance = d;
          best = 16 + 36 * r + 6 * g + b;
        }
      }
  for (int i = 0; i < 24; ++i) {
    const int v = 8 + 10 * i;
    const int d = distance(c, v, v, v);
    if (d < bestDistance) {
      bestDistance = d;
      best = 232 + i;
    }
  }
  return best;
}

int colourFor(Depth depth, int pc) {
  pc &= 15;
  switch (depth) {
    case Depth::None:
      return 0;
    case Depth::Eight:
      return kPcToAnsi[pc & 7];
    case Depth::Sixteen:
      return kPcToAnsi[pc & 7] + (pc & 8);
    case Depth::Xterm256:
      return nearestXterm256(kPalette[pc]);
    case Depth::Direct:
      break;
  }
  const Rgb c = kPalette[pc];
  return (c.r << 16) | (c.g << 8) | c.b;
}

std::optional<Key> keyForCurses(bool isKeyCode, std::uint32_t value) {
  if (isKeyCode) {
    if (value >= static_cast<std::uint32_t>(KEY_F(1)) &&
        value <= static_cast<std::uint32_t>(KEY_F(10)))
      return extendedKey(scan::F1 + static_cast<int>(value) - KEY_F(1));
    switch (static_cast<int>(value)) {
      case KEY_F(11):
        return extendedKey(scan::F11);
      case KEY_F(12):
        return extendedKey(scan::F12);
      case KEY_UP:
        return extendedKey(scan::Up);
      case KEY_DOWN:
        return extendedKey(scan::Down);
      case KEY_LEFT:
        return extendedKey(scan::Left);
      case KEY_RIGHT:
        return extendedKey(scan::Right);
      case KEY_HOME:
      case KEY_A1:
      case KEY_FIND:
        return extendedKey(scan::Home);
      case KEY_END:
      case KEY_C1:
      case KEY_SELECT:
        return extendedKey(scan::End);
      case KEY_PPAGE:
      case KEY_A3:
        return extendedKey(scan::PgUp);
      case KEY_NPAGE:
      case KEY_C3:
        return extendedKey(scan::PgDn);
      case KEY_IC:
        return extendedKey(scan::Insert);
      case KEY_DC:
        return extendedKey(scan::Delete);
      case KEY_BTAB:
        return extendedKey(scan::ShiftTab);
      case KEY_BACKSPACE:
        return charKey(key::Backspace);
      case KEY_ENTER:
        return charKey(key::Enter);
      default:
        return std::nullopt;
    }
  }
  if (value == '\r' || value == '\n') return charKey(key::Enter);
  if (value == 127 || value == 8) return charKey(key::Backspace);
  if (value < 0x80) return charKey(static_cast<int>(value));
  const int c = unicodeToCp437(static_cast<char32_t>(value));
  if (c < 0) return std::nullopt;
  return charKey(c);
}

std::optional<Key> altKey(std::uint32_t ch) {
  // The scan codes of the letter keys, row by row of the keyboard, and of the digit row.
  static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kFirstScan[] = {16, 30, 44};
  if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
  for (std::size_t r = 0; r < 3 && ch >= 'A' && ch <= 'Z'; ++r) {
    const auto at = kRows[r].find(static_cast<char>(ch));
    if (at != std::string_view::npos) return extendedKey(kFirstScan[r] + static_cast<int>(at));
  }
  if (ch >= '1' && ch <= '9') return extendedKey(120 + static_cast<int>(ch - '1'));
  if (ch == '0') return extendedKey(129);
  return std::nullopt;
}

std::vector<std::string> tooSmallMessage(int cols, int rows) {
  return {"Das Terminal ist zu klein.", "Gebraucht: 80 x 25 Zeichen,",
          "jetzt: " + std::to_string(cols) + " x " + std::to_string(rows) + ".",
          "Bitte das Fenster vergrößern."};
}

}  // namespace terminal

namespace {

// Signal state: the handler only records the signal; the next pump ends the program.
volatile std::sig_atomic_t gSignal = 0;
termios gSavedTermios{};
bool gHaveTermios = false;
constexpr std::array<int, 3> kEndSignals = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gOldActions[kEndSignals.size()];
// A crash cannot wait for the program to end cleanly: the handler restores the terminal
// itself and hands the signal on (to the default action, or a sanitizer's report).
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gOldCrashActions[kCrashSignals.size()];
TerminalBackend* gOpenBackend = nullptr;
// A stack of its own for the crash handler: a stack overflow leaves none to run it on.
alignas(16) char gCrashStack[64 * 1024];
stack_t gOldCrashStack{};

// The terminal's own sequences that leave the full-screen mode, prepared while it opens.
char gRestore[256];
std::size_t gRestoreSize = 0;

void prepareRestore() {
  gRestoreSize = 0;
  const auto append = [](const char* s) {
    for (; *s && gRestoreSize < sizeof gRestore; ++s) gRestore[gRestoreSize++] = *s;
  };
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* s = tigetstr(cap);
    if (s && s != reinterpret_cast<char*>(-1)) append(s);
  }
  append("\033[?1000l\r\n");  // mouse reports off
}

// What can be restored from inside a signal handler.
void emergencyRestore() {
  if (gHaveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
  ssize_t ignored = write(STDOUT_FILENO, gRestore, gRestoreSize);
  (void)ignored;
}

extern "C" void onCrashSignal(int sig) {
  emergencyRestore();
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &gOldCrashActions[i], nullptr);
  raise(sig);
}

// Ctrl+Z, like the ending signals, is only recorded here: the next present or pump gives the
// terminal back, stops the program and, once it is continued, draws the page anew.
volatile std::sig_atomic_t gStopRequested = 0;
struct sigaction gOldStopAction;
bool gHandleStop = false;  // false when the program was started with Ctrl+Z ignored
extern "C" void onStopSignal(int) { gStopRequested = 1; }

// While another program has the terminal, Ctrl+Z stops this one as it stops any program:
// nothing restored, nothing redrawn.
void handleStop(bool on) {
  if (!gHandleStop) return;
  struct sigaction action {};
  action.sa_handler = on ? onStopSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting read returns at once
  sigaction(SIGTSTP, &action, nullptr);
}

// A second signal while the first still waits for the program ends it at once.
extern "C" void onEndSignal(int sig) {
  if (gSignal != 0) {
    emergencyRestore();
    _exit(128 + sig);
  }
  gSignal = sig;
}

void installSignals() {
  gSignal = 0;
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting read returns at once
  for (std::size_t i = 0; i < kEndSignals.size(); ++i)
    sigaction(kEndSignals[i], &action, &gOldActions[i]);
  stack_t own{};
  own.ss_sp = gCrashStack;
  own.ss_size = sizeof gCrashStack;
  sigaltstack(&own, &gOldCrashStack);
  struct sigaction crash {};
  crash.sa_handler = onCrashSignal;
  sigemptyset(&crash.sa_mask);
  // The handed-on signal is delivered inside the handler.
  crash.sa_flags = SA_NODEFER | SA_ONSTACK;
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &crash, &gOldCrashActions[i]);
  gStopRequested = 0;
  sigaction(SIGTSTP, nullptr, &gOldStopAction);
  gHandleStop = gOldStopAction.sa_handler == SIG_DFL;
  handleStop(true);
}

void restoreSignals() {
  for (std::size_t i = 0; i < kEndSignals.size(); ++i)
    sigaction(kEndSignals[i], &gOldActions[i], nullptr);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &gOldCrashActions[i], nullptr);
  sigaltstack(&gOldCrashStack, nullptr);
  if (gHandleStop) sigaction(SIGTSTP, &gOldStopAction, nullptr);
  gHandleStop = false;
}

// The terminal's UTF-8 character set, whatever the locale says; the old setting comes back on
// close.
std::string useUtf8Locale() {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  std::string previous = old ? old : "C";
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  return previous;
}

std::string gPreviousLocale;

// Whether the terminal has gone (its window closed, the connection lost) even though no SIGHUP
// came: a hang-up or an error on the input, or input that is readable but holds nothing,
// which is its end. Without this check every read would return at once, for ever.
bool terminalGone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  int waiting = 0;
  return (p.revents & POLLIN) && ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

SCREEN* openScreen(const std::string& term) {
  // A true-colour terminal that calls itself "...-256color" is opened as its "-direct"
  // sibling when the terminal database has one, for the exact colours.
  const char* colourTerm = std::getenv("COLORTERM");
  const std::string suffix = "-256color";
  if (colourTerm &&
      (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0) &&
      term.size() > suffix.size() &&
      term.compare(term.size() - suffix.size(), suffix.size(), suffix) == 0) {
    const std::string direct = term.substr(0, term.size() - suffix.size()) + "-direct";
    if (SCREEN* s = newterm(direct.c_str(), stdout, stdin)) return s;
  }
  return newterm(term.c_str(), stdout, stdin);
}

}  // namespace

TerminalBackend::~TerminalBackend() { close(); }

bool TerminalBackend::open(const std::string&, std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = withDetail("Kein Terminal: mit PC_VIDEO=window erscheint das Programm in einem Fenster",
                       "Standardeingabe oder -ausgabe ist kein Terminal");
    return false;
  }
  const char* termEnv = std::getenv("TERM");
  if (!termEnv || !*termEnv) {
    error = withDetail("Unbekannter Terminaltyp", "TERM ist nicht gesetzt");
    return false;
  }
  gHaveTermios = tcgetattr(STDIN_FILENO, &gSavedTermios) == 0;
  gPreviousLocale = useUtf8Locale();
  installSignals();
  SCREEN* s = openScreen(termEnv);
  if (!s) {
    restoreSignals();
    std::setlocale(LC_CTYPE, gPreviousLocale.c_str());
    error = withDetail(std::string("Unbekannter Terminaltyp „") + termEnv + "“",
                       "die Terminal-Datenbank terminfo kennt ihn nicht");
    return false;
  }
  screen_ = s;
  prepareRestore();
  open_ = true;
  gOpenBackend = this;
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    std::atexit([] {
      if (gOpenBackend) gOpenBackend->close();
    });
  }

  set_escdelay(25);  // Esc alone counts at once, not after a second
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // Ctrl+S and Ctrl+Q are keys here, not flow control that would freeze the screen; closing
  // brings back the terminal's own mode.
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) == 0) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    def_prog_mode();
  }
  if (has_colors() && start_color() == OK) depth_ = terminal::depthFor(COLORS);
  pairs_.fill(-1);
  getmaxyx(stdscr, lines_, cols_);
  erase();
  shownValid_ = false;
  if (mouse_) reportMouse(true);
  return true;
}

void TerminalBackend::reportMouse(bool on) {
  mouse_ = on;
  if (!open_) return;
  mouseinterval(0);  // a press is reported at once, not held back to detect a click
  mousemask(on ? BUTTON1_PRESSED : 0, nullptr);
}

void TerminalBackend::suspend() {
  if (!open_) return;
  handleStop(false);
  curs_set(1);
  if (mouse_) mousemask(0, nullptr);
  endwin();
  std::fflush(stdout);
}

void TerminalBackend::resume() {
  if (!open_) return;
  handleStop(true);
  reset_prog_mode();
  flushinp();  // keys meant for the other program stay with it
  if (mouse_) reportMouse(true);
  clearok(curscr, TRUE);
  erase();
  refresh();
  shownValid_ = false;
  messageShown_ = false;
  shownCursor_ = -1;
}

void TerminalBackend::stopWhenAsked() {
  if (!gStopRequested) return;
  gStopRequested = 0;
  suspend();
  raise(SIGTSTP);  // the program stops here until it is continued
  resume();
}

void TerminalBackend::mouseEvent(std::vector<InputEvent>& out) {
  MEVENT ev{};
  if (getmouse(&ev) != OK || !(ev.bstate & BUTTON1_PRESSED) || messageShown_) return;
  const int col = ev.x - pageLeft() + 1, row = ev.y - pageTop() + 1;
  if (col < 1 || row < 1 || col > TextPage::kCols || row > TextPage::kRows) return;
  InputEvent e;
  e.kind = InputEvent::Kind::MouseDown;
  e.col = col;
  e.row = row;
  out.push_back(e);
}

void TerminalBackend::close() {
  if (!open_) return;
  open_ = false;
  if (gOpenBackend == this) gOpenBackend = nullptr;
  curs_set(1);
  if (mouse_) mousemask(0, nullptr);
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  std::fflush(stdout);
  restoreSignals();
  std::setlocale(LC_CTYPE, gPreviousLocale.c_str());
}

void TerminalBackend::cellColours(std::uint8_t attr, int& pair, unsigned& attrs) {
  const int fg = attr & 15, bg = attr >> 4;
  attrs = A_NORMAL;
  if (depth_ == terminal::Depth::None) {
    const auto light = [](int c) {
      const Rgb v = kPalette[c];
      return v.r * 3 + v.g * 6 + v.b;
    };
    pair = 0;
    if (light(bg) > light(fg)) attrs = A_REVERSE;
    return;
  }
  if (depth_ == terminal::Depth::Eight && fg >= 8) attrs = A_BOLD;
  int& cached = pairs_[attr];
  if (cached < 0) {
    cached = alloc_pair(terminal::colourFor(depth_, fg), terminal::colourFor(depth_, bg));
    if (cached < 0) cached = 0;
  }
  pair = cached;
}

void TerminalBackend::showMessage(const std::vector<std::string>& lines) {
  erase();
  const int top = std::max(0, (lines_ - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < lines_; ++i) {
    // Centred by characters; every character here is one column wide.
    const std::u32string chars = [&] {
      std::u32string out;
      std::string_view s = lines[i];
      for (std::size_t k = 0; k < s.size();) out += detail::decodeUtf8(s, k);
      return out;
    }();
    const int width = static_cast<int>(chars.size());
    const int left = std::max(0, (cols_ - width) / 2);
    for (int k = 0; k < width && left + k < cols_; ++k) {
      const wchar_t wc[2] = {static_cast<wchar_t>(chars[static_cast<std::size_t>(k)]), 0};
      mvaddnwstr(top + static_cast<int>(i), left + k, wc, 1);
    }
  }
  curs_set(0);
  shownCursor_ = 0;
  refresh();
  messageShown_ = true;
  shownValid_ = false;
}

void TerminalBackend::drawPage(const TextPage& page) {
  const int top = pageTop(), left = pageLeft();
  for (int row = 1; row <= TextPage::kRows; ++row)
    for (int col = 1; col <= TextPage::kCols; ++col) {
      const TextCell& cell = page.at(col, row);
      if (shownValid_ && shown_.at(col, row) == cell) continue;
      char32_t u = cp437ToUnicode(cell.ch);
      if (u == 0) u = U' ';
      const wchar_t wc[2] = {static_cast<wchar_t>(u), 0};
      int pair = 0;
      unsigned attrs = 0;
      cellColours(cell.attr, pair, attrs);
      cchar_t cc;
      setcchar(&cc, wc, attrs, 0, &pair);
      mvadd_wch(top + row - 1, left + col - 1, &cc);
      shown_.at(col, row) = cell;
    }
  const int visible = page.cursorVisible ? 1 : 0;
  if (visible != shownCursor_) {
    curs_set(visible);
    shownCursor_ = visible;
  }
  move(top + page.cursorRow - 1, left + page.cursorCol - 1);
  refresh();
  shownValid_ = true;
}

void TerminalBackend::present(const Screen& screen) {
  if (!open_) return;
  stopWhenAsked();
  int lines = 0, cols = 0;
  getmaxyx(stdscr, lines, cols);
  if (lines != lines_ || cols != cols_) {
    lines_ = lines;
    cols_ = cols;
    erase();
    shownValid_ = false;
    messageShown_ = false;
  }
  if (lines_ < TextPage::kRows || cols_ < TextPage::kCols) {
    if (!messageShown_) showMessage(terminal::tooSmallMessage(cols_, lines_));
    return;
  }
  if (screen.mode == ScreenMode::Graphics) {
    if (!messageShown_)
      showMessage({"Dieses Programm zeigt Grafik,",
                   "die ein Terminal nicht kann:", "bitte mit PC_VIDEO=window starten."});
    return;
  }
  if (messageShown_) {
    erase();
    messageShown_ = false;
  }
  if (shownValid_ && screen.generation == shownGeneration_) return;
  shownGeneration_ = screen.generation;
  drawPage(screen.text);
}

void TerminalBackend::pump(int timeoutMs, std::vector<InputEvent>& out) {
  if (!open_) return;
  stopWhenAsked();
  timeout(std::max(0, timeoutMs));
  for (;;) {
    if (gSignal != 0) exitProgram(128 + gSignal);
    wint_t value = 0;
    const int status = get_wch(&value);
    if (status == ERR) {
      if (gSignal != 0) exitProgram(128 + gSignal);
      if (terminalGone()) exitProgram(128 + SIGHUP);
      return;
    }
    timeout(0);
    if (status == OK && value == static_cast<wint_t>(key::Esc))
      escapeFollowers(out);
    else
      handleInput(status == KEY_CODE_YES, static_cast<std::uint32_t>(value), out);
  }
}

void TerminalBackend::handleInput(bool isKeyCode, std::uint32_t value,
                                  std::vector<InputEvent>& out) {
  if (isKeyCode && value == static_cast<std::uint32_t>(KEY_RESIZE)) {
    shownValid_ = false;
  } else if (isKeyCode && value == static_cast<std::uint32_t>(KEY_MOUSE)) {
    mouseEvent(out);
  } else if (auto k = terminal::keyForCurses(isKeyCode, value)) {
    addKey(*k, out);
  }
}

// A key typed while the too-small message hides the page is dropped: the program must not
// act on keys whose effect nobody can see.
void TerminalBackend::addKey(Key k, std::vector<InputEvent>& out) {
  int lines = 0, cols = 0;
  getmaxyx(stdscr, lines, cols);
  if (lines < TextPage::kRows || cols < TextPage::kCols) return;
  out.push_back({InputEvent::Kind::KeyDown, k});
}

// An Esc with more input straight behind it (timeout 0: only what is there already) is Alt
// with a letter or digit, or a key sequence the terminal database does not know, which is
// dropped rather than read as Esc and some characters. Alone it is the Esc key.
void TerminalBackend::escapeFollowers(std::vector<InputEvent>& out) {
  const Key esc = charKey(key::Esc);
  for (;;) {
    wint_t next = 0;
    const int status = get_wch(&next);
    if (status == ERR) {
      addKey(esc, out);
      return;
    }
    if (status == KEY_CODE_YES) {  // Alt with a function key counts as that key
      handleInput(true, static_cast<std::uint32_t>(next), out);
      return;
    }
    if (next == static_cast<wint_t>(key::Esc)) {
      addKey(esc, out);
      continue;
    }
    if (next == '[' || next == 'O') {
      wint_t more = 0;
      if (get_wch(&more) != OK) {
        if (next == 'O') addKey(*terminal::altKey('O'), out);
        return;
      }
      // CSI: parameter bytes up to a final byte; SS3: one byte.
      while (next == '[' && !(more >= 0x40 && more <= 0x7E) && get_wch(&more) == OK) {
      }
      return;
    }
    if (auto alt = terminal::altKey(static_cast<std::uint32_t>(next))) {
      addKey(*alt, out);
    } else {
      addKey(esc, out);
      handleInput(false, static_cast<std::uint32_t>(next), out);
    }
    return;
  }
}

}  // namespace pc
