#pragma once
// The running program's platform: settings, clock, keyboard, screen, sound, trace, backends.
// One Host exists while a program (or a test session) runs.
#include <functional>
#include <memory>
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
  std::string name;                         // window title, messages
  VideoKind defaultVideo = VideoKind::Window;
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
  // screen is shown and input is collected.
  void waitFor(std::int64_t ms);
  // Shows the screen and collects input, waiting up to timeoutMs for an event.
  void pumpEvents(int timeoutMs);
  // The key script is used up: tells the backend, the first time.
  void keyScriptUsedUp();

  // Runs fn when the program ends, by any way out (latest registered first).
  void atShutdown(std::function<void()> fn);
  // Snapshot, shutdown hooks, sound off, backend closed. Runs once.
  void finish();

 private:
  ProgramInfo info_;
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
