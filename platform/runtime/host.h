#pragma once
// The running program's platform: settings, clock, keyboard, screen, sound, trace, backends.
// One Host exists while a program (or a test session) runs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/settings.h"
#include "platform/sound/sound.h"
#include "platform/trace/trace.h"
#include "platform/video/backend.h"
#include "platform/video/screen.h"

namespace pc {

struct ProgramInfo {
  std::string name;                         // messages, the window's class
  VideoKind defaultVideo = VideoKind::Window;
  std::string title;                        // the German name in the window's title (UTF-8)
};

// Thrown to end the program with an exit code; runProgram catches it.
struct ProgramExit {
  int code;
};
[[noreturn]] void exitProgram(int code);

class Host {
 public:
  // Throws SettingsError when PC_KEYS or PC_CLOCK cannot be read.
  Host(ProgramInfo info, Settings settings);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const Settings& settings() const { return settings_; }
  const ProgramInfo& program() const { return info_; }
  VideoKind videoKind() const { return videoKind_; }
  bool headless() const { return videoKind_ == VideoKind::Headless; }

  Clock& clock() { return clock_; }
  Keyboard& keyboard() { return *keyboard_; }
  Screen& screen() { return screen_; }
  Trace& trace() { return trace_; }
  SoundBackend& sound() { return *sound_; }

  // The window's title: the program's German name, then who practises ("Uhr lesen – Mia").
  void setTitle(std::string utf8);
  void setChild(std::string utf8);
  std::string windowTitle() const;

  // Opens the window or terminal on first use; false (with the reason) when it cannot.
  bool openVideo(std::string& error);
  // The backend once opened, else nullptr.
  VideoBackend* video() { return videoOpen_ ? video_.get() : nullptr; }
  // Mouse clicks reported by the backend (now, or once it opens) or not.
  void reportMouse(bool on);
  // Around running another program in the same terminal: the backend lets go of the
  // terminal, and takes it back and redraws the whole screen.
  void suspendVideo();
  void resumeVideo();

  // Passes ms milliseconds: the simulated clock jumps, the real one sleeps while the
  // screen is shown and input is collected. A real wait runs to a deadline, ms after the
  // previous wait ended (at once when that has passed), so that drawing, showing frames
  // and key tests never lengthen a series of waits; ms from now after a key was read or
  // when the program came back more than a moment late.
  void waitFor(std::int64_t ms);
  // After a key was read the next wait counts from its own start.
  void restartPace() { paceEnd_.reset(); }
  // Shows drawing that is to be seen growing for ms milliseconds of real time. It is not
  // the program's time: headless or with the simulated clock it only shows the screen.
  void showFor(std::int64_t ms);
  // The real clock's rest: shows the screen and collects input until the first input event
  // or until elapsed milliseconds reach deadline; headless it sleeps to the deadline.
  void restUntil(std::int64_t deadline);
  // Shows the screen and collects input, waiting up to timeoutMs for an event.
  void pumpEvents(int timeoutMs);
  // The key script is used up: tells the backend, the first time.
  void keyScriptUsedUp();

  // Runs fn when the program ends, by any way out (latest registered first).
  void atShutdown(std::function<void()> fn);
  // Snapshot, shutdown hooks, sound off, backend closed. Runs once.
  void finish();

 private:
  bool shown() const;                // a window or terminal is open and shows the screen
  bool collectInput(int timeoutMs);  // true when input came

  ProgramInfo info_;
  std::string child_;
  Settings settings_;
  VideoKind videoKind_;
  Clock clock_;
  Trace trace_;
  Screen screen_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<SoundBackend> sound_;
  std::unique_ptr<VideoBackend> video_;
  bool videoOpen_ = false;
  bool mouse_ = false;
  bool finished_ = false;
  std::optional<std::int64_t> paceEnd_;  // where the last real wait ended (elapsed ms)
  bool scriptUsedUp_ = false;
  std::vector<std::function<void()>> shutdown_;
};

// The current host; there must be one.
Host& host();
bool hasHost();

// Installs a host for the lifetime of the session (programs and in-process tests).
class Session {
 public:
  Session(ProgramInfo info, Settings settings);
  ~Session();
  Host& host() { return *host_; }

 private:
  std::unique_ptr<Host> host_;
  Host* previous_;
};

// The main of every program: reads the settings, runs body, turns ProgramExit into the
// exit code, and cleans up on every way out. Settings errors end with exit code 2.
int runProgram(const ProgramInfo& info, const std::function<int()>& body);

}  // namespace pc
