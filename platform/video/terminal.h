#pragma once
// The terminal backend (ncursesw): the 80 x 25 text page drawn in the terminal the program
// runs in, keys read from it as DOS keys. Signals that end the program (Ctrl+C, SIGTERM,
// SIGHUP) end it cleanly, so that the terminal is always restored; Ctrl+Z gives the terminal
// back while the program is stopped and draws the page anew when it continues.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/video/backend.h"

namespace pc {

namespace terminal {

// How many colours the terminal shows, and so how the 16 PC colours are mapped.
enum class Depth {
  None,      // no colours: reverse video where the background is the lighter colour
  Eight,     // the nearest of 8; a bright foreground as bold
  Sixteen,   // the matching ANSI colour of 16
  Xterm256,  // the nearest of the fixed 6 x 6 x 6 cube and grey ramp (16..255)
  Direct,    // true colour: the exact RGB value
};

Depth depthFor(int colours);
// The terminal colour number that shows PC colour pc (0..15) at depth.
int colourFor(Depth depth, int pc);
// The nearest colour of the xterm 256-colour palette's fixed part (16..255).
int nearestXterm256(Rgb c);

// The DOS key for what get_wch returned: isKeyCode when it was KEY_CODE_YES. nullopt for
// keys without a DOS meaning (and for resize and mouse reports).
std::optional<Key> keyForCurses(bool isKeyCode, std::uint32_t value);

// The DOS key for Alt and a character: the extended keys of the letters and digits.
std::optional<Key> altKey(std::uint32_t ch);

// The lines shown instead of the page while the terminal is smaller than 80 x 25 (UTF-8).
std::vector<std::string> tooSmallMessage(int cols, int rows);

}  // namespace terminal

class TerminalBackend : public VideoBackend {
 public:
  TerminalBackend() = default;
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  bool open(const std::string& title, std::string& error) override;
  void close() override;
  void present(const Screen& screen) override;
  // Ends the program (exit code 128 + signal) when a terminating signal has come.
  void pump(int timeoutMs, std::vector<InputEvent>& out) override;
  // A terminal reports no key releases.
  bool keyHeld() override { return false; }
  void reportMouse(bool on) override;
  void suspend() override;
  void resume() override;

 private:
  void showMessage(const std::vector<std::string>& lines);
  void drawPage(const TextPage& page);
  void cellColours(std::uint8_t attr, int& pair, unsigned& attrs);
  // The page's top left corner in the terminal (0-based).
  int pageTop() const { return (lines_ - TextPage::kRows) / 2; }
  int pageLeft() const { return (cols_ - TextPage::kCols) / 2; }
  void mouseEvent(std::vector<InputEvent>& out);
  void handleInput(bool isKeyCode, std::uint32_t value, std::vector<InputEvent>& out);
  void addKey(Key k, std::vector<InputEvent>& out);
  // After Ctrl+Z: the terminal given back, the program stopped; once continued, the terminal
  // taken again and the page drawn anew.
  void stopWhenAsked();
  void escapeFollowers(std::vector<InputEvent>& out);

  void* screen_ = nullptr;  // the ncurses SCREEN
  bool open_ = false;
  bool mouse_ = false;
  terminal::Depth depth_ = terminal::Depth::None;
  std::array<int, 256> pairs_{};  // colour pair of each text attribute, 0 until allocated

  // What the terminal shows now.
  TextPage shown_;
  bool shownValid_ = false;  // false: redraw every cell
  bool messageShown_ = false;
  int shownCursor_ = -1;  // the cursor visibility last set
  std::uint64_t shownGeneration_ = ~std::uint64_t{0};
  int lines_ = 0, cols_ = 0;
};

}  // namespace pc
