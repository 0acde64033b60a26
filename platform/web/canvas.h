#pragma once
// The browser's video backend: the 640 x 480 picture in the page's canvas, keys and taps
// from the page. Waits suspend the program (ASYNCIFY) until input, a display frame or the
// end of the wait.
#include <cstdint>
#include <vector>

#include "platform/video/backend.h"
#include "platform/web/page.h"

namespace pc {

// The picture the canvas shows, colour numbers row by row: the graphics page, or the text
// page centred between black bands as in the window.
std::vector<std::uint8_t> canvasPicture(const Screen& s);

class CanvasBackend : public VideoBackend {
 public:
  bool open(const std::string& title, std::string& error) override;
  void close() override;
  void present(const Screen& screen) override;
  void pump(int timeoutMs, std::vector<InputEvent>& out) override;
  bool keyHeld() override;
  void reportMouse(bool on) override;
  void textField(const TextField* field) override;
  void keysUnused(const std::string& names) override { wobbel_keys_unused(names.c_str()); }
  void resume() override { dirty_ = true; }
  void scriptUsedUp(const Screen& screen) override;

 private:
  bool wantsFrame(const Screen& s) const { return dirty_ || s.generation != seenGeneration_; }
  void showFrame(const Screen& s);
  void takeEvents(std::vector<InputEvent>& out);
  void rest(int ms);

  bool open_ = false;
  const Screen* screen_ = nullptr;  // the screen last presented, for frames due while waiting
  std::uint64_t seenGeneration_ = ~std::uint64_t{0};
  bool dirty_ = true;
  std::vector<std::uint8_t> shown_;  // the picture in the canvas now
  std::vector<std::uint8_t> rgba_;
  struct Cursor {
    int visible = -1, col = 0, row = 0, colour = 0;
    bool operator==(const Cursor&) const = default;
  } cursor_;
  double lastRest_ = 0;
};

}  // namespace pc
