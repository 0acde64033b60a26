#pragma once
// The window backend (SDL2): the screen model scaled into a resizable window, keys from
// SDL's text input and key events.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/backend.h"

struct SDL_Window;
union SDL_Event;

namespace pc {

struct ViewRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ViewRect&) const = default;
};

// Where a picture of picW x picH pixels (the 640 x 480 graphics page, the 640 x 400 text
// page) goes in an output of outW x outH pixels: the largest whole multiple that fits,
// centred (black borders around it); when even the picture itself does not fit, the
// largest rectangle of its shape that does.
ViewRect fitPicture(int outW, int outH, int picW, int picH);

// The DOS key for an SDL key event (keycode, modifiers), or nullopt when the key comes as
// text input or means nothing to the programs.
std::optional<Key> keyForSdl(std::int32_t keycode, std::uint16_t modifiers);
// The keys of an SDL text input (UTF-8): every character that code page 437 has.
void keysFromText(std::string_view utf8, std::vector<InputEvent>& out);

class SdlWindow : public VideoBackend {
 public:
  explicit SdlWindow(int scale);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool open(const std::string& title, std::string& error) override;
  void close() override;
  void present(const Screen& screen) override;
  void pump(int timeoutMs, std::vector<InputEvent>& out) override;
  bool keyHeld() override { return heldScancode_ != 0; }
  void reportMouse(bool on) override { mouse_ = on; }
  // The window is hidden while another program runs.
  void suspend() override;
  void resume() override;

  // Frames really drawn so far (unchanged and too early frames are skipped).
  int framesShown() const { return framesShown_; }
  bool fullScreen() const;
  // The picture in the window now, ARGB, row by row; false when it cannot be read.
  bool capture(std::vector<std::uint32_t>& pixels, int& width, int& height);
  SDL_Window* sdlWindow() const { return window_; }

 private:
  bool wantsFrame(const Screen& s, std::uint64_t now) const;
  void showFrame(const Screen& s, std::uint64_t now);
  bool sameAsShown(const Screen& s, bool cursorOn) const;
  // Draws the page (colour numbers, 640 pixels a row) into the window.
  void draw(const std::vector<std::uint8_t>& page);
  void handle(const SDL_Event& e, std::vector<InputEvent>& out);
  void quit(std::vector<InputEvent>& out);  // one Quit event, however often the window closes
  void toggleFullScreen();
  void mouseEvent(int x, int y, std::vector<InputEvent>& out);

  int scale_;
  SDL_Window* window_ = nullptr;
  bool videoInit_ = false;
  std::uint64_t frameMs_ = 16;

  const Screen* screen_ = nullptr;  // the screen last presented, for frames due while pumping
  std::uint64_t seenGeneration_ = ~std::uint64_t{0};
  std::uint64_t nextFrameAt_ = 0;
  bool dirty_ = true;  // the window needs redrawing (resized, exposed)
  bool mouse_ = false;
  int framesShown_ = 0;

  // What the window shows now, to skip frames that would look the same and to draw only
  // the rows that changed.
  ScreenMode shownMode_ = ScreenMode::Text;
  std::vector<std::uint8_t> shownPixels_;  // the page as drawn, cursor included
  ViewRect shownView_;
  TextPage shownText_;
  bool shownCursorOn_ = false;

  bool eventsMayWait_ = true;   // in SDL's queue or Xlib's, since it was last looked at
  std::uint64_t lookedAt_ = 0;  // when that was (SDL ticks)
  int heldScancode_ = 0;        // the key of the last key event while it is down
  bool quitSent_ = false;
};

}  // namespace pc
