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

enum class Fit {
  Fill,   // the largest size of the picture's shape, by any factor
  Whole,  // the largest whole multiple of the picture
};

// Where a picture of picW x picH pixels (the 640 x 480 graphics page, the 640 x 400 text
// page) goes in an output of outW x outH pixels, centred (black bars on the sides the shape
// leaves over): the largest rectangle of its shape (Fill), or the largest whole multiple
// (Whole); when even the picture itself does not fit, the largest rectangle of its shape.
ViewRect fitPicture(int outW, int outH, int picW, int picH, Fit fit);

// The scaling of one axis, "sharp bilinear": the largest whole factor by repeating pixels,
// the rest, less than twice, by linear filtering. For each output pixel the two source
// pixels it lies between and the second one's share in 256ths (0: the first alone).
struct Tap {
  int first = 0, second = 0, share = 0;
  bool operator==(const Tap&) const = default;
};
std::vector<Tap> sharpTaps(int in, int out);

// The size of a new window for the graphics page on a work area of areaW x areaH: as large as
// it allows at 4:3, at most three times the page; a whole multiple with Fit::Whole. asked > 0
// (PC_SCALE=N) asks for N times the page; tooLarge says when the area cannot hold it.
struct WindowSize {
  int w = 0, h = 0;
  bool tooLarge = false;
  bool operator==(const WindowSize&) const = default;
};
WindowSize newWindowSize(int areaW, int areaH, int asked, Fit fit);

// The display's frame in whole milliseconds, never shorter than the display's own frame (a
// rate of 0 is unknown: 60 Hz).
std::uint64_t frameIntervalMs(int refreshRate);

// The DOS key for an SDL key event (keycode, modifiers), or nullopt when the key comes as
// text input or means nothing to the programs.
std::optional<Key> keyForSdl(std::int32_t keycode, std::uint16_t modifiers);
// The keys of an SDL text input (UTF-8): every character that code page 437 has.
void keysFromText(std::string_view utf8, std::vector<InputEvent>& out);

class SdlWindow : public VideoBackend {
 public:
  // scale: PC_SCALE=N, 0 when unset; fit: Fit::Whole for PC_SCALE=whole; fullScreen: opens
  // filling the screen (PC_FULLSCREEN=on).
  explicit SdlWindow(int scale, Fit fit = Fit::Fill, bool fullScreen = false);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool open(const std::string& title, std::string& error) override;
  void setTitle(const std::string& utf8) override;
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
  bool fullScreen() const override;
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
  void placeWindow(const std::string& program);

  int scale_;
  Fit fit_;
  bool startFullScreen_;
  std::string title_;  // shown in the window's title bar; empty: the program's name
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
  // The taps of the view drawn last, for the page height drawn last.
  std::vector<Tap> columnTaps_, rowTaps_;
  ViewRect tapsView_;
  int tapsPageH_ = 0;
  bool wasFullScreen_ = false;  // when hidden for another program

  bool eventsMayWait_ = true;   // in SDL's queue or Xlib's, since it was last looked at
  std::uint64_t lookedAt_ = 0;  // when that was (SDL ticks)
  int heldScancode_ = 0;        // the key of the last key event while it is down
  bool quitSent_ = false;
};

}  // namespace pc
