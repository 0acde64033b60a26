#include "platform/runtime/host.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/runtime/message.h"
#include "platform/video/backends.h"
#include "platform/video/snapshot.h"

namespace pc {

namespace {
// The handler only notes the signal; the next look for input ends the program. A second one
// while the first waits ends it at once.
volatile std::sig_atomic_t gEndSignal = 0;
extern "C" void onProgramEndSignal(int sig) {
  if (gEndSignal != 0) _exit(128 + sig);
  gEndSignal = sig;
}

void endIfSignalled() {
  if (gEndSignal != 0) exitProgram(128 + gEndSignal);
}

class EndSignals {
 public:
  EndSignals() {
    struct sigaction action {};
    action.sa_handler = onProgramEndSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &saved_[i]);
  }
  ~EndSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  static constexpr std::array<int, 2> kSignals = {SIGTERM, SIGHUP};
  std::array<struct sigaction, 2> saved_{};
};
}  // namespace

namespace {
Host* gHost = nullptr;

// How far a program may fall behind its waits (drawing, showing frames, resting in key
// tests) and still catch up on the next wait.
constexpr std::int64_t kCatchUpMs = 50;

Clock makeClock(const Settings& s) {
  if (s.clock.empty()) return Clock();
  auto start = Clock::parseStart(s.clock);
  if (!start) throw invalid("PC_CLOCK", s.clock, "JJJJ-MM-TTThh:mm:ss oder …:ss.hh");
  return Clock(*start);
}

std::vector<ScriptItem> makeScript(const Settings& s) {
  try {
    return parseKeyScript(s.keys);
  } catch (const KeyScriptError& e) {
    throw SettingsError{withDetail("Ungültiges Tastenskript in PC_KEYS", e.message)};
  }
}
}  // namespace

void exitProgram(int code) { throw ProgramExit{code}; }

Host::Host(ProgramInfo info, Settings settings)
    : info_(std::move(info)),
      settings_(std::move(settings)),
      videoKind_(settings_.video.value_or(info_.defaultVideo)),
      clock_(makeClock(settings_)),
      trace_(settings_.trace),
      keyboard_(std::make_unique<Keyboard>(makeScript(settings_))),
      sound_(makeSoundBackend(videoKind_, settings_)),
      video_(makeVideoBackend(videoKind_, settings_)) {}

Host::~Host() { finish(); }

void Host::setTitle(std::string utf8) {
  info_.title = std::move(utf8);
  video_->setTitle(windowTitle());
}

void Host::setChild(std::string utf8) {
  child_ = std::move(utf8);
  video_->setTitle(windowTitle());
}

std::string Host::windowTitle() const {
  std::string title = info_.title.empty() ? info_.name : info_.title;
  if (!child_.empty()) title += " – " + child_;
  return title;
}

bool Host::openVideo(std::string& error) {
  if (videoOpen_) return true;
  video_->setTitle(windowTitle());
  if (!video_->open(info_.name, error)) {
    video_->close();
    video_ = makeVideoBackend(VideoKind::Headless, settings_);
    return false;
  }
  videoOpen_ = true;
  if (mouse_) video_->reportMouse(true);
  if (textField_) video_->textField(&*textField_);
  return true;
}

void Host::reportMouse(bool on) {
  mouse_ = on;
  if (videoOpen_) video_->reportMouse(on);
}

void Host::textField(const TextField* field) {
  std::optional<TextField> now;
  if (field) now = *field;
  if (now == textField_) return;
  textField_ = std::move(now);
  if (videoOpen_) video_->textField(field);
}

void Host::suspendVideo() {
  if (videoOpen_) video_->suspend();
}

void Host::resumeVideo() {
  if (!videoOpen_) return;
  video_->resume();
  screen_.touch();
}

bool Host::shown() const { return videoOpen_ && !headless(); }

void Host::pumpEvents(int timeoutMs) {
  sound_->settle();
  if (!shown()) {
    if (timeoutMs > 0 && !clock_.simulated())
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    endIfSignalled();
    return;
  }
  video_->present(screen_);
  collectInput(timeoutMs);
}

void Host::restUntil(std::int64_t deadline) {
  sound_->settle();
  if (!shown()) {
    if (!clock_.simulated())
      std::this_thread::sleep_for(std::chrono::milliseconds(deadline - clock_.elapsedMs()));
    endIfSignalled();
    return;
  }
  // The backend's own timer may end a pump a little early.
  for (;;) {
    video_->present(screen_);
    // Counted after the frame, so that showing it takes nothing from the time waited for.
    const std::int64_t left = deadline - clock_.elapsedMs();
    if (collectInput(static_cast<int>(left > 0 ? left : 0)) || clock_.elapsedMs() >= deadline)
      return;
  }
}

bool Host::collectInput(int timeoutMs) {
  std::vector<InputEvent> events;
  video_->pump(timeoutMs, events);
  endIfSignalled();
  for (const auto& e : events) {
    if (e.kind == InputEvent::Kind::Quit) exitProgram(0);
    if (e.kind == InputEvent::Kind::MouseDown)
      keyboard_->pushClick({e.col, e.row});
    else
      keyboard_->pushReal(e.key);
  }
  return !events.empty();
}

void Host::keyScriptUsedUp() {
  if (scriptUsedUp_ || !videoOpen_) return;
  scriptUsedUp_ = true;
  video_->scriptUsedUp(screen_);
}

void Host::waitFor(std::int64_t ms) {
  if (ms <= 0) return;
  if (clock_.simulated()) {
    clock_.advance(ms);
    if (shown()) pumpEvents(0);
    return;
  }
  const std::int64_t now = clock_.elapsedMs();
  const bool onPace = paceEnd_ && now >= *paceEnd_ && now - *paceEnd_ <= kCatchUpMs;
  const std::int64_t deadline = onPace ? std::max(*paceEnd_ + ms, now) : now + ms;
  // In slices, so that a backend that shows frames only when asked shows them meanwhile.
  for (std::int64_t t = now; t < deadline; t = clock_.elapsedMs())
    restUntil(std::min(deadline, t + 16));
  paceEnd_ = deadline;
}

void Host::showFor(std::int64_t ms) {
  if (!shown()) return;
  if (clock_.simulated())
    pumpEvents(0);
  else
    waitFor(ms);
}

void Host::atShutdown(std::function<void()> fn) { shutdown_.push_back(std::move(fn)); }

void Host::finish() {
  if (finished_) return;
  finished_ = true;
  for (auto it = shutdown_.rbegin(); it != shutdown_.rend(); ++it) {
    try {
      (*it)();
    } catch (const ProgramExit&) {
    }
  }
  sound_->quiet();
  if (!settings_.snapshot.empty() && !writeSnapshot(screen_, settings_.snapshot))
    std::fprintf(stderr, "%s: %s\n", info_.name.c_str(),
                 snapshotFailed(settings_.snapshot).c_str());
  video_->close();
  videoOpen_ = false;
}

Host& host() {
  if (!gHost) {
    std::fprintf(stderr, "platform used without a running program\n");
    std::abort();
  }
  return *gHost;
}

bool hasHost() { return gHost != nullptr; }

Session::Session(ProgramInfo info, Settings settings)
    : host_(std::make_unique<Host>(std::move(info), std::move(settings))), previous_(gHost) {
  gHost = host_.get();
}

Session::~Session() {
  host_->finish();
  gHost = previous_;
}

int runProgram(const ProgramInfo& info, const std::function<int()>& body) {
  // A logout (SIGTERM) or a lost session (SIGHUP) ends the program the way closing its window
  // does, so that what it printed and recorded is completed. The terminal takes these over
  // while it is open.
  EndSignals ending;
  std::unique_ptr<Session> session;
  try {
    session = std::make_unique<Session>(info, Settings::fromEnvironment());
  } catch (const SettingsError& e) {
    std::fprintf(stderr, "%s: %s\n", info.name.c_str(), e.message.c_str());
    return 2;
  }
  int code = 0;
  try {
    code = body();
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  session.reset();
  return code;
}

}  // namespace pc

// Libraries that keep what they set up for the life of the process, which the leak checker
// of sanitizer builds is told: fontconfig (the printer's PDF finds its font through it) and
// D-Bus (SDL's window on X11 talks to the input method and screen saver through it).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
// Quietly, so that a clean end leaves standard error empty in those builds too.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
