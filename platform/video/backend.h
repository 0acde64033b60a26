#pragma once
// The narrow interface between the platform services and a video backend
// (window, terminal or headless).
#include <string>
#include <vector>

#include "platform/keyboard/keys.h"
#include "platform/video/screen.h"

namespace pc {

struct InputEvent {
  enum class Kind { KeyDown, Quit, MouseDown } kind = Kind::KeyDown;
  Key key;
  int col = 0, row = 0;  // MouseDown: the text cell of a left-button press, counted from 1
};

class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  // Opens the window or terminal; on failure returns false with a one-line reason.
  virtual bool open(const std::string& title, std::string& error) = 0;
  // The window's title (UTF-8), before or after it opens; a terminal keeps its own.
  virtual void setTitle(const std::string&) {}
  // True while the window fills the screen.
  virtual bool fullScreen() const { return false; }
  // Restores the terminal or closes the window. Called once, also after a failed open.
  virtual void close() = 0;
  // Shows the screen. Called whenever the program waits; the backend shows it at most
  // once per display frame and skips unchanged frames.
  virtual void present(const Screen& screen) = 0;
  // Collects input, waiting up to timeoutMs for the first event (0: only what is there).
  virtual void pump(int timeoutMs, std::vector<InputEvent>& out) = 0;
  // True while the key behind the last key event is still held down.
  virtual bool keyHeld() = 0;
  // From now on report left-button presses as MouseDown events (on) or not (off, the start).
  virtual void reportMouse(bool) {}
  // Hands the terminal or screen to another program (suspend) and takes it back (resume);
  // after resume the next present draws everything anew.
  virtual void suspend() {}
  virtual void resume() {}
  // The key script has run out and the program waits for the real keyboard: the moment a
  // headless run ends. Called once per run.
  virtual void scriptUsedUp(const Screen&) {}
};

}  // namespace pc
