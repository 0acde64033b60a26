// The desktop's record (the SQLite file) syncing with the real server, on SQLite and on
// PostgreSQL: a run reaches the class report once; a copied and a restored file lose nothing
// and stay one child; a child removed on the server is erased from the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "klassenzimmer/sync/store_record.h"
#include "lernstand/report.h"
#include "lernstand/sqlite_store.h"
#include "tests/klassenzimmer/server/harness.h"
#include "tests/lernstand/record_db.h"
#include "tests/support/run_process.h"

using kz_test::RunningServer;
using lernstand::Id;
using lernstand::SqliteStore;

namespace {

// A desktop's record file and its sync.
struct Desk {
  explicit Desk(const std::string& file, lernstand::OpenMode mode = lernstand::OpenMode::Create)
      : store(file, mode) {}
  SqliteStore store;
  std::mutex lock;
  kz::StoreRecord record{store, lock};
  kz::SyncResult sync(const RunningServer& s) {
    return kz::SyncClient(record, {.url = s.url()}).syncNow();
  }
};

// A child of this record joined to a new child of class 3a on the server.
std::string join(RunningServer& s, Desk& d, Id child, const std::string& name) {
  try {
    s.school().addClass("3a", "");
  } catch (const kz::AdminError&) {
  }
  const kz::JoinResult j =
      kz::joinClass(s.url(), s.school().addChild("3a", name), d.store.syncState().token);
  EXPECT_EQ(j.status, 200) << j.error;
  d.store.linkChild(child, {s.url(), j.child.id, j.child.className, ""}, j.token);
  return j.child.id;
}

// A run of the trainer with n tasks, the questions numbered from first.
void practise(Desk& d, Id child, int first, int n) {
  const Id run = d.store.beginRun(child, {"trainer", 203, "2026-03-04 10:00:00"});
  for (int q = first; q < first + n; ++q)
    d.store.addTask(run, {"2026-03-04 10:00:05",
                          203,
                          std::to_string(q) + " + 1 =",
                          std::to_string(q + 1),
                          q % 2,
                          q % 2 == 0,
                          3,
                          {}});
  d.store.endRun(run, "2026-03-04 10:05:00");
}

// The questions of the tasks the server holds for the child, each as often as stored.
std::multiset<std::string> onServer(RunningServer& s, const std::string& uuid) {
  std::multiset<std::string> out;
  for (const auto& t : s.school().activity(uuid).tasks) out.insert(t.question);
  return out;
}

std::multiset<std::string> questions(int first, int n) {
  std::multiset<std::string> out;
  for (int q = first; q < first + n; ++q) out.insert(std::to_string(q) + " + 1 =");
  return out;
}

class DesktopSync : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { KZ_DATABASE_OR_SKIP(GetParam(), database_); }
  std::string file(const std::string& name) { return dir_ + "/" + name + ".sqlite"; }
  std::string database_;
  std::string dir_ = testing_support::tempDir();
};

TEST_P(DesktopSync, WhatWasPractisedBeforeAndAfterTheJoinReachesTheServerOnce) {
  RunningServer s(database_);
  Desk d(file("desk"));
  const Id mia = d.store.addChild("Mia");
  practise(d, mia, 1, 3);  // before the join: it syncs too
  const std::string uuid = join(s, d, mia, "Mia K.");
  practise(d, mia, 4, 2);
  const kz::SyncResult r = d.sync(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.sent, 2 + 5 + 2);  // two runs: their starts, five tasks, their ends
  ASSERT_TRUE(d.sync(s).ok);     // nothing new: nothing twice
  EXPECT_EQ(onServer(s, uuid), questions(1, 5));
  EXPECT_TRUE(d.store.unacknowledged(10).empty());
  EXPECT_EQ(d.store.children()[0].name, "Mia K.");  // the server's name is kept
  // The class report counts each task once.
  const auto report = lernstand::reportCsv(
      lernstand::makeReport([](const lernstand::Subject&) { return std::string("Thema"); },
                            "Mia K.", s.school().activity(uuid), "2026-03-04", ""));
  EXPECT_NE(report.find(";203;Thema;5;"), std::string::npos) << report;
}

TEST_P(DesktopSync, TheWrongAnswersTypedOnTheDesktopShowOnTheTeachersChildPage) {
  RunningServer s(database_);
  s.school().addTeacher("Frau Berg", "geheim-berg");
  s.school().addClass("3a", "Frau Berg");
  Desk d(file("desk"));
  const Id mia = d.store.addChild("Mia");
  join(s, d, mia, "Mia K.");
  const Id run = d.store.beginRun(mia, {"trainer", 107, "2026-03-04 10:00:00"});
  d.store.addTask(run, {"2026-03-04 10:00:05", 107, "6 x 7 =", "42", 2, false, 9, {"48", "41"}});
  d.store.addTask(run, {"2026-03-04 10:00:15", 107, "6 x 8 =", "48", 0, true, 3, {}});
  d.store.addTask(run, {"2026-03-04 10:00:25", 107, "7 x 7 =", "49", 1, false, 5, {"47"}});
  d.store.endRun(run, "2026-03-04 10:05:00");
  const kz::SyncResult r = d.sync(s);
  ASSERT_TRUE(r.ok) << r.error;
  const auto page = kz_test::loggedIn(s.url(), "Frau Berg", "geheim-berg")
                        .get("/lehrer/kind?klasse=3a&name=Mia%20K.");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // The newest first, each with what the child typed and the right answer.
  const std::string& html = page->body;
  const auto newest = html.find("<td>7 x 7 = 47 statt 49</td>");
  const auto older = html.find("<td>6 x 7 = 48, 41 statt 42</td>");
  ASSERT_NE(newest, std::string::npos) << html;
  ASSERT_NE(older, std::string::npos) << html;
  EXPECT_LT(newest, older);
  EXPECT_EQ(html.find("6 x 8 ="), std::string::npos);  // right at the first try
}

TEST_P(DesktopSync, ACopiedAndARestoredFileLoseNothingAndStayOneChild) {
  RunningServer s(database_);
  std::string uuid;
  {
    Desk master(file("master"));
    const Id mia = master.store.addChild("Mia");
    uuid = join(s, master, mia, "Mia K.");
    practise(master, mia, 1, 3);
    ASSERT_TRUE(master.sync(s).ok);
  }
  // The master image goes onto two machines; one of them later falls back to a backup.
  std::filesystem::copy_file(file("master"), file("a"));
  std::filesystem::copy_file(file("master"), file("b"));
  Desk a(file("a"), lernstand::OpenMode::Existing);
  practise(a, 1, 100, 2);
  ASSERT_TRUE(a.sync(s).ok);
  std::filesystem::copy_file(file("a"), file("backup"));
  practise(a, 1, 110, 2);
  ASSERT_TRUE(a.sync(s).ok);
  {
    Desk b(file("b"), lernstand::OpenMode::Existing);
    practise(b, 1, 200, 3);
    const kz::SyncResult r = b.sync(s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(b.store.unacknowledged(10).empty());
  }
  Desk restored(file("backup"), lernstand::OpenMode::Existing);
  practise(restored, 1, 300, 2);
  const kz::SyncResult r = restored.sync(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(restored.store.unacknowledged(10).empty());

  std::multiset<std::string> expected = questions(1, 3);
  for (const auto& more :
       {questions(100, 2), questions(110, 2), questions(200, 3), questions(300, 2)})
    expected.insert(more.begin(), more.end());
  EXPECT_EQ(onServer(s, uuid), expected);
  EXPECT_EQ(s.school().children("3a").size(), 1u);
}

TEST_P(DesktopSync, AChildRemovedOnTheServerIsErasedFromTheFile) {
  RunningServer s(database_);
  Desk d(file("desk"));
  const Id mia = d.store.addChild("Mia"), ben = d.store.addChild("Ben");
  join(s, d, mia, "Mia K.");
  join(s, d, ben, "Ben S.");
  practise(d, mia, 1, 2);
  practise(d, ben, 10, 2);
  ASSERT_TRUE(d.sync(s).ok);
  s.school().removeChild("3a", "Mia K.");
  practise(d, ben, 20, 1);
  d.sync(s);
  ASSERT_EQ(d.store.children().size(), 1u);
  EXPECT_EQ(d.store.children()[0].id, ben);
  EXPECT_TRUE(d.store.activity(mia, "").tasks.empty());
  const kz::SyncResult r = d.sync(s);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(d.store.unacknowledged(10).empty());
}

// mathe --join from the shell: each answer of the server as its exit code and message.
TEST_P(DesktopSync, MatheJoinLinksTheChildAndSaysWhyWhenItCannot) {
  RunningServer s(database_);
  s.school().addClass("3a", "");
  const std::string code = s.school().addChild("3a", "Mia K.");
  lernstand_test::DataHome home;
  {
    Desk d(home.record());
    practise(d, d.store.addChild("Mia"), 1, 2);
  }
  const std::string closed = "http://127.0.0.1:1";  // nothing listens on port 1
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  } const cases[] = {
      {{"--join", s.url(), "0000-0000"}, 5, "kennt der Server nicht"},
      {{"--join", closed, code}, 6, "antwortet nicht"},
      {{"--join", "schule.lan", code}, 6, "beginnt mit http://"},
      {{"--join", s.url()}, 6, "braucht die Adresse des Servers und den Code"},
      {{"--join", s.url(), code, "--child", "Mia"}, 0, "Mia ist mit der Klasse 3a verbunden"},
  };
  for (const Case& c : cases) {
    const auto r = testing_support::runProcess(testing_support::builtProgram("chooser/mathe"),
                                               c.args, home.env());
    EXPECT_EQ(r.exitCode, c.exit) << c.args[1] << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
  SqliteStore store(home.record(), lernstand::OpenMode::Existing);
  const auto link = store.classLink(store.children()[0].id);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->server, s.url());
  EXPECT_EQ(link->className, "3a");
  EXPECT_FALSE(link->lastSync.empty());
  // What Mia practised before the join is on the server, and nothing is left to send.
  EXPECT_EQ(onServer(s, link->serverChild), questions(1, 2));
  EXPECT_TRUE(store.unacknowledged(10).empty());
}

// A second join on a linked record: the same child again, and a sibling with a code of its own,
// both on the record's one token; each child's tasks reach its own child on the server.
TEST_P(DesktopSync, MatheJoinsASecondTimeOnALinkedRecord) {
  RunningServer s(database_);
  s.school().addClass("3a", "");
  const std::string mia = s.school().addChild("3a", "Mia K."),
                    ben = s.school().addChild("3a", "Ben S.");
  lernstand_test::DataHome home;
  {
    Desk d(home.record());
    practise(d, d.store.addChild("Mia"), 1, 2);
    practise(d, d.store.addChild("Ben"), 5, 3);
  }
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  } const cases[] = {
      {{"--join", s.url(), mia, "--child", "Mia"}, 0, "Mia ist mit der Klasse 3a verbunden"},
      // Mia has the server's name now; a linked code means its child, whatever name is typed.
      {{"--join", s.url(), mia, "--child", "Mia"}, 0, "Mia K. ist mit der Klasse 3a verbunden"},
      {{"--join", s.url(), ben, "--child", "Ben"}, 0, "Ben ist mit der Klasse 3a verbunden"},
      {{"--join", s.url(), ben, "--child", "Lea"}, 0, "Ben S. ist mit der Klasse 3a verbunden"},
      // The code of one child given for another child of the record: neither link changes.
      {{"--join", s.url(), mia, "--child", "Ben S."}, 6, "schon zu Mia K., nicht zu Ben S."},
  };
  for (const Case& c : cases) {
    const auto r = testing_support::runProcess(testing_support::builtProgram("chooser/mathe"),
                                               c.args, home.env());
    EXPECT_EQ(r.exitCode, c.exit) << c.args[4] << ": " << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
  SqliteStore store(home.record(), lernstand::OpenMode::Existing);
  std::map<std::string, std::multiset<std::string>> practised = {{"Mia K.", questions(1, 2)},
                                                                 {"Ben S.", questions(5, 3)}};
  std::set<std::string> serverChildren;
  for (const auto& child : store.children()) {
    const auto link = store.classLink(child.id);
    ASSERT_TRUE(link) << child.name;
    serverChildren.insert(link->serverChild);
    EXPECT_EQ(onServer(s, link->serverChild), practised[child.name]) << child.name;
  }
  EXPECT_EQ(serverChildren.size(), 2u);
  EXPECT_TRUE(store.unacknowledged(10).empty());
}

// The trainer as a child runs it: its tasks reach the server by the time it has ended, and a
// server that cannot be reached changes nothing of what it shows or traces.
TEST_P(DesktopSync, ATrainerRunSyncsAndAnUnreachableServerChangesNothingItShows) {
  RunningServer s(database_);
  const std::string closed = "http://127.0.0.1:1";
  lernstand_test::DataHome linked, unlinked, away;
  std::string uuid;
  {
    Desk d(linked.record());
    uuid = join(s, d, d.store.addChild("Mia"), "Mia K.");
    Desk u(unlinked.record());
    u.store.addChild("Mia K.");
    Desk a(away.record());
    a.store.linkChild(a.store.addChild("Mia K."), {closed, uuid, "3a", ""}, std::string(64, 'b'));
  }
  const std::string keys = lernstand_test::answeringKeys({1, 0, 0}, unlinked.env()) + "{Esc}";
  auto run = [&](const lernstand_test::DataHome& home) {
    const std::string dir = testing_support::tempDir();
    const auto r = testing_support::runProcess(
        testing_support::builtProgram("trainer/trainer"), {"203"},
        home.env(
            {{"PC_KEYS", keys}, {"PC_TRACE", dir + "/trace"}, {"PC_SNAPSHOT", dir + "/end.png"}}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testing_support::readFile(dir + "/trace") + testing_support::readFile(dir + "/end.png");
  };
  const std::string withServer = run(linked), without = run(unlinked), unreachable = run(away);
  EXPECT_FALSE(without.empty());
  EXPECT_TRUE(withServer == without);
  EXPECT_TRUE(unreachable == without);
  EXPECT_EQ(s.school().activity(uuid).tasks.size(), 3u);
  SqliteStore after(linked.record(), lernstand::OpenMode::Existing);
  EXPECT_TRUE(after.unacknowledged(10).empty());
  EXPECT_FALSE(after.classLink(after.children()[0].id)->lastSync.empty());
  // Away from the server nothing is lost: all of the run waits to be sent.
  SqliteStore waiting(away.record(), lernstand::OpenMode::Existing);
  EXPECT_EQ(waiting.unacknowledged(10).size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Backends, DesktopSync, KZ_BACKENDS);

}  // namespace
