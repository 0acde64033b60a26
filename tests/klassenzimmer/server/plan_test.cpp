// The teacher's planning on a running server: weekly plans reaching the devices of the right
// children only, the pages behind the login refusing forgeries, and the worksheets and join
// cards read back from their PDFs as a teacher's tools read them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <set>

#include "klassenzimmer/server/login.h"
#include "klassenzimmer/sync/identity.h"
#include "klassenzimmer/sync/store_record.h"
#include "klassenzimmer/sync/sync_client.h"
#include "lernstand/sqlite_store.h"
#include "tests/klassenzimmer/server/harness.h"
#include "tests/klassenzimmer/sheets/pdf_reading.h"
#include "tests/klassenzimmer/sheets/worksheet_reading.h"
#include "tests/lernstand/record_db.h"
#include "tests/support/run_process.h"

namespace {

using kz_test::Browser;
using kz_test::loggedIn;
using kz_test::RunningServer;
using nlohmann::json;

// 2026-03-04 09:00 UTC, a Wednesday.
constexpr std::int64_t kNow = 1772614800;

// Fixture for tests against a real server on a fresh database of the backend the parameter names.
// The tests act as the school's administrator through school() and as a device through join() and
// pull(), so a plan is followed from where it is stored to the JSON a device receives.
// TeacherPages builds on it and adds logged-in teachers.
class Plans : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KZ_DATABASE_OR_SKIP(GetParam(), db_);
    // The clock stands still at kNow. Which plans are sent depends on today's date, so the fixed
    // days in the tests hold on whatever day they run.
    server_ = std::make_unique<RunningServer>(db_, [] { return kNow; });
  }
  kz::School& school() { return server_->school(); }

  // A new device joined to the child (with its token, when it has one already).
  std::string join(const std::string& className, const std::string& name,
                   const std::string& token = "") {
    // The code is looked up at each call and not kept, because revokeCode() gives a child a new
    // one.
    const auto codes = school().joinCodes(className);
    const auto it =
        std::find_if(codes.begin(), codes.end(), [&](const auto& c) { return c.first == name; });
    // EXPECT and not ASSERT: an ASSERT returns without a value, which a function returning a
    // string does not allow.
    EXPECT_NE(it, codes.end()) << name;
    // With an empty token the server makes a new device. With the token of an earlier join the
    // child is added to that device, so one pull then covers several children.
    const kz::JoinResult j = kz::joinClass(server_->url(), it->second, token);
    EXPECT_EQ(j.status, 200) << j.error;
    return j.token;
  }
  // Asks over plain HTTP and not through SyncClient, so the tests see the server's JSON itself.
  // The default since of 0 asks from the beginning; a version from an earlier pull asks as a
  // device does that already has that state.
  json pull(const std::string& token, std::int64_t since = 0) {
    httplib::Client c(server_->url());
    const auto r =
        c.Get("/v1/pull?since=" + std::to_string(since), {{"Authorization", "Bearer " + token}});
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body) : json();
  }
  // The topics of each assignment the device got, by child uuid.
  std::map<std::string, std::multiset<int>> assigned(const std::string& token) {
    // A multiset keeps a topic that was sent twice as two entries, so a plan delivered double
    // fails the comparison. A child without assignments gets no entry at all.
    std::map<std::string, std::multiset<int>> out;
    const json got = pull(token);
    for (const json& a : got["assignments"])
      for (int t : a["topics"]) out[a["child"].get<std::string>()].insert(t);
    return out;
  }

  // Kept beside the server because the mathe test opens a second server, with another clock, on
  // the same database.
  std::string db_;
  std::unique_ptr<RunningServer> server_;
};

// Class 3a: Mia and Ben in group Rot, Ida in Blau; class 3b: Ole.
void makeClasses(kz::School& s) {
  // The classes come first, then children and groups, and the memberships last, since each step
  // names what an earlier one made. The empty string stands where the pages' set-up gives a
  // teacher's name.
  s.addClass("3a", "");
  s.addClass("3b", "");
  for (const char* name : {"Mia", "Ben", "Ida"}) s.addChild("3a", name);
  s.addChild("3b", "Ole");
  s.addGroup("3a", "Rot");
  s.addGroup("3a", "Blau");
  s.addToGroup("3a", "Rot", "Mia");
  s.addToGroup("3a", "Rot", "Ben");
  s.addToGroup("3a", "Blau", "Ida");
}

TEST_P(Plans, APlanReachesThePullOfItsChildrenOnly) {
  makeClasses(school());
  // A plan with neither group nor child is for the whole class. This one gives topic 101 to Mia,
  // Ben and Ida.
  school().addPlan("3a", {.topics = {101}, .from = "2026-03-02", .to = "2026-03-06"});
  school().addPlan(
      "3a", {.group = "Rot", .topics = {111, 112}, .from = "2026-03-02", .to = "2026-03-06"});
  school().addPlan("3a",
                   {.child = "Ida", .topics = {203}, .from = "2026-03-04", .to = "2026-03-04"});
  school().addPlan("3b", {.topics = {102}, .from = "2026-03-02", .to = "2026-03-06"});
  // Ended a week ago and longer: no longer sent; ended within the week: still sent.
  school().addPlan("3a", {.topics = {104}, .from = "2026-02-16", .to = "2026-02-24"});
  // The edge of the week: on 4 March this plan ended exactly 7 days ago and is still sent, while
  // the one above ended 8 days ago and is not. So 105 is expected for all of 3a and 104 for
  // nobody.
  school().addPlan("3a", {.topics = {105}, .from = "2026-02-23", .to = "2026-02-25"});
  // A plan to come is sent already.
  school().addPlan("3a",
                   {.child = "Mia", .topics = {106}, .from = "2026-03-09", .to = "2026-03-13"});

  // Each set is the sum of the class's, the group's and the child's own plans. Mia has 101 and 105
  // from the class, 111 and 112 from Rot and 106 of her own; Ben has the same without 106.
  const std::map<std::string, std::multiset<int>> want = {{"Mia", {101, 105, 106, 111, 112}},
                                                          {"Ben", {101, 105, 111, 112}},
                                                          {"Ida", {101, 105, 203}},
                                                          {"Ole", {102}}};
  for (const auto& [name, topics] : want) {
    const std::string cls = name == "Ole" ? "3b" : "3a";
    // No token is passed, so each child gets a device of its own and every assignment in its pull
    // must carry that child's uuid.
    const std::string token = join(cls, name);
    const std::string uuid = school().child(cls, name).uuid;
    const json got = pull(token);
    std::multiset<int> all;
    for (const json& a : got["assignments"]) {
      EXPECT_EQ(a["child"], uuid) << name;
      for (int t : a["topics"]) all.insert(t);
    }
    EXPECT_EQ(all, topics) << name;
  }
  // The days go as given.
  const json ida = pull(join("3a", "Ida"))["assignments"];
  // Ida's pull also holds the class's plans, so her own is found by its topic and not by its place
  // in the list.
  const auto own = std::find_if(ida.begin(), ida.end(),
                                [](const json& a) { return a["topics"] == json::array({203}); });
  // ASSERT, because the next lines dereference the iterator.
  ASSERT_NE(own, ida.end());
  EXPECT_EQ((*own)["from"], "2026-03-04");
  EXPECT_EQ((*own)["to"], "2026-03-04");
}

// One device is shared by three children of two classes. Each assignment must name the child it is
// for, as the device could not tell them apart otherwise.
TEST_P(Plans, ADeviceGetsThePlansOfEachOfItsChildrenUnderTheirOwnId) {
  makeClasses(school());
  school().addPlan("3a",
                   {.child = "Mia", .topics = {111}, .from = "2026-03-02", .to = "2026-03-06"});
  school().addPlan("3b", {.topics = {102}, .from = "2026-03-02", .to = "2026-03-06"});
  const std::string token = join("3a", "Mia");
  // Passing Mia's token puts Ole, and then Ben, on her device. The first token stays in use for
  // the pull below.
  join("3b", "Ole", token);
  join("3a", "Ben", token);
  const auto got = assigned(token);
  // Ben is linked but missing here: the plan in 3a is for Mia alone, so he must not appear even
  // with an empty list.
  const std::map<std::string, std::multiset<int>> want = {
      {school().child("3a", "Mia").uuid, {111}}, {school().child("3b", "Ole").uuid, {102}}};
  EXPECT_EQ(got, want);
}

TEST_P(Plans, ChangesReachTheNextPullWithANewVersion) {
  makeClasses(school());
  // Both devices join before the version is read, so that adding the plan is the one change
  // between the two pulls compared.
  const std::string mia = join("3a", "Mia"), ben = join("3a", "Ben");
  const std::int64_t before = pull(ben)["version"];
  const std::int64_t plan = school().addPlan(
      "3a", {.group = "Rot", .topics = {111}, .from = "2026-03-02", .to = "2026-03-06"});
  // Asks from the version the device already has. An answer whose version did not rise would leave
  // the device believing it was up to date.
  json after = pull(ben, before);
  EXPECT_GT(after["version"].get<std::int64_t>(), before);
  ASSERT_EQ(after["assignments"].size(), 1u);
  EXPECT_EQ(after["assignments"][0]["id"], plan);

  // Out of the group: the group's plan goes from Ben's devices, stays on Mia's.
  const std::int64_t v1 = after["version"];
  school().removeFromGroup("3a", "Rot", "Ben");
  after = pull(ben, v1);
  EXPECT_GT(after["version"].get<std::int64_t>(), v1);
  // A plan that no longer applies is simply absent from the list; the test expects no separate
  // notice of its removal. A device therefore has to take the list as the whole of what is valid
  // now.
  EXPECT_TRUE(after["assignments"].empty());
  EXPECT_EQ(pull(mia)["assignments"].size(), 1u);

  // Read anew from Mia's device, so the rise checked below comes from removePlan() and not from
  // the change to the group.
  const std::int64_t v2 = pull(mia)["version"];
  school().removePlan("3a", plan);
  after = pull(mia, v2);
  EXPECT_GT(after["version"].get<std::int64_t>(), v2);
  EXPECT_TRUE(after["assignments"].empty());
}

// Covers the ways a child or group drops out after its plan was stored. The devices joined
// earlier, and their tokens must still get a 200 from pull(), with an empty list and not an error.
TEST_P(Plans, RemovedRevokedAndErasedChildrenGetNoPlans) {
  makeClasses(school());
  school().addPlan("3a", {.topics = {101}, .from = "2026-03-02", .to = "2026-03-06"});
  school().addPlan("3a",
                   {.child = "Ida", .topics = {203}, .from = "2026-03-02", .to = "2026-03-06"});
  const std::string mia = join("3a", "Mia"), ida = join("3a", "Ida");
  school().revokeCode("3a", "Mia");
  // Revoking the code cuts off the devices that had already joined with it, not just later joins.
  // Mia is still in the class and its plan for 101 still stands.
  EXPECT_TRUE(pull(mia)["assignments"].empty());
  school().removeChild("3a", "Ida");
  EXPECT_TRUE(pull(ida)["assignments"].empty());
  // Ida's own plan went with her.
  for (const kz::Plan& p : school().plans("3a")) EXPECT_TRUE(p.child.empty());
  // The group's plan goes with the group.
  school().addPlan("3a",
                   {.group = "Rot", .topics = {111}, .from = "2026-03-02", .to = "2026-03-06"});
  school().removeGroup("3a", "Rot");
  for (const kz::Plan& p : school().plans("3a")) EXPECT_TRUE(p.group.empty());
}

// Each case is wrong in one respect and otherwise valid, so a refusal can be put down to the rule
// the case is named after.
TEST_P(Plans, AWrongPlanIsRefusedAndNothingIsStored) {
  makeClasses(school());
  const struct {
    const char* what;
    kz::Plan plan;
  } cases[] = {
      {"not a topic", {.topics = {999}, .from = "2026-03-02", .to = "2026-03-06"}},
      {"no topic", {.topics = {}, .from = "2026-03-02", .to = "2026-03-06"}},
      {"last day first", {.topics = {101}, .from = "2026-03-06", .to = "2026-03-02"}},
      {"no such day", {.topics = {101}, .from = "2026-02-30", .to = "2026-03-06"}},
      {"not a day", {.topics = {101}, .from = "4.3.2026", .to = "2026-03-06"}},
      {"unknown group",
       {.group = "Grün", .topics = {101}, .from = "2026-03-02", .to = "2026-03-06"}},
      {"child of another class",
       {.child = "Ole", .topics = {101}, .from = "2026-03-02", .to = "2026-03-06"}},
      {"group and child",
       {.group = "Rot", .child = "Mia", .topics = {101}, .from = "2026-03-02", .to = "2026-03-06"}},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(school().addPlan("3a", c.plan), kz::AdminError) << c.what;
    // Checked after every case, so a plan that was stored although the call threw is blamed on the
    // right one.
    EXPECT_TRUE(school().plans("3a").empty()) << c.what;
  }
  // The inner addPlan() runs first and is meant to succeed; its id belongs to 3a, so removing it
  // through 3b must throw. Had the inner call thrown instead, this line would pass all the same,
  // but the count of 1 below would not.
  EXPECT_THROW(school().removePlan(
                   "3b", school().addPlan(
                             "3a", {.topics = {101}, .from = "2026-03-02", .to = "2026-03-06"})),
               kz::AdminError);
  EXPECT_EQ(school().plans("3a").size(), 1u);
}

// ---- The pages, through a teacher's browser ------------------------------------------------

class TeacherPages : public Plans {
 protected:
  // Adds two teachers with a class each and logs both in. The classes are made here and not by
  // makeClasses(), because the pages' access rules depend on which teacher a class belongs to.
  void SetUp() override {
    Plans::SetUp();
    // A skip in Plans::SetUp() leaves just that function. Without this check the set-up would go
    // on with no server behind server_.
    if (IsSkipped()) return;
    school().addTeacher("Frau Berg", "geheim-berg");
    school().addTeacher("Herr Kuhn", "geheim-kuhn");
    school().addClass("3a", "Frau Berg");
    school().addClass("3b", "Herr Kuhn");
    for (const char* name : {"Mia", "Ben", "Ida"}) school().addChild("3a", name);
    school().addChild("3b", "Ole");
    school().addGroup("3a", "Rot");
    school().addToGroup("3a", "Rot", "Mia");
    school().addToGroup("3a", "Rot", "Ben");
    berg = loggedIn(server_->url(), "Frau Berg", "geheim-berg");
    kuhn = loggedIn(server_->url(), "Herr Kuhn", "geheim-kuhn");
  }
  // Solved tasks of a topic pushed from a device of the child: right at the first try or not.
  void practised(const std::string& name, int topic, int count, bool firstTry) {
    // Each call joins a device of its own, so the pushes of several calls do not share one.
    const std::string token = join("3a", name);
    json events = json::array();
    for (int i = 0; i < count; ++i) {
      json e = kz::taskEvent({.topic = topic,
                              .question = std::to_string(i) + " + 1",
                              .expected = std::to_string(i + 1),
                              .wrongTries = firstTry ? 0 : 1,
                              .firstTry = firstTry,
                              .seconds = 2},
                             "2026-03-03T10:00:05+01:00");
      e["child"] = school().child("3a", name).uuid;
      e["run"] = 1;
      events.push_back(e);
    }
    // ASSERT in a helper ends the helper and not the test: the failure is recorded, but the
    // calling test goes on.
    ASSERT_EQ(kz_test::pushEvents(server_->url(), token, events), 200);
  }
  Browser berg, kuhn;
};

// There are two limits, one per name and one per peer. The test first fills the name's limit with
// a single unknown name, then the peer's with many, and tells them apart by using every later name
// once.
TEST_P(TeacherPages, AnUnknownNameIsRefusedAndCountsTowardTheLimits) {
  // Refused as a wrong password is, until the name's limit is reached.
  for (int i = 0; i < kz::kLoginTriesPerName; ++i) {
    // The password is a real teacher's, so the refusal must come from the name.
    const auto r = kz_test::logIn(server_->url(), "Frau Unbekannt", "geheim-berg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << i;
    EXPECT_TRUE(r->get_header_value("Set-Cookie").find("kz_sitzung=") == std::string::npos);
  }
  // One try more than kLoginTriesPerName allows, so the answer changes from 401 to 429.
  const auto limited = kz_test::logIn(server_->url(), "Frau Unbekannt", "geheim-berg");
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  // Unknown names fill the peer's limit as well (each a name of its own, within the limit);
  // then a teacher's right password waits too.
  int refused = 0;
  for (;; ++refused) {
    // Bounds the loop, which would never end if unknown names were not counted. The tries made
    // above came from the same peer, so the 429 has to arrive before kLoginTriesPerPeer new names
    // are used up.
    ASSERT_LT(refused, kz::kLoginTriesPerPeer) << "the peer's limit does not count them";
    const auto r = kz_test::logIn(server_->url(), "Niemand " + std::to_string(refused), "x");
    ASSERT_TRUE(r);
    if (r->status == 429) break;
    EXPECT_EQ(r->status, 401) << refused;
  }
  // At least one new name still got a 401. The 429 above was therefore the limit of that one name
  // and not already the peer's.
  EXPECT_GT(refused, 0);
  const auto teacher = kz_test::logIn(server_->url(), "Frau Berg", "geheim-berg");
  ASSERT_TRUE(teacher);
  // This name has no failed tries of its own, so the 429 can only come from the peer's limit.
  EXPECT_EQ(teacher->status, 429);
}

TEST_P(TeacherPages, FormsWithoutTheTokenOrFromAnotherTeacherChangeNothing) {
  const std::string path = "/lehrer/klasse/3a/wochenplan";
  const httplib::Params plan = {{"aktion", "plan"},
                                {"fuer", "klasse"},
                                {"von", "2026-03-02"},
                                {"bis", "2026-03-06"},
                                {"themen", "111, 112"}};
  // Takes the form by value, so plan stays without a token for the next case. An empty csrf leaves
  // the field out altogether, which is what "no token" means here.
  auto with = [](httplib::Params p, const std::string& csrf) {
    if (!csrf.empty()) p.emplace("csrf", csrf);
    return p;
  };
  const Browser stranger{server_->url(), "", ""};
  const struct {
    const char* what;
    // A reference, not a copy: the check further down compares its address with that of kuhn,
    // which would never match a copy.
    const Browser& who;
    std::string csrf;
    // 403 answers a token that does not fit the session. Herr Kuhn's token does fit his, so his
    // 404 comes from the class not being his. Without a session the answer is a redirect, 303.
    int status;
  } cases[] = {
      {"no token", berg, "", 403},
      {"a wrong token", berg, std::string(64, 'a'), 403},
      {"another session's token", berg, kuhn.csrf, 403},
      {"another teacher's class", kuhn, kuhn.csrf, 404},
      {"no session", stranger, berg.csrf, 303},
  };
  for (const auto& c : cases) {
    // Three kinds of change are tried: a new plan, a new group and a member taken out. Each would
    // leave its own trace in the checks after the loop.
    for (const httplib::Params& form :
         {with(plan, c.csrf), with({{"aktion", "gruppe"}, {"gruppe", "Blau"}}, c.csrf),
          with({{"aktion", "mitglied-weg"}, {"gruppe", "Rot"}, {"kind", "Mia"}}, c.csrf)}) {
      const auto r = c.who.post(path, form);
      ASSERT_TRUE(r) << c.what;
      EXPECT_EQ(r->status, c.status) << c.what;
    }
    // The status alone would not do, since a form that succeeds answers 303 too, as the request
    // without a session does. What the school has stored settles it.
    EXPECT_TRUE(school().plans("3a").empty()) << c.what;
    EXPECT_EQ(school().groups("3a"), std::vector<std::string>{"Rot"}) << c.what;
    // The members come back sorted by name, although Mia was added before Ben.
    EXPECT_EQ(school().groupMembers("3a", "Rot"), (std::vector<std::string>{"Ben", "Mia"}))
        << c.what;
    // Nor do the other teacher's eyes see the class's pages or PDFs.
    if (&c.who == &kuhn)
      for (const char* page : {"wochenplan", "arbeitsblaetter", "karten"}) {
        const auto r = kuhn.get("/lehrer/klasse/3a/" + std::string(page));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << page;
        EXPECT_EQ(r->body.find("Mia"), std::string::npos) << page;
      }
  }
  const auto sheets = berg.post("/lehrer/klasse/3a/arbeitsblaetter",
                                {{"gruppe", ""}, {"art", "thema"}, {"thema", "111"}});
  ASSERT_TRUE(sheets);
  // Making worksheets needs the token as well, though it returns a PDF and adds neither plan nor
  // group.
  EXPECT_EQ(sheets->status, 403);

  // With its token the same form does it, and the page shows it.
  const auto r = berg.post(path, with(plan, berg.csrf));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303);
  ASSERT_EQ(school().plans("3a").size(), 1u);
  // The form's text "111, 112" has become two numbers; the blank after the comma does no harm.
  EXPECT_EQ(school().plans("3a")[0].topics, (std::vector<int>{111, 112}));
  const auto page = berg.get(path);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("data-plan=\"" + std::to_string(school().plans("3a")[0].id) + "\""),
            std::string::npos);
  EXPECT_NE(page->body.find("02.03.2026"), std::string::npos);
}

TEST_P(TeacherPages, ThePagesManageGroupsAndPlans) {
  const std::string path = "/lehrer/klasse/3a/wochenplan";
  // Adds the token to each form and reduces the answer to its status. No answer at all becomes 0,
  // which none of the expected codes equals.
  auto post = [&](httplib::Params form) {
    form.emplace("csrf", berg.csrf);
    const auto r = berg.post(path, form);
    return r ? r->status : 0;
  };
  EXPECT_EQ(post({{"aktion", "gruppe"}, {"gruppe", "Blau"}}), 303);
  EXPECT_EQ(post({{"aktion", "mitglied"}, {"gruppe", "Blau"}, {"kind", "Ida"}}), 303);
  EXPECT_EQ(post({{"aktion", "mitglied-weg"}, {"gruppe", "Rot"}, {"kind", "Ben"}}), 303);
  EXPECT_EQ(school().groupMembers("3a", "Blau"), std::vector<std::string>{"Ida"});
  EXPECT_EQ(school().groupMembers("3a", "Rot"), std::vector<std::string>{"Mia"});
  // The field "fuer" says whom the plan is for: "klasse", "gruppe:" with a group's name or "kind:"
  // with a child's name.
  EXPECT_EQ(post({{"aktion", "plan"},
                  {"fuer", "gruppe:Blau"},
                  {"von", "2026-03-02"},
                  {"bis", "2026-03-06"},
                  {"themen", "203"}}),
            303);
  EXPECT_EQ(post({{"aktion", "plan"},
                  {"fuer", "kind:Mia"},
                  {"von", "2026-03-02"},
                  {"bis", "2026-03-06"},
                  {"themen", "111"}}),
            303);
  auto plans = school().plans("3a");
  ASSERT_EQ(plans.size(), 2u);
  // The plans are expected in the order they were added. The removal at the end relies on it: it
  // takes plans[0], the group's, and Mia's must remain.
  EXPECT_EQ(plans[0].group, "Blau");
  EXPECT_EQ(plans[1].child, "Mia");
  // A wrong plan: the page again with the reason, nothing stored.
  httplib::Params wrong = {{"aktion", "plan"},    {"fuer", "klasse"}, {"von", "2026-03-06"},
                           {"bis", "2026-03-02"}, {"themen", "111"},  {"csrf", berg.csrf}};
  // Posted without the helper above, since the reason is in the body and the helper returns the
  // status alone.
  const auto r = berg.post(path, wrong);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(r->body.find("Der letzte Tag liegt vor dem ersten."), std::string::npos);
  EXPECT_EQ(school().plans("3a").size(), 2u);
  EXPECT_EQ(post({{"aktion", "plan-weg"}, {"plan", std::to_string(plans[0].id)}}), 303);
  plans = school().plans("3a");
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].child, "Mia");
}

TEST_P(TeacherPages, AGroupsWorksheetsHaveAPagePerChildWithRightAnswers) {
  const auto r =
      berg.post("/lehrer/klasse/3a/arbeitsblaetter",
                {{"csrf", berg.csrf}, {"gruppe", "Rot"}, {"art", "thema"}, {"thema", "111"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/pdf");
  const auto pages = worksheet_reading::readPages(r->body);
  // ASSERT, because the loop uses the page's index for the two names below; a third page would
  // read past their end.
  ASSERT_EQ(pages.size(), 2u);
  const char* names[] = {"Ben", "Mia"};  // the group's children, by name; not Ida
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The date printed on the sheet is that of the server's fixed clock, 4 March 2026.
    EXPECT_TRUE(std::regex_search(
        pages[i].text, std::regex(std::string("Name: ") + names[i] + " +Datum: 04\\.03\\.2026")))
        << pages[i].text;
    EXPECT_NE(pages[i].text.find("Die Reihen 2, 3 und 4"), std::string::npos);
    worksheet_reading::expectRightTasks(pages[i], names[i]);
  }
  // Not a topic, or a group of another class: refused with the reason.
  for (const httplib::Params& form :
       {httplib::Params{{"csrf", berg.csrf}, {"gruppe", ""}, {"art", "thema"}, {"thema", "999"}},
        httplib::Params{
            {"csrf", berg.csrf}, {"gruppe", "Gelb"}, {"art", "thema"}, {"thema", "111"}}}) {
    const auto bad = berg.post("/lehrer/klasse/3a/arbeitsblaetter", form);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(bad->body.find("class=\"fehler\""), std::string::npos);
  }
}

// The three children cover the three cases: Mia has a topic answered wrongly at first, Ben has
// mastered what he did, and Ida has done nothing.
TEST_P(TeacherPages, AFoerderblattDrawsOnlyFromTheChildsTopicsToPractiseAgain) {
  practised("Mia", 101, 6, false);  // to practise again
  practised("Mia", 203, 6, true);   // mastered
  practised("Ben", 102, 6, true);   // nothing to practise
  const auto r = berg.post("/lehrer/klasse/3a/arbeitsblaetter",
                           {{"csrf", berg.csrf}, {"gruppe", ""}, {"art", "foerder"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const auto pages = worksheet_reading::readPages(r->body);
  // The empty group asks for the whole class, yet one page comes out: children with nothing to
  // practise get none, not a blank sheet.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].text.find("Name: Mia"), std::string::npos);
  worksheet_reading::expectRightTasks(pages[0], "Mia");
  // Mia also did 203, without mistakes. A task of that topic here would mean the sheet draws from
  // all she has done.
  for (const auto& t : pages[0].tasks) EXPECT_EQ(t.topic, 101) << t.question;
  // Those left out are named, in the answer and on the page.
  EXPECT_EQ(r->get_header_value("X-Ohne-Foerderblatt"), "Ben,Ida");
  const auto page = berg.get("/lehrer/klasse/3a/arbeitsblaetter");
  ASSERT_TRUE(page);
  EXPECT_TRUE(std::regex_search(page->body,
                                std::regex("data-child=\"Ben\"><td>Ben</td><td>nichts zu üben")));
  EXPECT_TRUE(std::regex_search(page->body, std::regex("data-child=\"Mia\"><td>Mia</td><td>101 ")));

  // A group where no one has anything to practise: no PDF, the reason.
  const auto none = berg.post("/lehrer/klasse/3a/arbeitsblaetter",
                              {{"csrf", berg.csrf}, {"gruppe", "Rot"}, {"art", "foerder"}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 200);  // Mia is in Rot
  // With Mia gone, Rot holds Ben alone, who has nothing to practise. The same request that gave a
  // PDF a moment ago must now be refused.
  school().removeFromGroup("3a", "Rot", "Mia");
  const auto empty = berg.post("/lehrer/klasse/3a/arbeitsblaetter",
                               {{"csrf", berg.csrf}, {"gruppe", "Rot"}, {"art", "foerder"}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 400);
  EXPECT_NE(empty->body.find("Kein Kind hat etwas zu üben."), std::string::npos);
}

// Reads the codes at the moment of the call, so a code renewed by revokeCode() is the one
// expected. The comparison is between sets, as the order of the cards does not matter.
std::set<std::string> expectedLinks(kz::School& s, const std::string& address) {
  std::set<std::string> out;
  for (const auto& [name, code] : s.joinCodes("3a"))
    out.insert(address + "/?join=" + kz::displayJoinCode(code));
  return out;
}

TEST_P(TeacherPages, TheJoinCardsQrCodesLeadToTheServerWithEachChildsCode) {
  school().revokeCode("3a", "Mia");  // the card has the code that works now
  // This server was given no address of its own, so the links are expected to take the host and
  // port the browser asked for.
  const auto r = berg.get("/lehrer/klasse/3a/karten", {{"Host", "schule.lan:8080"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const auto qr = pdf_reading::qrTexts(pdf_reading::saved(r->body));
  EXPECT_EQ(std::set<std::string>(qr.begin(), qr.end()),
            expectedLinks(school(), "http://schule.lan:8080"));
  // The sets above would hide a code printed twice; the count shows there is one card for each
  // child of 3a.
  EXPECT_EQ(qr.size(), 3u);
  std::string text;
  for (const auto& t : pdf_reading::pageTexts(pdf_reading::saved(r->body))) text += t;
  for (const char* name : {"Mia", "Ben", "Ida"}) EXPECT_NE(text.find(name), std::string::npos);
  EXPECT_EQ(text.find("Ole"), std::string::npos);
}

TEST_P(TeacherPages, TheCardsTakeTheAddressTheServerWasGiven) {
  kz::ServeOptions o;
  o.host = "127.0.0.1";
  // Port 0 lets the system choose a free port. It is known once bind() has succeeded, which is why
  // port() is read after that.
  o.port = 0;
  o.address = "http://10.1.2.3:8080";
  kz::SyncServer other(school(), o);
  std::string error;
  ASSERT_TRUE(other.bind(error)) << error;
  std::thread running([&] { other.run(); });
  // The copy keeps Frau Berg's session and changes just the address. The second server accepts a
  // login made at the first, as both work on the same School.
  Browser b = berg;
  b.url = "http://127.0.0.1:" + std::to_string(other.port());
  const auto r = b.get("/lehrer/klasse/3a/karten");
  // Stopped and joined before any ASSERT can return from the test: destroying a thread that is
  // still joinable ends the whole program.
  other.stop();
  running.join();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const auto qr = pdf_reading::qrTexts(pdf_reading::saved(r->body));
  EXPECT_EQ(std::set<std::string>(qr.begin(), qr.end()),
            expectedLinks(school(), "http://10.1.2.3:8080"));
}

// ---- mathe on a desktop ---------------------------------------------------------------------

// Mia's and Ben's record on one desktop, both linked to class 3a, with a plan for Mia alone
// pulled into the record; mathe shows it to Mia first, and not to Ben.
TEST_P(Plans, MatheShowsTheChildsWeeklyPlanFirstAndNotAnotherChilds) {
  // The day of the simulated clock of headless runs.
  RunningServer s(db_, [] { return std::int64_t{1709542800}; });  // 2024-03-04 09:00 UTC
  // Made through the second server, whose clock agrees with the simulated day of mathe. The
  // fixture's own server stands in 2026, where this plan would have ended long ago.
  s.school().addClass("3a", "");
  lernstand_test::DataHome home;
  {
    // The store lives in this block alone, so it is gone before mathe opens the same file as a
    // process of its own.
    lernstand::SqliteStore store(home.record(), lernstand::OpenMode::Create);
    for (const char* name : {"Mia", "Ben"}) {
      // The child gets a local id here and another on the server; linkChild() below ties the two
      // together. Handing on the token stored by the first join puts Ben on the same device as
      // Mia.
      const lernstand::Id id = store.addChild(name);
      const kz::JoinResult j =
          kz::joinClass(s.url(), s.school().addChild("3a", name), store.syncState().token);
      ASSERT_EQ(j.status, 200) << j.error;
      store.linkChild(id, {s.url(), j.child.id, "3a", ""}, j.token);
      if (std::string(name) != "Mia") continue;
      // Three tasks of 111 within the plan's days, two before it: three are done.
      const lernstand::Id run = store.beginRun(id, {"trainer", 111, "2024-03-01 10:00:00"});
      for (const char* at : {"2024-03-01 10:00:05", "2024-03-01 10:00:09", "2024-03-04 08:00:05",
                             "2024-03-04 08:00:09", "2024-03-04 08:00:13"})
        store.addTask(run, {at, 111, "6 x 7 =", "42", 0, true, 3, {}});
      store.endRun(run, "2024-03-04 08:05:00");
    }
    s.school().addPlan(
        "3a", {.child = "Mia", .topics = {111, 203}, .from = "2024-03-04", .to = "2024-03-08"});
    std::mutex lock;
    kz::StoreRecord record(store, lock);
    // One sync, run to its end in this thread, brings the plan into the file. It has to come after
    // addPlan(), since mathe is then shown what the file holds.
    kz::SyncClient(record, {.url = s.url()}).syncNow();
  }
  const std::string dir = testing_support::tempDir();
  // Runs the real program for one child with scripted keys. The closing {Esc} makes it leave, so
  // the call comes back with an exit code.
  auto mathe = [&](const std::string& child, const std::string& keys) {
    const auto r =
        testing_support::runProcess(testing_support::builtProgram("chooser/mathe"), {},
                                    home.env({{"PC_CHILD", child}, {"PC_KEYS", keys + "{Esc}"}}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
  };
  auto snap = [&](const std::string& name) { return "{snap " + dir + "/" + name + "}"; };
  mathe("Mia", snap("mia.txt") + snap("mia.png"));
  const std::string mia = testing_support::readFile(dir + "/mia.txt");
  EXPECT_NE(mia.find("Wochenplan von Mia"), std::string::npos) << mia;
  // The last column is the number of tasks done within the plan's days: of the five stored for
  // 111, the two of 1 March fall before it, which leaves 3. Topic 203 below was not touched and
  // shows 0.
  EXPECT_TRUE(
      std::regex_search(mia, std::regex(R"(111 +Das kleine Einmaleins.* 04\.03\.-08\.03\. +3)")))
      << mia;
  EXPECT_TRUE(std::regex_search(mia, std::regex(R"(203 +\S.* 04\.03\.-08\.03\. +0)"))) << mia;
  // Ben starts on the first group; his plan tab (left of the Lernstand) has nothing.
  mathe("Ben", snap("ben.txt") + "{Left}{Left}" + snap("ben-plan.txt"));
  const std::string ben = testing_support::readFile(dir + "/ben.txt"),
                    benPlan = testing_support::readFile(dir + "/ben-plan.txt");
  EXPECT_EQ(ben.find("Wochenplan von"), std::string::npos) << ben;
  EXPECT_NE(benPlan.find("Für Ben gibt es gerade keinen Wochenplan."), std::string::npos)
      << benPlan;
  // Both children are in the same file, so Mia's plan is there to be read; her topic must still
  // not turn up in Ben's tab.
  EXPECT_EQ(benPlan.find("111"), std::string::npos) << benPlan;
}

INSTANTIATE_TEST_SUITE_P(Backends, Plans, KZ_BACKENDS);
// Deriving from Plans brings over the fixture but not its tests, so this suite has to be given the
// backends on its own.
INSTANTIATE_TEST_SUITE_P(Backends, TeacherPages, KZ_BACKENDS);

}  // namespace
