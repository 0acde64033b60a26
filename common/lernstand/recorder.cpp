#include "common/lernstand/recorder.h"

#include <cstdio>
#include <memory>

#include "common/lernstand/store.h"
#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"

namespace lernstand {

namespace {

struct Recording {
  std::unique_ptr<Store> store;
  Id run = 0;
  int topic = 0;
  int attempt = 0;  // judgements of the clock's current target so far
};
Recording gRecording;

// Runs a write; a write that fails loses this one record, never the run.
template <class Write>
void record(Write write) {
  if (!gRecording.store) return;
  try {
    write(*gRecording.store, gRecording.run);
  } catch (const std::exception&) {
  }
}

// Trailing blanks are part of a question's layout, not of what it says.
std::string shown(std::string_view cp437) {
  while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
  return pc::toUtf8(cp437);
}

void endRun() {
  record([](Store& s, Id run) { s.endRun(run, now()); });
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

void beginRun(int topic) {
  gRecording = {};
  pc::Host& host = pc::host();
  if (!host.settings().lernstand) return;
  try {
    auto store = openStore(OpenMode::Create);
    if (store->setting(kRecording) == "off") return;
    const Child child = chooseChild(*store, host.settings().child);
    gRecording.run = store->beginRun(child.id, {host.program().name, topic, now()});
    gRecording.store = std::move(store);
    gRecording.topic = topic;
    host.atShutdown(endRun);
  } catch (const std::exception&) {
    gRecording = {};
  }
}

void taskSolved(const TaskDone& t) {
  const double seconds = static_cast<double>(pc::host().clock().elapsedMs() - t.shownAtMs) / 1000.0;
  record([&](Store& s, Id run) {
    s.addTask(run, {now(), gRecording.topic, shown(t.question), shown(t.expected), t.wrongTries,
                    t.firstTry, seconds});
  });
}

void settingJudged(int targetHour, int targetMinute, bool right) {
  // The target changes only after a right setting, so the judgements since then are all
  // on this target.
  const int attempt = ++gRecording.attempt;
  if (right) gRecording.attempt = 0;
  record([&](Store& s, Id run) {
    s.addSetting(run, {now(), targetHour, targetMinute, attempt, right});
  });
}

void gameFinished(int limit, int tries) {
  record([&](Store& s, Id run) { s.addGame(run, {now(), limit, tries}); });
}

}  // namespace lernstand
