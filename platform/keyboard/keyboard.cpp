/*
 * Feeds the program keys from the script first and from the real keyboard after it. The free
 * functions forward to the host's one Keyboard, where readKey and keyPressed both let
 * scriptKeyReady work off waits, skips and snapshots before they look at real keys. They share
 * readyAt_, the clock time before which the script's next item is not due, and pendingScan_, the
 * second half of an extended key.
 */
#include "platform/keyboard/keyboard.h"

#include <algorithm>
#include <cstdio>

#include "platform/runtime/host.h"
#include "platform/video/snapshot.h"

namespace pc {

int readKey() { return host().keyboard().readKey(); }
bool keyPressed() { return host().keyboard().keyPressed(); }
bool keyPressedBeforeNextSecond() { return host().keyboard().keyPressed(Keyboard::Rest::Second); }
bool keyPressedWithoutRest() { return host().keyboard().keyPressed(Keyboard::Rest::None); }
void waitKeyRelease() { host().keyboard().waitKeyRelease(); }
void reportMouse(bool on) { host().reportMouse(on); }
MouseClick lastClick() { return host().keyboard().lastClick(); }

// The two queues stay in step: the first MouseClick key in real_ belongs to the first place in
// clicks_.
void Keyboard::pushClick(MouseClick c) {
  real_.push_back(extendedKey(scan::MouseClick));
  clicks_.push_back(c);
}

Keyboard::Keyboard(std::vector<ScriptItem> script) : script_(script.begin(), script.end()) {}

// True leaves the due key at the head, so keyPressed can test repeatedly and readKey takes it.
// False means not yet due or script empty; after a trailing wait readyAt_ may still lie ahead.
bool Keyboard::scriptKeyReady() {
  Host& h = host();
  while (!script_.empty()) {
    const ScriptItem& item = script_.front();
    if (item.kind == ScriptItem::Kind::Wait) {
      // Added once and removed, so waits in a row sum up: a key read at 1000, then waits of 200
      // and 300, make the next item due at 1500.
      readyAt_ += item.ms;
      script_.pop_front();
      continue;
    }
    if (h.clock().elapsedMs() < readyAt_) return false;
    if (item.kind == ScriptItem::Kind::Skip) {
      // Later waits count from the moment the clock has jumped to.
      if (h.clock().simulated()) {
        h.clock().advance(item.ms);
        readyAt_ = h.clock().elapsedMs();
      } else {
        readyAt_ = h.clock().elapsedMs() + item.ms;
      }
      script_.pop_front();
      continue;
    }
    if (item.kind == ScriptItem::Kind::Snap) {
      // A failed snapshot is only reported; the script goes on.
      if (!writeSnapshot(h.screen(), item.file))
        std::fprintf(stderr, "%s: %s\n", h.program().name.c_str(),
                     snapshotFailed(item.file).c_str());
      script_.pop_front();
      continue;
    }
    return true;
  }
  return false;
}

int Keyboard::deliver(Key k, bool fromScript, std::optional<MouseClick> click) {
  Host& h = host();
  h.restartPace();
  lastFromScript_ = fromScript;
  if (click) {
    lastClick_ = *click;
    h.trace().line("click", std::to_string(lastClick_.col), std::to_string(lastClick_.row));
  } else {
    h.trace().line("key", keyName(k));
  }
  // An extended key takes two reads: Up gives 0 now and 72 from the next readKey.
  if (k.extended()) {
    pendingScan_ = k.scan;
    return 0;
  }
  return k.code;
}

void Keyboard::exhausted() {
  std::fprintf(stderr, "%s: Das Tastenskript ist aufgebraucht\n", host().program().name.c_str());
  exitProgram(3);
}

int Keyboard::readKey() {
  if (pendingScan_) {
    int s = *pendingScan_;
    pendingScan_.reset();
    return s;
  }
  Host& h = host();
  if (!h.video()) {
    std::string error;
    if (!h.openVideo(error)) {
      std::fprintf(stderr, "%s: %s\n", h.program().name.c_str(), error.c_str());
      exitProgram(1);
    }
  }
  for (;;) {
    if (scriptKeyReady()) {
      const ScriptItem item = script_.front();
      script_.pop_front();
      // Waits behind this key count from its reading, not from when it fell due.
      readyAt_ = h.clock().elapsedMs();
      const bool click = item.key == extendedKey(scan::MouseClick);
      return deliver(item.key, true,
                     click ? std::optional<MouseClick>({item.col, item.row}) : std::nullopt);
    }
    std::int64_t now = h.clock().elapsedMs();
    // Also holds after a trailing wait has emptied the script, so real keys stay queued until it
    // has passed.
    if (now < readyAt_) {
      h.restartPace();  // the wait for a scripted key runs to its moment
      h.waitFor(readyAt_ - now);
      continue;
    }
    if (h.headless()) exhausted();
    h.keyScriptUsedUp();
    if (!real_.empty()) {
      Key k = real_.front();
      real_.pop_front();
      std::optional<MouseClick> click;
      if (k == extendedKey(scan::MouseClick) && !clicks_.empty()) {
        click = clicks_.front();
        clicks_.pop_front();
      }
      return deliver(k, false, click);
    }
    h.pumpEvents(100);
  }
}

bool Keyboard::keyPressed(Rest rest) {
  if (pendingScan_) return true;
  Host& h = host();
  if (scriptKeyReady()) return true;
  // While this holds, real keys are not reported, matching the order in readKey.
  const bool scripted = !script_.empty() || h.clock().elapsedMs() < readyAt_;
  if (!scripted) {
    if (h.headless()) exhausted();
    h.keyScriptUsedUp();
    if (!real_.empty()) return true;
  }
  if (h.clock().simulated()) {
    // Each test without a key costs one simulated millisecond, so a polling loop itself brings a
    // scripted key due: with 50 ms to go, 50 tests fail and the next finds it.
    h.clock().advance(1);
    h.pumpEvents(0);
    return !scripted && !real_.empty();
  }
  // Nothing the program shows can change before the clock's next hundredth or the next
  // key, so a polling loop (a running clock) rests until then and costs next to nothing.
  // A loop that waits between its tests keeps its pace: its waits run to their deadlines.
  const std::int64_t now = h.clock().elapsedMs();
  if (rest == Rest::None) {
    h.pumpEvents(0);
  } else {
    std::int64_t until =
        now + (rest == Rest::Second ? h.clock().msToNextSecond() : h.clock().msToNextHundredth());
    // Keeps a long rest from overshooting the script: at 1003 the next second is 2000, but an item
    // due at 1200 ends the rest there.
    if (scripted) until = std::min(until, readyAt_);
    h.restUntil(until);
  }
  return scripted ? scriptKeyReady() : !real_.empty();
}

void Keyboard::waitKeyRelease() {
  Host& h = host();
  // A scripted key is never physically held, so there is no release to wait for.
  if (lastFromScript_ || !h.video()) return;
  while (h.video()->keyHeld()) h.pumpEvents(10);
}

}  // namespace pc
