#include "lernstand/recorder.h"

#include <cstdio>
#include <memory>

#include "lernstand/store.h"
#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"
#include "platform/runtime/message.h"

namespace lernstand {

namespace {

// The name in the window's title; a program started alone (no PC_CHILD) for one of several
// children also says once on standard error for whom it runs, so that a sibling notices.
void sayWhoPractises(const std::string& name, bool startedAlone) {
  static bool said = false;
  pc::Host& host = pc::host();
  host.setChild(name);
  if (!startedAlone || said) return;
  said = true;
  std::fprintf(
      stderr, "%s: %s\n", host.program().name.c_str(),
      pc::withDetail("Es übt " + name, "ein anderes Kind: in mathe wählen oder PC_CHILD=NAME")
          .c_str());
}

struct Recording {
  bool on = false;  // this run is recorded (until the record turns out to be unusable)
  std::unique_ptr<Store> store;
  bool started = false;  // the run's start is in the record (pending.run)
  PendingRun pending;    // what is not in the record yet, oldest first
  int attempt = 0;       // judgements of the clock's current target so far
};
Recording gRecording;

std::unique_ptr<RunSync>& runSync() {
  static std::unique_ptr<RunSync> sync;
  return sync;
}

// Writes what is pending, in order, each item once. Another program holding the record
// costs a moment's wait at most; the rest stays pending for the next try. A record that
// cannot be kept (damaged, newer, switched off) ends the recording: nothing is said.
// starting: at the program's start, when it may say for whom it runs.
void flush(bool starting = false) {
  Recording& r = gRecording;
  if (!r.on) return;
  PendingRun& p = r.pending;
  try {
    if (!r.store) {
      auto store = openStore(OpenMode::Create, Wait::Briefly);
      if (starting && p.child.empty())
        if (const auto known = chosenChild(*store, ""))
          sayWhoPractises(known->name, store->children().size() > 1);
      if (store->setting(kRecording) == "off") {
        r = {};
        return;
      }
      r.store = std::move(store);
    }
    Store& s = *r.store;
    if (!r.started) {
      const Child child = chooseChild(s, p.child);
      pc::host().setChild(child.name);
      p.run = s.beginRun(child.id, p.start);
      p.child = child.name;
      r.started = true;
      if (runSync()) runSync()->begin(child.name);
    }
    auto drain = [&](auto& items, auto write) {
      while (!items.empty()) {
        write(items.front());
        items.erase(items.begin());
      }
    };
    drain(p.tasks, [&](const SolvedTask& t) { s.addTask(p.run, t); });
    drain(p.settings, [&](const JudgedSetting& j) { s.addSetting(p.run, j); });
    drain(p.games, [&](const FinishedGame& g) { s.addGame(p.run, g); });
    if (!p.ended.empty()) {
      s.endRun(p.run, p.ended);
      s.setSetting(kLastRunEnd, p.ended);
      p.ended.clear();
    }
  } catch (const StoreError& e) {
    // Nowhere to keep it at all is said once, at the start: never a shared folder instead.
    if (starting && e.kind == StoreError::Kind::Unavailable && recordPath().empty())
      std::fprintf(stderr, "%s: %s\n", pc::host().program().name.c_str(),
                   pc::withDetail("Es wird kein Lernstand aufgezeichnet",
                                  "kein Heimatverzeichnis: HOME ist nicht gesetzt oder kein Ordner")
                       .c_str());
    using Kind = StoreError::Kind;
    if (e.kind != Kind::Busy && e.kind != Kind::Failed && e.kind != Kind::Full) r = {};
  } catch (const std::exception&) {
    r = {};
  }
}

// Trailing blanks are part of a question's layout, not of what it says.
std::string shown(std::string_view cp437) {
  while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
  return pc::toUtf8(cp437);
}

// What is still locked away when the program ends waits beside the record.
void endRun() {
  if (gRecording.on) {
    gRecording.pending.ended = now();
    flush();
    if (gRecording.started && runSync()) runSync()->end();
    if (gRecording.on && (!gRecording.started || !gRecording.pending.empty())) {
      if (!gRecording.started) gRecording.pending.run = 0;
      keepForLater(gRecording.pending);
    }
  }
  gRecording = {};
}

}  // namespace

std::string now() {
  pc::Clock& clock = pc::host().clock();
  const pc::Date d = clock.date();
  const pc::Time t = clock.peekTime();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour,
                t.minute, t.second);
  return text;
}

void installRunSync(std::unique_ptr<RunSync> sync) { runSync() = std::move(sync); }

void showWhoPractises() {
  pc::Host& host = pc::host();
  const std::string& named = host.settings().child;
  if (!named.empty()) return sayWhoPractises(named, false);
  if (!host.settings().lernstand) return;
  try {
    auto store = openStore(OpenMode::Existing);
    if (auto child = chosenChild(*store, ""))
      sayWhoPractises(child->name, store->children().size() > 1);
  } catch (const std::exception&) {
  }
}

void beginRun(int topic) {
  gRecording = {};
  pc::Host& host = pc::host();
  const std::string& named = host.settings().child;
  if (!named.empty()) sayWhoPractises(named, false);
  if (!host.settings().lernstand) return;
  gRecording.on = true;
  gRecording.pending.child = host.settings().child;
  gRecording.pending.start = {host.program().name, topic, now()};
  host.atShutdown(endRun);
  flush(true);
}

void taskSolved(const TaskDone& t) {
  if (!gRecording.on) return;
  const double seconds = static_cast<double>(pc::host().clock().elapsedMs() - t.shownAtMs) / 1000.0;
  std::vector<std::string> wrong;
  for (const std::string& a : t.wrongAnswers) wrong.push_back(shown(a));
  gRecording.pending.tasks.push_back({now(), gRecording.pending.start.topic, shown(t.question),
                                      shown(t.expected), t.wrongTries, t.firstTry, seconds,
                                      std::move(wrong)});
  flush();
  if (gRecording.started && runSync()) runSync()->recorded();
}

void settingJudged(int targetHour, int targetMinute, bool right) {
  // The target changes only after a right setting, so the judgements since then are all
  // on this target.
  const int attempt = ++gRecording.attempt;
  if (right) gRecording.attempt = 0;
  if (!gRecording.on) return;
  gRecording.pending.settings.push_back({now(), targetHour, targetMinute, attempt, right});
  flush();
}

void gameFinished(int limit, int tries) {
  if (!gRecording.on) return;
  gRecording.pending.games.push_back({now(), limit, tries});
  flush();
}

}  // namespace lernstand
