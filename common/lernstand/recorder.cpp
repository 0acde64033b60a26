#include "common/lernstand/recorder.h"

#include <cstdio>
#include <memory>

#include "common/lernstand/store.h"
#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"
#include "platform/runtime/message.h"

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
  record([](Store& s, Id run) {
    const std::string at = now();
    s.endRun(run, at);
    s.setSetting(kLastRunEnd, at);
  });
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
}  // namespace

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
  try {
    auto store = openStore(OpenMode::Create);
    const std::optional<Child> known = chosenChild(*store, named);
    if (known && named.empty()) sayWhoPractises(known->name, store->children().size() > 1);
    if (store->setting(kRecording) == "off") return;
    const Child child = known ? *known : chooseChild(*store, named);
    host.setChild(child.name);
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
