// A task event's wrong answers: checked strictly where they enter, cut to size where they are
// sent (only to a server that keeps them), read back for the teacher, and kept out of the hash
// that tells a repeat.
#include "klassenzimmer/sync/event.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "klassenzimmer/sync/memory_record.h"

namespace {

using kz::json;

json oldTask() {
  json e = kz::taskEvent({.topic = 107,
                          .question = "6 x 7 =",
                          .expected = "42",
                          .wrongTries = 2,
                          .firstTry = false,
                          .seconds = 9.5},
                         "2026-03-04T10:00:05+01:00");
  e["seq"] = 3;
  e["child"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
  e["run"] = 1;
  return e;
}

TEST(KlassenzimmerWrongAnswers, AWrongAnswerListIsCheckedStrictly) {
  const std::string longest(kz::kMaxWrongAnswerBytes, '9');
  const struct {
    const char* name;
    json x;  // null: no field at all
    bool good;
  } cases[] = {
      {"none", nullptr, true},
      {"one", json::array({"48"}), true},
      {"the most, each as long as may be",
       json(std::vector<std::string>(kz::kMaxWrongAnswers, longest)), true},
      {"umlauts", json::array({"vierundvierzig", "fünf"}), true},
      {"empty list", json::array(), false},
      {"one too many", json(std::vector<std::string>(kz::kMaxWrongAnswers + 1, "1")), false},
      {"one too long", json::array({"48", longest + "9"}), false},
      {"a number", json::array({48}), false},
      {"a list in the list", json::array({json::array({"48"})}), false},
      {"a text, not a list", "48", false},
      {"an object", json{{"0", "48"}}, false},
      {"null inside", json::array({nullptr}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json e = oldTask();
    if (!c.x.is_null()) e["x"] = c.x;
    EXPECT_EQ(kz::checkEvent(e).empty(), c.good) << kz::checkEvent(e);
  }
  // Only a task carries them.
  json start = kz::startEvent({"trainer", 107, ""}, "2026-03-04T10:00:00+01:00");
  start["seq"] = 1;
  start["child"] = oldTask()["child"];
  start["run"] = 1;
  ASSERT_EQ(kz::checkEvent(start), "");
  start["x"] = json::array({"48"});
  EXPECT_NE(kz::checkEvent(start), "");
}

TEST(KlassenzimmerWrongAnswers, AnEventSentBeforeItsWrongAnswersWereHasTheSameHash) {
  const json before = oldTask();
  // Pinned: what every server stored for this event before tasks carried their answers.
  EXPECT_EQ(kz::contentHash(before), -7100536702001481937);
  json with = before;
  with["x"] = json::array({"48", "41"});
  EXPECT_EQ(kz::contentHash(with), kz::contentHash(before));
  // Everything else still tells another event.
  json other = before;
  other["w"] = 3;
  EXPECT_NE(kz::contentHash(other), kz::contentHash(before));
}

TEST(KlassenzimmerWrongAnswers, TheRecordsWrongAnswersAreSentCutToSizeAndReadBack) {
  lernstand::SolvedTask t{.topic = 107,
                          .question = "6 x 7 =",
                          .expected = "42",
                          .wrongTries = 2,
                          .firstTry = false,
                          .seconds = 4};
  EXPECT_FALSE(kz::taskEvent(t, "2026-03-04T10:00:05+01:00").contains("x"));
  // Ten answers, the last far too long and ending in an umlaut across the cut.
  for (int i = 0; i < 10; ++i) t.wrongAnswers.push_back(std::to_string(40 + i));
  t.wrongAnswers[7] = std::string(kz::kMaxWrongAnswerBytes - 1, '1') + "ü";
  json e = kz::taskEvent(t, "2026-03-04T10:00:05+01:00");
  e["seq"] = 1;
  e["child"] = oldTask()["child"];
  e["run"] = 1;
  ASSERT_EQ(kz::checkEvent(e), "");
  const auto sent = e["x"].get<std::vector<std::string>>();
  ASSERT_EQ(sent.size(), kz::kMaxWrongAnswers);
  EXPECT_EQ(sent[0], "40");
  EXPECT_EQ(sent[6], "46");
  EXPECT_EQ(sent[7], std::string(kz::kMaxWrongAnswerBytes - 1, '1'));  // never half a character
  lernstand::Activity a;
  kz::addToActivity(a, kz::Kind::Task, e);
  ASSERT_EQ(a.tasks.size(), 1u);
  EXPECT_EQ(a.tasks[0].wrongAnswers, sent);
  EXPECT_EQ(a.tasks[0].at, "2026-03-04 10:00:05");
}

// A server from before tasks carried their answers refuses the field: the client sends them
// only where the pull says they are kept, and the events go through either way.
TEST(KlassenzimmerWrongAnswers, GoOnlyToAServerThatKeepsThem) {
  for (const bool keeps : {false, true}) {
    SCOPED_TRACE(keeps ? "a server that keeps them" : "an older server");
    std::mutex lock;
    std::vector<json> pushed;
    httplib::Server server;
    server.Get("/v1/pull", [&](const httplib::Request&, httplib::Response& res) {
      json answer = {{"version", 1}, {"children", json::array()}};
      if (keeps) answer["optional"] = {"x"};
      res.set_content(answer.dump(), "application/json");
    });
    server.Post("/v1/push", [&](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      std::lock_guard l(lock);
      for (const json& e : body["events"]) {
        // As the servers check them: an older one knows no "x".
        if (kz::checkEvent(e) != "" || (!keeps && e.contains("x"))) {
          res.status = 400;
          return;
        }
        pushed.push_back(e);
      }
      res.set_content(json{{"acked", body["events"].back()["seq"]}}.dump(), "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    kz::MemoryRecord record;
    record.setToken(std::string(64, 'a'));
    const std::string child = oldTask()["child"];
    record.link(child);
    json wrong = oldTask(), right = oldTask();
    wrong.erase("seq");
    wrong["x"] = json::array({"48", "41"});
    right.erase("seq");
    right["f"] = true;
    record.add(wrong);
    record.add(right);
    const kz::SyncResult r =
        kz::SyncClient(record, {.url = "http://127.0.0.1:" + std::to_string(port)}).syncNow();
    server.stop();
    serving.join();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0].contains("x"), keeps) << pushed[0];
    if (keeps) {
      EXPECT_EQ(pushed[0]["x"], wrong["x"]);
    }
    EXPECT_FALSE(pushed[1].contains("x"));
    EXPECT_TRUE(record.unacknowledged(10).empty());
    EXPECT_EQ(record.recorded(child)[0]["x"], wrong["x"]);  // kept for a later server
  }
}

}  // namespace
