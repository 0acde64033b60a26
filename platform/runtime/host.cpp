#include "platform/runtime/host.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/video/backends.h"
#include "platform/video/snapshot.h"

namespace pc {

namespace {
Host* gHost = nullptr;

Clock makeClock(const Settings& s) {
  if (s.clock.empty()) return Clock();
  auto start = Clock::parseStart(s.clock);
  if (!start) throw SettingsError{"PC_CLOCK: expected YYYY-MM-DDTHH:MM:SS[.cc], got '" + s.clock + "'"};
  return Clock(*start);
}

std::vector<ScriptItem> makeScript(const Settings& s) {
  try {
    return parseKeyScript(s.keys);
  } catch (const KeyScriptError& e) {
    throw SettingsError{"PC_KEYS: " + e.message};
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

bool Host::openVideo(std::string& error) {
  if (videoOpen_) return true;
  if (!video_->open(info_.name, error)) {
    video_->close();
    video_ = makeVideoBackend(VideoKind::Headless, settings_);
    return false;
  }
  videoOpen_ = true;
  if (mouse_) video_->reportMouse(true);
  return true;
}

void Host::reportMouse(bool on) {
  mouse_ = on;
  if (videoOpen_) video_->reportMouse(on);
}

void Host::suspendVideo() {
  if (videoOpen_) video_->suspend();
}

void Host::resumeVideo() {
  if (!videoOpen_) return;
  video_->resume();
  screen_.touch();
}

void Host::pumpEvents(int timeoutMs) {
  if (!videoOpen_ || headless()) {
    if (timeoutMs > 0 && !clock_.simulated()) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return;
  }
  video_->present(screen_);
  std::vector<InputEvent> events;
  video_->pump(timeoutMs, events);
  for (const auto& e : events) {
    if (e.kind == InputEvent::Kind::Quit) exitProgram(0);
    if (e.kind == InputEvent::Kind::MouseDown)
      keyboard_->pushClick({e.col, e.row});
    else
      keyboard_->pushReal(e.key);
  }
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
    if (videoOpen_ && !headless()) pumpEvents(0);
    return;
  }
  const std::int64_t deadline = clock_.elapsedMs() + ms;
  for (std::int64_t left = ms; left > 0; left = deadline - clock_.elapsedMs())
    pumpEvents(static_cast<int>(left < 16 ? left : 16));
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
    std::fprintf(stderr, "%s: cannot write snapshot %s\n", info_.name.c_str(), settings_.snapshot.c_str());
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
