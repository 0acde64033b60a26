// The worksheet PDF of a class of 30 as the teacher gets it through the server: logged in, a
// form sent, the PDF back. One topic for everyone, and a Förderblatt per child from what each
// child practised (100 solved tasks over five topics, pushed by the children's devices).
#include <benchmark/benchmark.h>

#include "klassenzimmer/sync/identity.h"
#include "klassenzimmer/sync/sync_client.h"
#include "tests/klassenzimmer/server/harness.h"

namespace {

// Sets up a class with practised tasks behind a running server, then times a teacher's form post
// until the PDF is back. The children join and push their events as devices do, and the teacher
// logs in last; the session from that login carries the posts. The two variants differ in the art
// field alone.
constexpr int kChildren = 30;
constexpr int kTopics[] = {107, 433, 419, 446, 436};

std::string named(const char* prefix, int n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

// The browser is declared after the server and so is destroyed first, while the server still runs.
struct Class {
  std::unique_ptr<kz_test::RunningServer> server;
  kz_test::Browser teacher;
};

Class makeClass(const std::string& db) {
  Class c{std::make_unique<kz_test::RunningServer>(db), {}};
  kz::School& s = c.server->school();
  s.addTeacher("Frau Berg", "geheim-berg");
  s.addClass("3a", "Frau Berg");
  for (int i = 0; i < kChildren; ++i) {
    const std::string code = s.addChild("3a", named("Kind ", i));
    const kz::JoinResult j = kz::joinClass(c.server->url(), code, "");
    nlohmann::json events = nlohmann::json::array();
    for (int t = 0; t < 100; ++t) {
      // Right and wrong alternate while the topic changes every task. As 2 and 5 share no factor,
      // each topic gets 20 tasks, 10 of them right at the first try.
      const bool right = t % 2 == 0;
      nlohmann::json e = kz::taskEvent({.topic = kTopics[t % 5],
                                        .question = std::to_string(t) + " + 1",
                                        .expected = std::to_string(t + 1),
                                        .wrongTries = right ? 0 : 1,
                                        .firstTry = right,
                                        .seconds = 3},
                                       "2026-03-03T10:00:05+01:00");
      // Ties the event to the child that the device has just joined.
      e["child"] = j.child.id;
      e["run"] = 1;
      events.push_back(e);
    }
    kz_test::pushEvents(c.server->url(), j.token, events);
  }
  c.teacher = kz_test::loggedIn(c.server->url(), "Frau Berg", "geheim-berg");
  return c;
}

void worksheets(benchmark::State& state, const std::string& art) {
  std::string skipped;
  const std::string db = kz_test::freshDatabase("sqlite", skipped);
  Class c = makeClass(db);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto r =
        c.teacher.post("/lehrer/klasse/3a/arbeitsblaetter",
                       {{"csrf", c.teacher.csrf}, {"gruppe", ""}, {"art", art}, {"thema", "419"}});
    // The result is tested before its status, as there may be no response at all.
    if (!r || r->status != 200) {
      state.SkipWithError("no PDF");
      return;
    }
    // Keeps the size of the last PDF, reported below in units of 1000 bytes.
    bytes = r->body.size();
  }
  state.counters["kB"] = static_cast<double>(bytes) / 1000;
}

}  // namespace

BENCHMARK_CAPTURE(worksheets, one_topic, std::string("thema"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(worksheets, foerderblatt, std::string("foerder"))->Unit(benchmark::kMillisecond);
