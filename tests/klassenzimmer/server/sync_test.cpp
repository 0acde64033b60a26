// The sync API against the real server, on SQLite and on PostgreSQL: pushes in every order,
// restored and cloned records, wrong clocks, removed children, revoked codes, foreign tokens
// and bad bodies.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "klassenzimmer/sync/identity.h"
#include "tests/klassenzimmer/server/harness.h"

using kz_test::joinNewChild;
using kz_test::RunningServer;
using kz_test::serverEvents;
using kz_test::taskEvent;
using nlohmann::json;

namespace {

// Tests that hand this to RunningServer run on a server clock that moves only when they move it,
// so offsets and waiting times come out as exact numbers.
constexpr std::int64_t kServerNow = 1767225600;  // 2026-01-01 00:00:00 UTC

// Status 0 stands for no HTTP answer at all. A test that expects a status then fails on the
// comparison instead of reading a missing response.
struct Reply {
  int status = 0;
  json body;
};

// Sends the body byte for byte, so broken JSON reaches the server as written. An empty token
// leaves the Authorization header out altogether, which joining and the test of a missing token
// need.
Reply post(const RunningServer& s, const std::string& path, const std::string& token,
           const std::string& body) {
  httplib::Client c(s.url());
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  const auto r = c.Post(path.c_str(), h, body, "application/json");
  if (!r) return {};
  // With exceptions turned off, an answer that is not JSON becomes a discarded value, and its
  // status can still be checked.
  return {r->status, json::parse(r->body, nullptr, false)};
}

// The server answers with what changed after version since; 0 asks for everything the token may
// see.
Reply pull(const RunningServer& s, const std::string& token, std::int64_t since) {
  httplib::Client c(s.url());
  const auto r = c.Get(("/v1/pull?since=" + std::to_string(since)).c_str(),
                       {{"Authorization", "Bearer " + token}});
  if (!r) return {};
  return {r->status, json::parse(r->body, nullptr, false)};
}

// The default clock is the same instant as kServerNow, since 01:00 at +01:00 is midnight UTC. The
// events go in as they are: the caller has to set "seq" in them first.
std::string pushBody(const std::string& epoch, const std::vector<json>& events,
                     const std::string& clock = "2026-01-01T01:00:00+01:00") {
  return json{{"epoch", epoch}, {"clock", clock}, {"events", events}}.dump();
}

// Sends a request and closes the connection: with cut, half of its body and no more; else
// the whole of it, leaving before the answer.
void sendAndLeave(int port, const std::string& body, const std::string& token, bool cut) {
  // A bare socket, because an HTTP client would send the whole request and wait for the answer,
  // and both cases here must break that off.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Content-Length names the full size even when the body is cut. That is how the server can tell
  // the request is incomplete: of 1000 announced bytes, 500 arrive before the connection closes.
  const std::string head =
      "POST /v1/push HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  const std::string sent = head + (cut ? body.substr(0, body.size() / 2) : body);
  // An ASSERT leaves just this helper, not the test that called it; the failure is recorded and
  // the caller goes on.
  ASSERT_EQ(write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  close(fd);
}

// Asks done first and looks at the deadline after, so a condition that already holds succeeds
// without sleeping. The predicate runs again about every 5 ms and may therefore collect values on
// the way. The steady clock keeps the limit right if the system time is changed.
template <typename Pred>
bool waitFor(Pred done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Sync : public ::testing::TestWithParam<std::string> {
 protected:
  // The parameter picks the backend. The macro fills database_ or skips the test, so a test body
  // can rely on having a database.
  void SetUp() override { KZ_DATABASE_OR_SKIP(GetParam(), database_); }
  std::string database_;
};

// ---- push schedules ----

struct Step {
  // Send waits for the answer and checks it. Cut delivers half a body, which must store nothing.
  // Lost delivers all of it but never reads the answer, so the sender cannot know whether it was
  // stored and has to repeat it.
  enum Kind { Send, Cut, Lost } kind;
  int from, to;  // sequence numbers, both included
};

// The steps of a schedule must together cover 1 to 20 with Send, as the test ends by expecting all
// twenty events and watermark 20.
struct Schedule {
  const char* name;
  std::vector<Step> steps;
  std::int64_t ackedAfterFirst;  // the watermark the first answered step gives
};

// The watermark is the highest number below which nothing is missing. Sending 11-20 first
// therefore gives 0, and 1-5 followed by 7-20 stays at 5 until 6 arrives and lifts it to 20. After
// a lost answer the repeat gives the same watermark whether or not the first copy went in.
const Schedule kSchedules[] = {
    {"once", {{Step::Send, 1, 20}}, 20},
    {"repeated", {{Step::Send, 1, 20}, {Step::Send, 1, 20}}, 20},
    {"reordered", {{Step::Send, 11, 20}, {Step::Send, 1, 10}}, 0},
    {"split", {{Step::Send, 1, 7}, {Step::Send, 8, 14}, {Step::Send, 15, 20}}, 7},
    {"overlapping", {{Step::Send, 1, 12}, {Step::Send, 8, 20}}, 12},
    {"gap filled last", {{Step::Send, 1, 5}, {Step::Send, 7, 20}, {Step::Send, 6, 6}}, 5},
    {"cut off mid-batch", {{Step::Cut, 1, 20}, {Step::Send, 1, 20}}, 20},
    {"cut off after a batch", {{Step::Send, 1, 10}, {Step::Cut, 11, 20}, {Step::Send, 11, 20}}, 10},
    {"answer lost", {{Step::Lost, 1, 20}, {Step::Send, 1, 20}}, 20},
    {"answer lost, then on", {{Step::Lost, 1, 10}, {Step::Send, 1, 10}, {Step::Send, 11, 20}}, 10},
};

TEST_P(Sync, EveryPushScheduleEndsWithTheSameEventsAndWatermark) {
  for (const Schedule& schedule : kSchedules) {
    SCOPED_TRACE(schedule.name);
    // A database for each schedule instead of the fixture's, so that events of one schedule cannot
    // count in the next.
    std::string db;
    KZ_DATABASE_OR_SKIP(GetParam(), db);
    RunningServer s(db);
    kz::MemoryRecord record;
    const auto child = joinNewChild(s, record, "Mia K.");
    std::vector<json> events;
    for (int n = 1; n <= 20; ++n) {
      json e = taskEvent(child.uuid, n);
      e["seq"] = n;
      events.push_back(e);
    }
    const std::string epoch = kz::makeEpoch();
    bool first = true;
    for (const Step& step : schedule.steps) {
      // Sequence numbers start at 1 and include both ends, iterators start at 0 and exclude the
      // last: step 8 to 14 takes indexes 7 to 13.
      const std::vector<json> part(events.begin() + step.from - 1, events.begin() + step.to);
      const std::string body = pushBody(epoch, part);
      if (step.kind != Step::Send) {
        // No answer comes back from these, so first stays true and the expected watermark is
        // compared at the first Send that follows.
        sendAndLeave(s.port(), body, record.token(), step.kind == Step::Cut);
        continue;
      }
      const Reply r = post(s, "/v1/push", record.token(), body);
      ASSERT_EQ(r.status, 200) << r.body;
      if (first) {
        EXPECT_EQ(r.body["acked"], schedule.ackedAfterFirst);
      }
      first = false;
    }
    // A push without events changes nothing in the record but still returns the watermark, which
    // makes it a way to ask for the final state.
    const Reply end = post(s, "/v1/push", record.token(), pushBody(epoch, {}));
    ASSERT_EQ(end.status, 200);
    EXPECT_EQ(end.body["acked"], 20);
    std::vector<json> expected;
    // The server gives the events back without "seq", so it is taken off here. Comparing whole
    // lists then checks the order and that no repeat was stored twice, also where 11-20 arrived
    // before 1-10.
    for (json e : events) {
      e.erase("seq");
      expected.push_back(e);
    }
    EXPECT_EQ(serverEvents(s.school(), child.uuid), expected);
  }
}

TEST_P(Sync, TheClientSendsEverythingOnceAndKeepsTheWatermark) {
  RunningServer s(database_);
  kz::MemoryRecord record;
  const auto child = joinNewChild(s, record, "Mia K.");
  // More than one batch: 1,234 events.
  for (int n = 1; n <= 1234; ++n) record.add(taskEvent(child.uuid, n));
  kz::SyncClient client(record, {.url = s.url()});
  // The server refuses 501 events in one push with 413, so these 1234 need at least three pushes.
  // One call has to send them all and move the watermark past the last.
  const kz::SyncResult r = client.syncNow();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.sent, 1234);
  EXPECT_EQ(record.watermark(), 1234);
  EXPECT_TRUE(record.unacknowledged(10).empty());
  EXPECT_EQ(serverEvents(s.school(), child.uuid), record.recorded(child.uuid));
  // Nothing new: nothing sent.
  EXPECT_EQ(client.syncNow().sent, 0);
  EXPECT_EQ(s.school().activity(child.uuid).tasks.size(), 1234u);
}

// ---- restored and cloned records ----

TEST_P(Sync, ARestoredRecordLosesNothingAndRepeatsNothing) {
  RunningServer s(database_);
  kz::MemoryRecord record;
  const auto child = joinNewChild(s, record, "Mia K.");
  kz::SyncClient sync(record, {.url = s.url()});
  for (int n = 1; n <= 3; ++n) record.add(taskEvent(child.uuid, n));
  ASSERT_TRUE(sync.syncNow().ok);
  for (int n = 4; n <= 6; ++n) record.add(taskEvent(child.uuid, n));
  const kz::MemoryRecord backup = record;  // watermark 3, six events
  for (int n = 7; n <= 10; ++n) record.add(taskEvent(child.uuid, n));
  ASSERT_TRUE(sync.syncNow().ok);

  // The copy shares token and epoch with the record that went on to 10, but knows of six events
  // and an acknowledged mark of 3.
  kz::MemoryRecord restored = backup;
  kz::SyncClient again(restored, {.url = s.url()});
  // Its 4-6 are repeats; the server's epoch goes on to 10, which this record never had.
  ASSERT_TRUE(again.syncNow().ok);
  // The mark must stop at the last event this record holds. If it took over the server's 10, its
  // next four events would count as acknowledged without ever being sent.
  EXPECT_EQ(restored.watermark(), 6);
  // These five follow six held events, so their first numbers are ones the server already has in
  // this epoch with other contents, 7 to 10. The record has to carry on in a new epoch to get them
  // stored.
  for (int n = 107; n <= 111; ++n) restored.add(taskEvent(child.uuid, n));
  const kz::SyncResult r = again.syncNow();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(restored.epochsTaken(), 2u);
  EXPECT_NE(restored.epoch(), record.epoch());
  EXPECT_TRUE(restored.unacknowledged(10).empty());

  // 1-10 from before the restore and 107-111 after it, each once, for one child.
  std::multiset<std::string> stored, expected;
  for (const json& e : serverEvents(s.school(), child.uuid)) stored.insert(e.dump());
  for (const json& e : record.recorded(child.uuid)) expected.insert(e.dump());
  // The restored record also holds 1-6, which are expected already from the first one. Adding them
  // again would ask for duplicates; what remains is 10 + 5 = 15.
  for (const json& e : restored.recorded(child.uuid))
    if (!expected.count(e.dump())) expected.insert(e.dump());
  EXPECT_EQ(stored.size(), 15u);
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(s.school().children("3a").size(), 1u);
}

TEST_P(Sync, ClonedRecordsEachKeepTheirOwnEvents) {
  RunningServer s(database_);
  kz::MemoryRecord master;
  const auto child = joinNewChild(s, master, "Mia K.");
  for (int n = 1; n <= 5; ++n) master.add(taskEvent(child.uuid, n));
  ASSERT_TRUE(kz::SyncClient(master, {.url = s.url()}).syncNow().ok);
  // Both copies start with the same token, epoch and watermark, so their next events claim the
  // same numbers with different contents.
  kz::MemoryRecord a = master, b = master;
  kz::SyncClient syncA(a, {.url = s.url()}), syncB(b, {.url = s.url()});
  // In the first round the copy that syncs second meets numbers already taken and must change its
  // epoch. The second round shows that both then go on side by side without further loss.
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 3; ++n) a.add(taskEvent(child.uuid, 100 + round * 10 + n));
    for (int n = 0; n < 4; ++n) b.add(taskEvent(child.uuid, 200 + round * 10 + n));
    ASSERT_TRUE(syncA.syncNow().ok);
    ASSERT_TRUE(syncB.syncNow().ok);
  }
  EXPECT_NE(a.epoch(), b.epoch());
  std::multiset<std::string> stored, expected;
  for (const json& e : serverEvents(s.school(), child.uuid)) stored.insert(e.dump());
  for (const json& e : a.recorded(child.uuid)) expected.insert(e.dump());
  // The five events of the master are in both copies and already counted through a. The question
  // begins with the task's number, so stoi reads 200 from "200 + 1" and lets through just what b
  // added itself.
  for (const json& e : b.recorded(child.uuid))
    if (e.value("q", "").size() > 0 && std::stoi(e.value("q", "")) >= 200)
      expected.insert(e.dump());
  // Five shared events, two rounds of three from a and two rounds of four from b make 19. As
  // multisets, a repeat stored twice would show.
  EXPECT_EQ(stored.size(), 5u + 6u + 8u);
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(s.school().children("3a").size(), 1u);
}

// ---- clocks ----

TEST_P(Sync, AClockThreeDaysAheadIsNotedAndTheOrderIsTheSequence) {
  RunningServer s(database_, [] { return kServerNow; });
  kz::MemoryRecord record;
  const auto child = joinNewChild(s, record, "Mia K.");
  // The clock is put right between the two tasks: the second seems three days older.
  record.add(taskEvent(child.uuid, 1, "2026-01-04T09:00:00+01:00"));
  record.add(taskEvent(child.uuid, 2, "2026-01-01T09:05:00+01:00"));
  // The device says 01:00 at +01:00 on 4 January, which is midnight UTC, and the server stands at
  // midnight UTC on 1 January: 3 * 86400 = 259200 seconds, positive because the device is ahead.
  kz::SyncClient sync(
      record, {.url = s.url(), .clock = [] { return std::string("2026-01-04T01:00:00+01:00"); }});
  const kz::SyncResult r = sync.syncNow();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.clockOffset, 3 * 86400);
  const auto devices = s.school().devices();
  ASSERT_EQ(devices.size(), 1u);
  ASSERT_TRUE(devices[0].clockOffset.has_value());
  EXPECT_EQ(*devices[0].clockOffset, 3 * 86400);
  EXPECT_EQ(devices[0].seen, kServerNow);
  const auto tasks = s.school().activity(child.uuid).tasks;
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].question, "1 + 1");
  // The time stays what the device wrote, without its zone and not corrected by the noted offset.
  // Sorting by it would put the second task first.
  EXPECT_EQ(tasks[0].at, "2026-01-04 09:00:00");
  EXPECT_EQ(tasks[1].question, "2 + 1");
}

// ---- removed children, revoked codes, foreign tokens ----

TEST_P(Sync, ARemovedChildIsErasedOnEveryLinkedRecordAndRefusedLater) {
  RunningServer s(database_);
  kz::MemoryRecord desk, tablet;
  const auto mia = joinNewChild(s, desk, "Mia K.");
  const auto ben = joinNewChild(s, desk, "Ben S.");
  ASSERT_NE(mia.uuid, ben.uuid);
  // Joining with the same code but no token gives the second device a token of its own for the
  // same child.
  const kz::JoinResult j = kz::joinClass(s.url(), mia.code, "");
  ASSERT_EQ(j.status, 200);
  tablet.setToken(j.token);
  tablet.link(mia.uuid);
  for (int n = 1; n <= 4; ++n) {
    desk.add(taskEvent(mia.uuid, n));
    desk.add(taskEvent(ben.uuid, n));
    // Numbers from 51 keep the tablet's tasks different from those of the desk.
    tablet.add(taskEvent(mia.uuid, 50 + n));
  }
  kz::SyncClient syncDesk(desk, {.url = s.url()}), syncTablet(tablet, {.url = s.url()});
  ASSERT_TRUE(syncDesk.syncNow().ok);
  ASSERT_TRUE(syncTablet.syncNow().ok);

  s.school().removeChild("3a", "Mia K.");
  EXPECT_TRUE(serverEvents(s.school(), mia.uuid).empty());
  // Both records practise on, offline; then they sync.
  desk.add(taskEvent(mia.uuid, 9));
  desk.add(taskEvent(ben.uuid, 9));
  tablet.add(taskEvent(mia.uuid, 59));
  // Pending events of a removed child must not make the sync fail: the record learns of the
  // removal, erases her events with the unsent one, and still delivers Ben's, which were recorded
  // among hers.
  ASSERT_TRUE(syncDesk.syncNow().ok);
  ASSERT_TRUE(syncTablet.syncNow().ok);
  for (kz::MemoryRecord* r : {&desk, &tablet}) {
    EXPECT_EQ(r->erased(), std::set<std::string>{mia.uuid});
    EXPECT_TRUE(r->recorded(mia.uuid).empty());
    EXPECT_TRUE(r->unacknowledged(10).empty());
  }
  EXPECT_EQ(serverEvents(s.school(), ben.uuid), desk.recorded(ben.uuid));
  EXPECT_EQ(desk.recorded(ben.uuid).size(), 5u);
  EXPECT_TRUE(serverEvents(s.school(), mia.uuid).empty());
  // A push for her is refused, with nothing stored; so is her code.
  json e = taskEvent(mia.uuid, 1);
  e["seq"] = 1;
  // A push built by hand gets past the client, which would no longer send her events. The fresh
  // epoch rules out a clash of numbers, so the 410 can come only from the removal.
  const Reply late = post(s, "/v1/push", desk.token(), pushBody(kz::makeEpoch(), {e}));
  EXPECT_EQ(late.status, 410);
  EXPECT_EQ(late.body["child"], mia.uuid);
  EXPECT_TRUE(serverEvents(s.school(), mia.uuid).empty());
  EXPECT_EQ(kz::joinClass(s.url(), mia.code, "").status, 404);
}

TEST_P(Sync, ARevokedCodeStopsTheSyncUntilANewCodeLinksAgain) {
  RunningServer s(database_);
  kz::MemoryRecord record;
  const auto child = joinNewChild(s, record, "Mia K.");
  record.add(taskEvent(child.uuid, 1));
  kz::SyncClient sync(record, {.url = s.url()});
  ASSERT_TRUE(sync.syncNow().ok);

  const std::string fresh = s.school().revokeCode("3a", "Mia K.");
  ASSERT_NE(fresh, child.code);
  record.add(taskEvent(child.uuid, 2));
  // A revoked code is no error for the client: the sync succeeds and holds the child's events back
  // until she is linked again.
  ASSERT_TRUE(sync.syncNow().ok);
  EXPECT_EQ(serverEvents(s.school(), child.uuid).size(), 1u);  // the second stays home
  EXPECT_EQ(record.recorded(child.uuid).size(), 2u);           // and is kept there
  json e = taskEvent(child.uuid, 3);
  e["seq"] = 1;
  // The server refuses by itself too, with 403 where a removed child gives 410: a revoked link can
  // be renewed, and the events are to be kept.
  const Reply refused = post(s, "/v1/push", record.token(), pushBody(kz::makeEpoch(), {e}));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["error"], "revoked");
  EXPECT_EQ(kz::joinClass(s.url(), child.code, record.token()).status, 404);

  // Joining takes the code in the form shown to people, and a device that sends its token keeps
  // it. Linking the child again then releases the second event, while the refused third one is
  // nowhere stored.
  const kz::JoinResult again = kz::joinClass(s.url(), kz::displayJoinCode(fresh), record.token());
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.token, record.token());
  record.link(again.child.id);
  ASSERT_TRUE(sync.syncNow().ok);
  EXPECT_EQ(serverEvents(s.school(), child.uuid), record.recorded(child.uuid));
}

TEST_P(Sync, ATokenPushesOnlyForItsOwnChildren) {
  RunningServer s(database_);
  kz::MemoryRecord mine, theirs;
  const auto mia = joinNewChild(s, mine, "Mia K.");
  const auto ben = joinNewChild(s, theirs, "Ben S.");
  ASSERT_NE(mine.token(), theirs.token());
  json forBen = taskEvent(ben.uuid, 1), forMia = taskEvent(mia.uuid, 1);
  forBen["seq"] = 2;
  forMia["seq"] = 1;
  // A batch is taken whole or not at all. The permitted event comes first, so storing one by one
  // would leave it behind before the refusal.
  const Reply r = post(s, "/v1/push", mine.token(), pushBody(kz::makeEpoch(), {forMia, forBen}));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "child");
  EXPECT_EQ(r.body["child"], ben.uuid);
  // Not even her own event of that batch went in.
  EXPECT_TRUE(serverEvents(s.school(), mia.uuid).empty());
  EXPECT_TRUE(serverEvents(s.school(), ben.uuid).empty());
  // No token, one of the right length that nobody holds, and one of the wrong length all get the
  // same 401.
  for (const std::string& token : {std::string(), std::string(64, 'a'), std::string("x")})
    EXPECT_EQ(post(s, "/v1/push", token, pushBody(kz::makeEpoch(), {forMia})).status, 401);
  EXPECT_EQ(pull(s, std::string(64, 'b'), 0).status, 401);
  // Its pull names its own child only.
  const Reply p = pull(s, mine.token(), 0);
  ASSERT_EQ(p.status, 200);
  ASSERT_EQ(p.body["children"].size(), 1u);
  EXPECT_EQ(p.body["children"][0]["id"], mia.uuid);
  EXPECT_EQ(p.body["children"][0]["class"], "3a");
  // The epoch of another device's token is not this one's.
  const std::string epoch = kz::makeEpoch();
  forBen["seq"] = 1;
  ASSERT_EQ(post(s, "/v1/push", theirs.token(), pushBody(epoch, {forBen})).status, 200);
  forMia["seq"] = 2;  // a number that epoch does not hold yet
  // An epoch belongs to the token that first pushed it. As number 2 is still free there, the 409
  // comes from the owner and not from a number used twice.
  const Reply clash = post(s, "/v1/push", mine.token(), pushBody(epoch, {forMia}));
  EXPECT_EQ(clash.status, 409);
  EXPECT_TRUE(serverEvents(s.school(), mia.uuid).empty());
}

TEST_P(Sync, ThePullIsVersionedByTheServer) {
  RunningServer s(database_);
  kz::MemoryRecord record;
  const auto mia = joinNewChild(s, record, "Mia K.");
  const Reply all = pull(s, record.token(), 0);
  ASSERT_EQ(all.status, 200);
  const std::int64_t v = all.body["version"];
  EXPECT_EQ(all.body["children"].size(), 1u);
  const Reply none = pull(s, record.token(), v);
  EXPECT_TRUE(none.body["children"].empty());
  EXPECT_EQ(none.body["version"], v);
  s.school().addChild("3a", "Ben S.");  // not on this token: no change for it
  EXPECT_TRUE(pull(s, record.token(), v).body["children"].empty());
  s.school().removeChild("3a", "Mia K.");
  // Asks again from the old version v: the removal must be listed and the version must have grown,
  // or a device that had already pulled would never hear of it.
  const Reply gone = pull(s, record.token(), v);
  EXPECT_EQ(gone.body["deletions"], json::array({mia.uuid}));
  EXPECT_GT(gone.body["version"].get<std::int64_t>(), v);
}

// ---- bad requests ----

TEST_P(Sync, MalformedAndOversizedBodiesGetA4xxAndChangeNothing) {
  RunningServer s(database_);
  kz::MemoryRecord record;
  const auto child = joinNewChild(s, record, "Mia K.");
  const std::string epoch = kz::makeEpoch();
  // Starts from a valid event and changes one thing, so a refusal can have no other cause.
  auto event = [&](auto change) {
    json e = taskEvent(child.uuid, 1);
    e["seq"] = 1;
    change(e);
    return e;
  };
  auto with = [&](const json& e) { return pushBody(epoch, {e}); };
  std::vector<json> tooMany;
  // All 501 are valid and numbered without a gap, so their count alone is refused.
  for (int n = 1; n <= 501; ++n) tooMany.push_back(event([&](json& e) { e["seq"] = n; }));
  // The last case is nothing but spaces, which is no JSON either. That it gets 413 and not 400
  // shows that the size is checked before the body is parsed.
  const struct {
    const char* name;
    std::string body;
    int status;
  } cases[] = {
      {"no JSON", "{\"epoch\": ", 400},
      {"an array", "[]", 400},
      {"no epoch", json{{"clock", "2026-01-01T00:00:00Z"}, {"events", json::array()}}.dump(), 400},
      {"short epoch", pushBody("abc", {}), 400},
      {"upper-case epoch", pushBody(std::string(32, 'A'), {}), 400},
      {"no clock", json{{"epoch", epoch}, {"events", json::array()}}.dump(), 400},
      {"clock not a time", pushBody(epoch, {}, "gestern"), 400},
      {"events not a list",
       json{{"epoch", epoch}, {"clock", "2026-01-01T00:00:00Z"}, {"events", 5}}.dump(), 400},
      {"seq 0", with(event([](json& e) { e["seq"] = 0; })), 400},
      {"seq negative", with(event([](json& e) { e["seq"] = -4; })), 400},
      {"seq as text", with(event([](json& e) { e["seq"] = "1"; })), 400},
      {"no child", with(event([](json& e) { e.erase("child"); })), 400},
      {"child not a uuid", with(event([](json& e) { e["child"] = "Mia"; })), 400},
      {"unknown kind", with(event([](json& e) { e["k"] = "delete"; })), 400},
      {"an extra field", with(event([](json& e) { e["sql"] = "DROP TABLE events"; })), 400},
      {"a text too long", with(event([](json& e) { e["q"] = std::string(201, '1'); })), 400},
      {"a topic out of range", with(event([](json& e) { e["t"] = 10000; })), 400},
      {"seconds negative", with(event([](json& e) { e["s"] = -1; })), 400},
      {"first try not a bool", with(event([](json& e) { e["f"] = 1; })), 400},
      {"at not a time", with(event([](json& e) { e["at"] = "2026-13-01T00:00:00Z"; })), 400},
      {"one seq twice, different",
       pushBody(epoch, {event([](json&) {}), event([](json& e) { e["w"] = 2; })}), 400},
      {"501 events", pushBody(epoch, tooMany), 413},
      {"over 1 MiB", std::string(kz::kMaxBody + 1, ' '), 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = post(s, "/v1/push", record.token(), c.body);
    EXPECT_EQ(r.status, c.status);
  }
  EXPECT_TRUE(serverEvents(s.school(), child.uuid).empty());
  // A refused push does not count as a sign of life from the device either.
  EXPECT_FALSE(s.school().devices()[0].seen.has_value());
  // The good event then goes in under the same epoch: nothing of the above was kept.
  const Reply good = post(s, "/v1/push", record.token(), with(event([](json&) {})));
  EXPECT_EQ(good.status, 200) << good.body;
  EXPECT_EQ(good.body["acked"], 1);
  // The other requests check their input too.
  httplib::Client c(s.url());
  const auto badSince =
      c.Get("/v1/pull?since=abc", {{"Authorization", "Bearer " + record.token()}});
  ASSERT_TRUE(badSince);
  EXPECT_EQ(badSince->status, 400);
  EXPECT_EQ(post(s, "/v1/join", "", "{\"code\": 5}").status, 400);
  EXPECT_EQ(post(s, "/v1/join", "", "nonsense").status, 400);
}

TEST_P(Sync, OnlyTheApiAnswersPagesOfOtherOrigins) {
  RunningServer s(database_);
  kz::MemoryRecord record;
  const auto child = joinNewChild(s, record, "Mia K.");
  httplib::Client c(s.url());
  const httplib::Headers from = {{"Origin", "http://localhost:8080"}};
  // Builds the preflight a browser sends before a request with a bearer token or a JSON body;
  // without a fitting answer it never sends the request itself.
  auto asked = [&](const char* method, const char* headers) {
    httplib::Headers h = from;
    h.emplace("Access-Control-Request-Method", method);
    h.emplace("Access-Control-Request-Headers", headers);
    return h;
  };
  // The browser asks first for what the page sends: a bearer token and JSON.
  for (const auto& [path, method] : {std::pair{"/v1/push", "POST"}, std::pair{"/v1/join", "POST"},
                                     std::pair{"/v1/pull", "GET"}}) {
    SCOPED_TRACE(path);
    const auto pre = c.Options(path, asked(method, "authorization,content-type"));
    ASSERT_TRUE(pre);
    EXPECT_TRUE(pre->status >= 200 && pre->status < 300) << pre->status;
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find(method),
              std::string::npos);
    const std::string allowed = pre->get_header_value("Access-Control-Allow-Headers");
    EXPECT_NE(allowed.find("Authorization"), std::string::npos) << allowed;
    EXPECT_NE(allowed.find("Content-Type"), std::string::npos) << allowed;
    // Browsers do not accept "*" together with credentials, and the API needs none, since its
    // token travels in a header and not in a cookie.
    EXPECT_FALSE(pre->has_header("Access-Control-Allow-Credentials"));
  }
  // Every answer of the API may be read there, a refusal as well.
  httplib::Headers withToken = from;
  withToken.emplace("Authorization", "Bearer " + record.token());
  json event = taskEvent(child.uuid, 1);
  event["seq"] = 1;
  const auto pushed =
      c.Post("/v1/push", withToken, pushBody(kz::makeEpoch(), {event}), "application/json");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->status, 200);
  EXPECT_EQ(pushed->get_header_value("Access-Control-Allow-Origin"), "*");
  const auto refused = c.Post("/v1/join", from, "{\"code\": \"00000000\"}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 404);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "*");
  // The teachers' pages go by a cookie: no other origin may use or read them.
  for (const auto& r :
       {c.Get("/lehrer/", from), c.Options("/lehrer/", asked("POST", "content-type")),
        c.Post("/lehrer/", from, "name=x&passwort=y", "application/x-www-form-urlencoded"),
        c.Get("/lehrer/klasse/3a", from)}) {
    ASSERT_TRUE(r);
    // The status does not matter here: without this header the browser keeps the answer from a
    // page of another origin.
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin")) << r->status;
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Methods")) << r->status;
  }
}

TEST_P(Sync, WrongJoinCodesAreLimitedPerPeer) {
  // The server reads this variable through the reference, so the test can pass the waiting time
  // without sleeping. It is declared before the server and so outlives it.
  std::int64_t now = kServerNow;
  RunningServer s(database_, [&now] { return now; });
  s.school().addClass("3a", "");
  const std::string code = s.school().addChild("3a", "Mia K.");
  for (int i = 0; i < kz::kJoinTries; ++i)
    EXPECT_EQ(kz::joinClass(s.url(), "ZZZZZZZZ", "").status, 404) << i;
  // Even the right code is refused once the tries are used up, otherwise guessing could go on
  // during the block. The plain client is used because the test needs the Retry-After header.
  const auto blocked =
      httplib::Client(s.url()).Post("/v1/join", json{{"code", code}}.dump(), "application/json");
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->status, 429);
  // The clock has not moved since the first wrong try, so the whole window is still to wait;
  // moving it by exactly that much is enough.
  EXPECT_EQ(blocked->get_header_value("Retry-After"), std::to_string(kz::kJoinWindow));
  now += kz::kJoinWindow;
  const kz::JoinResult later = kz::joinClass(s.url(), code, "");
  EXPECT_EQ(later.status, 200) << later.error;
  EXPECT_EQ(later.child.name, "Mia K.");
  EXPECT_EQ(later.token.size(), 64u);
}

TEST_P(Sync, ServersSharingADatabaseShareEverySession) {
  RunningServer one(database_), two(database_);
  kz::MemoryRecord record;
  const auto child = joinNewChild(one, record, "Mia K.");
  record.add(taskEvent(child.uuid, 1));
  // The token was given out by the other server, so it and the watermark must be kept in the
  // database and not in one server's memory.
  ASSERT_TRUE(kz::SyncClient(record, {.url = two.url()}).syncNow().ok);
  record.add(taskEvent(child.uuid, 2));
  ASSERT_TRUE(kz::SyncClient(record, {.url = one.url()}).syncNow().ok);
  EXPECT_EQ(record.watermark(), 2);
  EXPECT_EQ(serverEvents(two.school(), child.uuid), record.recorded(child.uuid));
}

// ---- the client off the child's path ----

TEST_P(Sync, TheClientBacksOffWhileTheServerIsAwayAndSendsWhenItIsBack) {
  int port = 0;
  kz::MemoryRecord record;
  std::string uuid;
  {
    // This server lives just long enough to link the child and to yield a port where nothing
    // answers afterwards.
    RunningServer first(database_);
    port = first.port();
    uuid = joinNewChild(first, record, "Mia K.").uuid;
  }
  for (int n = 1; n <= 3; ++n) record.add(taskEvent(uuid, n));
  kz::SyncClient client(record, {.url = "http://127.0.0.1:" + std::to_string(port),
                                 .afterEvent = std::chrono::milliseconds(1),
                                 .firstRetry = std::chrono::milliseconds(10),
                                 .longestRetry = std::chrono::milliseconds(80)});
  client.start();
  std::set<long> delays;
  // The delay doubles from 10 ms up to the longest: 10, 20, 40, 80. Polling may miss a step, so
  // the check below asks only that the values seen belong to that row, not that all were seen.
  ASSERT_TRUE(waitFor([&] {
    delays.insert(static_cast<long>(client.retryDelay().count()));
    return client.retryDelay().count() == 80;
  }));
  for (long d : delays) EXPECT_TRUE(d == 10 || d == 20 || d == 40 || d == 80) << d;
  client.nudge();  // returns at once, as on a child's keypress
  ASSERT_TRUE(client.lastResult().has_value());
  EXPECT_FALSE(client.lastResult()->ok);
  EXPECT_EQ(record.watermark(), 0);

  kz::ServeOptions o;
  o.host = "127.0.0.1";
  // The client keeps its address, so the new server has to take the same port.
  o.port = port;
  kz::School school(database_);
  kz::SyncServer back(school, o);
  std::string error;
  ASSERT_TRUE(back.bind(error)) << error;
  // run() blocks until stop(), hence a thread of its own. From here to join() the checks are
  // EXPECT: an ASSERT would leave the test with the thread still joinable, and its destructor
  // would end the whole program.
  std::thread serving([&] { back.run(); });
  EXPECT_TRUE(waitFor([&] { return record.watermark() == 3; }));
  // A success sets the delay back to the first step, so the next outage starts again at 10 ms.
  EXPECT_TRUE(waitFor([&] { return client.retryDelay().count() == 10; }));
  record.add(taskEvent(uuid, 4));
  client.nudge();
  EXPECT_TRUE(waitFor([&] { return record.watermark() == 4; }));
  // The client stops first so that it does not meet a vanishing server, and stop() must come
  // before join(), which would otherwise wait forever.
  client.stop();
  back.stop();
  serving.join();
  EXPECT_EQ(serverEvents(school, uuid), record.recorded(uuid));
}

// Runs the tests above once for each value of KZ_BACKENDS, which GetParam() hands to SetUp.
INSTANTIATE_TEST_SUITE_P(Backends, Sync, KZ_BACKENDS);

}  // namespace
