// The record's version 2 on the desktop, in process: what the school's server is sent. The
// migration logs and numbers everything practised before; only linked children are numbered,
// in the order recorded; acknowledgement, a new epoch and the server's news; a copy of the
// file (a backup) goes on by itself; the wrong answers of a task are kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "lernstand/sqlite_store.h"
#include "tests/lernstand/record_db.h"

using namespace lernstand;
using Kind = NumberedEvent::Kind;
using testing_support::tempDir;

namespace {

// The ids under which the server knows the two children. They are separate from the uuid the
// record makes for a child: sent events carry these, as the checks of e.child show.
const std::string kMiaOnServer = "0b6b7a52-3a0e-4c8e-9d8e-0a1b2c3d4e5f";
const std::string kBenOnServer = "1c7c8b63-4b1f-4d9f-8e9f-1b2c3d4e5f60";

std::string fileIn(const std::string& dir) { return dir + "/wobbel/lernstand.sqlite"; }

ClassLink linkTo(const std::string& serverChild) {
  return {"http://127.0.0.1:8080", serverChild, "3a", ""};
}

// One run of the trainer: its start, n tasks a second apart, its end.
void trainerRun(Store& s, Id child, int n, const std::string& minute = "2024-03-04 10:00") {
  // A run makes n + 2 events: its start, the tasks and its end. So n = 1 gives three and n = 0
  // still gives two; the numbers expected in the tests rest on this. n must stay below 10, for the
  // second is written as ":0" plus i, and i = 10 would give ":010".
  const Id run = s.beginRun(child, {"trainer", 203, minute + ":00"});
  for (int i = 1; i <= n; ++i)
    s.addTask(run, {minute + ":0" + std::to_string(i), 203,
                    std::to_string(i) + " + 1 =", std::to_string(i + 1), 0, true, 1});
  s.endRun(run, minute + ":50");
}

// Reading the numbers acknowledges nothing, so a test may call this repeatedly. The default of 100
// lies above what the tests here queue, so the list is cut short just where a test passes a
// smaller max.
std::vector<std::int64_t> seqs(Store& s, std::size_t max = 100) {
  std::vector<std::int64_t> out;
  for (const auto& e : s.unacknowledged(max)) out.push_back(e.seq);
  return out;
}

std::vector<Kind> kinds(Store& s) {
  std::vector<Kind> out;
  for (const auto& e : s.unacknowledged(100)) out.push_back(e.kind);
  return out;
}

TEST(RecordVersion2, TheMigrationKeepsAndNumbersEveryEventInTheOrderItHappened) {
  const std::string path = fileIn(tempDir());
  // A record as version 1 wrote it: interleaved, and written out of their order in time.
  { SqliteStore v1(path, OpenMode::Create, schemaMigrations().first(1)); }
  // The rows go in as plain SQL because the store would write them in its newest form. Run 1 has
  // the lower id but began an hour after run 2, so numbering by id would give another order than
  // numbering by time.
  lernstand_test::query(path, R"sql(
INSERT INTO children(id, name) VALUES (1, 'Mia'), (2, 'Ben');
INSERT INTO runs(id, child, program, topic, started, ended) VALUES
  (1, 1, 'clockhands', 0, '2024-03-04 11:00:00', NULL),
  (2, 1, 'trainer', 101, '2024-03-04 10:00:00', '2024-03-04 10:01:00'),
  (3, 2, 'playerguess100', 0, '2024-03-04 09:00:00', NULL);
INSERT INTO clock_settings(run, at, target_hour, target_minute, attempt, right) VALUES
  (1, '2024-03-04 11:00:30', 3, 25, 1, 1);
INSERT INTO tasks(run, at, topic, question, expected, wrong_tries, first_try, seconds) VALUES
  (2, '2024-03-04 10:00:05', 101, '2 * 3 =', '6', 1, 0, 4.5);
INSERT INTO games(run, at, largest, tries) VALUES (3, '2024-03-04 09:01:00', 100, 7);
)sql");
  // The wrong-answer list is expected empty: the old row holds just the count of wrong tries (1),
  // so the migration has no answers to fill in.
  const SolvedTask miaTask{"2024-03-04 10:00:05", 101, "2 * 3 =", "6", 1, false, 4.5, {}};
  // No uuid is given here, while the stored children must have one, so the comparison below counts
  // on Child's equality leaving the uuid out.
  const std::vector<Child> children{{1, "Mia"}, {2, "Ben"}};
  SqliteStore s(path, OpenMode::Existing);
  EXPECT_EQ(s.schemaVersion(), schemaMigrations().back().version);
  EXPECT_EQ(s.children(), children);
  const auto now = s.children();
  // The form of a random UUID: the third group begins with the version digit 4, the fourth with
  // one of 8, 9, a or b for the variant.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const Child& c : now) EXPECT_TRUE(std::regex_match(c.uuid, uuid)) << c.uuid;
  EXPECT_NE(now[0].uuid, now[1].uuid);
  EXPECT_EQ(s.activity(1, "").tasks, std::vector<SolvedTask>{miaTask});
  ASSERT_EQ(s.activity(2, "").games.size(), 1u);
  EXPECT_EQ(s.activity(2, "").games[0].game, (FinishedGame{"2024-03-04 09:01:00", 100, 7}));
  EXPECT_TRUE(std::regex_match(s.syncState().epoch, std::regex("[0-9a-f]{32}")));
  // Nothing is numbered before a link; linked, Mia's five events come in the order of time.
  EXPECT_TRUE(seqs(s).empty());
  s.linkChild(now[0].id, linkTo(kMiaOnServer), std::string(64, 'a'));
  EXPECT_EQ(seqs(s), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  // By time: run 2 starts at 10:00:00, its task is at 10:00:05, its end at 10:01:00, then run 1
  // starts at 11:00:00 and its setting follows at 11:00:30. Run 1 has no end in the file, so five
  // events and not six.
  EXPECT_EQ(kinds(s),
            (std::vector<Kind>{Kind::Start, Kind::Task, Kind::End, Kind::Start, Kind::Setting}));
  const auto events = s.unacknowledged(100);
  EXPECT_EQ(events[1].task, miaTask);
  EXPECT_EQ(events[0].start.program, "trainer");
  EXPECT_EQ(events[4].setting, (JudgedSetting{"2024-03-04 11:00:30", 3, 25, 1, true}));
  for (const auto& e : events) {
    EXPECT_EQ(e.child, kMiaOnServer);
    // The stored "2024-03-04 10:00:05" goes out with a T and the zone's offset. The pattern leaves
    // the offset open because it depends on the zone of the machine running the test.
    EXPECT_TRUE(std::regex_match(e.at, std::regex(R"(2024-03-04T\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << e.at;
  }
  // Ben's game waits until Ben is linked, then follows as number 6.
  s.linkChild(now[1].id, linkTo(kBenOnServer), std::string(64, 'a'));
  // Mia's five and Ben's two, the start and the game of a run that was never ended. None was
  // acknowledged, so linking Ben must not lose any of Mia's.
  EXPECT_EQ(s.unacknowledged(100).size(), 7u);
}

TEST(RecordVersion2, OnlyLinkedChildrenAreNumberedAndEachNewEventTakesTheNextNumber) {
  SqliteStore s(fileIn(tempDir()), OpenMode::Create);
  const Id mia = s.addChild("Mia"), ben = s.addChild("Ben");
  s.linkChild(mia, linkTo(kMiaOnServer), std::string(64, 'a'));
  const std::string epoch = s.syncState().epoch;
  trainerRun(s, mia, 1);
  trainerRun(s, ben, 2);
  trainerRun(s, mia, 1, "2024-03-04 10:05");
  // Mia's two runs bring three events each. Ben's four were recorded between them but take no
  // number, so her numbers have no gap.
  EXPECT_EQ(seqs(s), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(s.syncState().epoch, epoch);  // nothing waited: no new epoch
  EXPECT_EQ(s.syncState().token, std::string(64, 'a'));
  ASSERT_TRUE(s.classLink(mia));
  EXPECT_EQ(*s.classLink(mia), linkTo(kMiaOnServer));
  EXPECT_FALSE(s.classLink(ben));
  // Ben's four waited: linking him takes a new epoch that numbers all still to be sent in
  // the order recorded.
  s.linkChild(ben, linkTo(kBenOnServer), std::string(64, 'a'));
  EXPECT_NE(s.syncState().epoch, epoch);
  const auto events = s.unacknowledged(100);
  // 3 + 4 + 3 events: indexes 0 to 2 are Mia's first run, 3 to 6 Ben's, 7 to 9 Mia's second. Her
  // second run had the numbers 4 to 6 before and has 8 to 10 now, which is why the old epoch
  // cannot go on.
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[3].child, kBenOnServer);
  EXPECT_EQ(events[9].seq, 10);
  EXPECT_EQ(events[9].child, kMiaOnServer);
}

TEST(RecordVersion2, AcknowledgingDropsThePrefixAndANewEpochNumbersTheRestFromOne) {
  SqliteStore s(fileIn(tempDir()), OpenMode::Create);
  const Id mia = s.addChild("Mia");
  s.linkChild(mia, linkTo(kMiaOnServer), std::string(64, 'a'));
  trainerRun(s, mia, 5);  // seven events
  EXPECT_EQ(seqs(s, 3), (std::vector<std::int64_t>{1, 2, 3}));
  s.acknowledge(3);
  EXPECT_EQ(s.syncState().acknowledged, 3);
  // The limit counts from the first event not yet acknowledged, so after 3 a request for two gives
  // 4 and 5.
  EXPECT_EQ(seqs(s, 2), (std::vector<std::int64_t>{4, 5}));
  s.acknowledge(2);  // an old answer never takes it back
  EXPECT_EQ(s.syncState().acknowledged, 3);
  const std::string old = s.syncState().epoch;
  s.renewEpoch();
  EXPECT_NE(s.syncState().epoch, old);
  EXPECT_EQ(s.syncState().acknowledged, 0);
  const auto rest = s.unacknowledged(100);
  // Of seven events the first three (the start and tasks 1 and 2) are done. Tasks 3, 4 and 5 and
  // the end remain and become 1 to 4, so the first question is "3 + 1 =".
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(rest[0].seq, 1);
  EXPECT_EQ(rest[0].task.question, "3 + 1 =");
  EXPECT_EQ(rest[3].kind, Kind::End);
  s.acknowledge(4);
  EXPECT_TRUE(seqs(s).empty());
  EXPECT_EQ(s.activity(mia, "").tasks.size(), 5u);  // synced, still kept
  trainerRun(s, mia, 0, "2024-03-04 11:00");
  // The queue was empty, yet the new start and end take 5 and 6: within an epoch the numbers go on
  // from the last one given, not from what is still waiting.
  EXPECT_EQ(seqs(s), (std::vector<std::int64_t>{5, 6}));
}

TEST(RecordVersion2, TheServersNewsErasesHoldsRelinksRenamesAndKeepsTheAssignments) {
  const std::string path = fileIn(tempDir());
  SqliteStore s(path, OpenMode::Create);
  const Id mia = s.addChild("Mia"), ben = s.addChild("Ben"), ida = s.addChild("Ida");
  s.linkChild(mia, linkTo(kMiaOnServer), std::string(64, 'a'));
  s.linkChild(ben, linkTo(kBenOnServer), std::string(64, 'a'));
  trainerRun(s, mia, 1);
  trainerRun(s, ben, 1);
  ServerNews deleted;
  deleted.version = 7;
  deleted.deleted = {kMiaOnServer};
  s.applyNews(deleted);
  EXPECT_EQ(s.syncState().pulledVersion, 7);
  ASSERT_EQ(s.children().size(), 2u);
  EXPECT_EQ(s.children()[0].id, ben);
  // Asked through SQLite directly, since a child no longer listed could still have left events
  // behind in the table.
  EXPECT_EQ(lernstand_test::query(
                path, "SELECT count(*) FROM events WHERE child = " + std::to_string(mia)),
            (lernstand_test::Rows{{"0"}}));
  ServerNews unlinked;
  unlinked.version = 8;
  unlinked.unlinked = {kBenOnServer};
  s.applyNews(unlinked);
  s.renewEpoch();  // as the client does after such news
  // Mia's events are erased and Ben has no link, so nothing is left to send, although Ben's run is
  // still in the record.
  EXPECT_TRUE(seqs(s).empty());
  EXPECT_EQ(s.activity(ben, "").tasks.size(), 1u);  // kept
  ServerNews again;
  again.version = 9;
  again.children = {{kBenOnServer, "Ben S.", "3b"}, {kMiaOnServer, "Mia K.", "3a"}};
  again.assignments = R"([{"topic":203}])";
  s.applyNews(again);
  // Ben is found again by the server's id, and his start, task and end are queued anew from 1.
  // Mia's name in the same news brings none of her erased events back.
  EXPECT_EQ(seqs(s), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(s.children()[0].name, "Ben S.");
  EXPECT_EQ(s.classLink(ben)->className, "3b");
  EXPECT_EQ(s.assignments(), R"([{"topic":203}])");
  // A server's name another child of this record has already leaves the name as it was.
  ServerNews clash;
  clash.version = 10;
  clash.children = {{kBenOnServer, "Ida", "3b"}};
  s.applyNews(clash);
  EXPECT_EQ(s.children()[0].name, "Ben S.");
  EXPECT_EQ(s.children()[1].id, ida);
}

TEST(RecordVersion2, ACopyOfTheFileGoesOnByItself) {
  const std::string dir = tempDir(), path = fileIn(dir), copy = dir + "/backup.sqlite";
  Id mia = 0;
  std::string epoch;
  {
    SqliteStore s(path, OpenMode::Create);
    mia = s.addChild("Mia");
    s.linkChild(mia, linkTo(kMiaOnServer), std::string(64, 'a'));
    trainerRun(s, mia, 1);  // three events
    s.acknowledge(1);
    epoch = s.syncState().epoch;
  }
  // The store has to be closed before this. SQLite keeps fresh commits in the -wal file beside the
  // database and folds them in when the last connection closes; a copy of the main file alone
  // would otherwise lack them.
  std::filesystem::copy_file(path, copy);
  {
    SqliteStore s(path, OpenMode::Existing);
    trainerRun(s, mia, 1, "2024-03-04 11:00");
    s.acknowledge(6);
  }
  SqliteStore restored(copy, OpenMode::Existing);
  EXPECT_EQ(restored.syncState().epoch, epoch);
  EXPECT_EQ(restored.syncState().token, std::string(64, 'a'));
  EXPECT_EQ(restored.syncState().acknowledged, 1);
  // The original went on to six events, all acknowledged, but the copy knows just its own state:
  // three events, one of them acknowledged, so 2 and 3 wait.
  EXPECT_EQ(seqs(restored), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(restored.children()[0].uuid, SqliteStore(path, OpenMode::Existing).children()[0].uuid);
  trainerRun(restored, mia, 0, "2024-03-04 12:00");
  EXPECT_EQ(seqs(restored), (std::vector<std::int64_t>{2, 3, 4, 5}));
}

TEST(RecordVersion2, AWrongAnswerListIsKeptWithItsTask) {
  SqliteStore s(fileIn(tempDir()), OpenMode::Create);
  const Id mia = s.addChild("Mia");
  s.linkChild(mia, linkTo(kMiaOnServer), std::string(64, 'a'));
  const Id run = s.beginRun(mia, {"trainer", 101, "2024-03-04 10:00:00"});
  const SolvedTask task{"2024-03-04 10:00:05", 101, "7 * 8 =", "56", 2, false, 9, {"54", "58"}};
  s.addTask(run, task);
  s.addTask(run, {"2024-03-04 10:00:09", 101, "7 * 9 =", "63", 0, true, 2, {}});
  EXPECT_EQ(s.activity(mia, "").tasks[0].wrongAnswers, (std::vector<std::string>{"54", "58"}));
  EXPECT_TRUE(s.activity(mia, "").tasks[1].wrongAnswers.empty());
  // Index 0 is the start of the run, so the first task is at 1.
  EXPECT_EQ(s.unacknowledged(10)[1].task, task);
}

// The instant with the offset the zone has on that day, winter and summer.
TEST(RecordVersion2, AMomentGetsTheOffsetOfItsDay) {
  // The value is copied at once because setenv may invalidate the pointer from getenv. Afterwards
  // the pointer serves just to tell a TZ that was unset from one that was empty.
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  // Berlin appears twice so that the offset must follow the date, not the day the test runs. New
  // York checks a negative offset, Kolkata one with minutes.
  struct Case {
    const char* zone;
    const char* local;
    const char* instant;
  } const cases[] = {
      {"Europe/Berlin", "2024-01-15 10:00:05", "2024-01-15T10:00:05+01:00"},
      {"Europe/Berlin", "2024-07-15 10:00:05", "2024-07-15T10:00:05+02:00"},
      {"UTC", "2024-07-15 23:59:59", "2024-07-15T23:59:59+00:00"},
      {"America/New_York", "2024-01-15 10:00:05", "2024-01-15T10:00:05-05:00"},
      {"Asia/Kolkata", "2024-01-15 10:00:05", "2024-01-15T10:00:05+05:30"},
      {"UTC", "2024-07-15", "2024-07-15"},  // not a moment: left as it is
      {"UTC", "2024-07-15 10:00:05x", "2024-07-15 10:00:05x"},
  };
  // localInstant goes by the zone of the process, so TZ is set for each case and tzset makes the C
  // library take it up.
  for (const Case& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(localInstant(c.local), c.instant) << c.zone << " " << c.local;
  }
  // Tests in one process share the environment, so the zone is put back as it was, including not
  // being set at all.
  if (before)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
