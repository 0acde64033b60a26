#pragma once
// The keyboard: scripted keys (PC_KEYS) first, then the real keyboard of the backend.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/keyboard/key_script.h"

namespace pc {

// The program's calls, as on DOS: an extended key reads as 0, then its scan code.
int readKey();
bool keyPressed();
// keyPressed for a loop whose picture stands until the clock's next whole second: with the
// real clock it rests until then or the next key.
bool keyPressedBeforeNextSecond();
// keyPressed for a loop that has more to draw at once: with the real clock it does not rest.
bool keyPressedWithoutRest();
void waitKeyRelease();

// Mouse clicks, for programs with buttons: once asked for, a left-button press on the text
// page reads as the extended key scan::MouseClick, and lastClick() says where it was.
struct MouseClick {
  int col = 0, row = 0;  // the text cell, counted from 1
};
void reportMouse(bool on);
MouseClick lastClick();

class Keyboard {
 public:
  explicit Keyboard(std::vector<ScriptItem> script);

  int readKey();
  // With the real clock a test that finds no key rests until the next hundredth (or the next
  // whole second, or not at all), or until a key comes.
  enum class Rest { Hundredth, Second, None };
  bool keyPressed(Rest rest = Rest::Hundredth);
  void waitKeyRelease();

  // A key typed on the real keyboard (from the backend).
  void pushReal(Key k) { real_.push_back(k); }
  // A mouse click from the backend, read as the key scan::MouseClick.
  void pushClick(MouseClick c);
  MouseClick lastClick() const { return lastClick_; }
  bool scriptUsedUp() const { return script_.empty(); }

 private:
  bool scriptKeyReady();  // handles waits and snapshots at the head of the script
  int deliver(Key k, bool fromScript, std::optional<MouseClick> click = std::nullopt);
  [[noreturn]] void exhausted();

  std::deque<ScriptItem> script_;
  std::deque<Key> real_;
  std::deque<MouseClick> clicks_;  // the places of the MouseClick keys in real_
  MouseClick lastClick_;
  std::int64_t readyAt_ = 0;  // when the head of the script may be taken (clock ms)
  std::optional<std::uint8_t> pendingScan_;
  bool lastFromScript_ = false;
};

}  // namespace pc
