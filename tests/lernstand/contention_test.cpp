// The recorder in process, on a real SQLite file: what it writes, and what it does while
// another program holds the record's write lock (an SQLite browser left open, a backup),
// with a second connection that takes the lock.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "lernstand/recorder.h"
#include "lernstand/sqlite_store.h"
#include "tests/lernstand/record_db.h"
#include "tests/support/headless.h"

using lernstand_test::DataHome;
using lernstand_test::query;
using lernstand_test::Rows;

namespace {

// Another program's connection that holds the write lock until released.
class Lock {
 public:
  explicit Lock(const std::string& db) {
    EXPECT_EQ(sqlite3_open(db.c_str(), &db_), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. Tests call query() while this lock is held, which needs a record whose readers get
    // past a writer, as in SQLite's WAL mode.
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
  }
  ~Lock() { release(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void release() {
    // A test may release early and the destructor then calls this again; the null handle makes the
    // second call do nothing.
    if (!db_) return;
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A run of the trainer in process, for the data folder of home.
class TrainerRun {
 public:
  // The data folder is set before the session and the run begin, so that the recorder finds home's
  // record and not that of the person running the tests.
  explicit TrainerRun(const DataHome& home, const std::string& child = "") {
    ::setenv("XDG_DATA_HOME", home.dir.c_str(), 1);
    session_ = std::make_unique<testing_support::HeadlessSession>(
        testing_support::HeadlessOptions{.name = "trainer", .child = child});
    lernstand::beginRun(203);
  }
  ~TrainerRun() { end(); }
  TrainerRun(const TrainerRun&) = delete;
  TrainerRun& operator=(const TrainerRun&) = delete;
  // Milliseconds the answer took to record.
  double answer(int i) {
    const std::string q = std::to_string(i) + " + 1 =", e = std::to_string(i + 1);
    const auto start = std::chrono::steady_clock::now();
    lernstand::taskSolved({q, e, 0, true, 0});
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }
  void end() {
    if (!session_) return;
    // The session has to exist while the host finishes, and the variable is unset last, so that
    // whatever is written at the end still lands in home's folder.
    session_->host().finish();
    session_.reset();
    ::unsetenv("XDG_DATA_HOME");
  }

 private:
  std::unique_ptr<testing_support::HeadlessSession> session_;
};

Rows questions(const std::string& db) {
  return query(db, "SELECT question FROM tasks ORDER BY id");
}

Rows numbered(int from, int to) {
  Rows r;
  for (int i = from; i <= to; ++i) r.push_back({std::to_string(i) + " + 1 ="});
  return r;
}

std::vector<std::string> keptFiles(const DataHome& home) {
  std::vector<std::string> files;
  // The directory must exist, or the iterator throws. Files come in no fixed order, and the mark
  // may stand anywhere in the name, so a copy with a suffix such as "-kurz" is counted too.
  for (const auto& f : std::filesystem::directory_iterator(home.dir + "/wobbel"))
    if (f.path().filename().string().find("-nachtrag-") != std::string::npos)
      files.push_back(f.path().string());
  return files;
}

TEST(Contention, AnswersDoNotWaitForALockAndEveryTaskIsWrittenOnceItIsGone) {
  DataHome home;
  { lernstand::SqliteStore made(home.record(), lernstand::OpenMode::Create); }
  Lock lock(home.record());  // held before the run starts: its start cannot be written
  TrainerRun run(home);
  double slowest = 0;
  for (int i = 1; i <= 5; ++i) slowest = std::max(slowest, run.answer(i));
  // The store's brief wait (50 ms) and a margin; unlocked an answer takes a few ms.
  EXPECT_LT(slowest, 150) << "an answer waited for the lock";
  EXPECT_EQ(questions(home.record()), Rows{});
  lock.release();
  // The next answer after the release is what brings the five waiting ones into the record, in
  // their order and before itself.
  run.answer(6);
  EXPECT_EQ(questions(home.record()), numbered(1, 6)) << "the waiting ones with the next task";
  run.answer(7);
  run.end();
  EXPECT_EQ(questions(home.record()), numbered(1, 7));
  EXPECT_EQ(query(home.record(), "SELECT program, topic, ended IS NOT NULL FROM runs"),
            (Rows{{"trainer", "203", "1"}}));
  EXPECT_TRUE(keptFiles(home).empty());
}

TEST(Contention, ALockHeldPastTheRunsEndKeepsItsTasksBesideTheRecordForTheNextProgram) {
  DataHome home;
  {
    lernstand::SqliteStore made(home.record(), lernstand::OpenMode::Create);
    made.addChild("Anna");
  }
  {
    TrainerRun run(home);
    run.answer(1);  // written
    // Declared after the run, this lock is destroyed before it. The explicit end() below is
    // therefore needed: left to its destructor, the run would end with the lock already gone.
    Lock lock(home.record());
    run.answer(2);
    run.answer(3);
    run.end();  // still locked
  }
  EXPECT_EQ(questions(home.record()), numbered(1, 1));
  ASSERT_EQ(keptFiles(home).size(), 1u);
  // The next program that opens the record writes them, into the same run, and only once.
  for (int i = 0; i < 2; ++i) {
    lernstand::SqliteStore next(home.record(), lernstand::OpenMode::Existing);
    EXPECT_EQ(questions(home.record()), numbered(1, 3)) << i;
  }
  EXPECT_TRUE(keptFiles(home).empty());
  // Both counts are 1: tasks 2 and 3 joined the run that task 1 was written to, and its end was
  // filled in as well.
  EXPECT_EQ(query(home.record(), "SELECT count(*), count(ended) FROM runs"), (Rows{{"1", "1"}}));
  EXPECT_EQ(query(home.record(), "SELECT count(*) FROM settings WHERE name LIKE 'merged:%'"),
            (Rows{{"0"}}));
}

TEST(Contention, ARunThatCouldNotStartBeforeItsEndIsKeptWholeWithItsChild) {
  DataHome home;
  { lernstand::SqliteStore made(home.record(), lernstand::OpenMode::Create); }
  {
    // Taken before the run here, so that neither its start nor Zoe, whom the test never adds to
    // the record, can be written while it lasts.
    Lock lock(home.record());
    TrainerRun run(home, "Zoe");
    run.answer(1);
    run.answer(2);
    run.end();
  }
  { lernstand::SqliteStore next(home.record(), lernstand::OpenMode::Existing); }
  // Inner joins drop a task without a run or a run without a child, so both rows appearing shows
  // that all three were linked up.
  EXPECT_EQ(query(home.record(),
                  "SELECT c.name, t.question FROM tasks t JOIN runs r ON r.id = t.run "
                  "JOIN children c ON c.id = r.child ORDER BY t.id"),
            (Rows{{"Zoe", "1 + 1 ="}, {"Zoe", "2 + 1 ="}}));
}

TEST(Contention, AKeptRunKeepsEveryTextAsItWasAndAFileCutShortIsLeftAlone) {
  DataHome home;
  { lernstand::SqliteStore made(home.record(), lernstand::OpenMode::Create); }
  ::setenv("XDG_DATA_HOME", home.dir.c_str(), 1);
  lernstand::PendingRun p;
  // Tab, quotes and a colon between digits here, and a line break, backslash and decimal comma in
  // the task below, are characters a text format could take for its own.
  p.child = "Jörg\t\"1:2\"";
  p.start = {"clockhands", 0, "2024-03-04 10:00:00"};
  p.tasks.push_back({"2024-03-04 10:00:05", 0, "7 : 8\nzwei Zeilen\\", "0,875", 2, false, 4.25});
  p.settings.push_back({"2024-03-04 10:00:09", 3, 25, 2, true});
  p.games.push_back({"2024-03-04 10:00:12", 100, 7});
  p.ended = "2024-03-04 10:01:00";
  ASSERT_TRUE(lernstand::keepForLater(p));
  ::unsetenv("XDG_DATA_HOME");
  const auto files = keptFiles(home);
  ASSERT_EQ(files.size(), 1u);
  // A copy cut short beside it is not written, and stays for a person to look at.
  const std::string whole = testing_support::readFile(files[0]);
  const std::string cut = files[0] + "-kurz";
  // Nine bytes short and still named like a kept file, so the next opening meets it beside the
  // whole one.
  testing_support::writeFile(cut, whole.substr(0, whole.size() - 9));
  {
    lernstand::SqliteStore next(home.record(), lernstand::OpenMode::Existing);
    const auto children = next.children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].name, p.child);
    const lernstand::Activity a = next.activity(children[0].id, "");
    EXPECT_EQ(a.tasks, p.tasks);
    EXPECT_EQ(a.settings, p.settings);
    ASSERT_EQ(a.games.size(), 1u);
    EXPECT_EQ(a.games[0].game, p.games[0]);
  }
  EXPECT_EQ(query(home.record(), "SELECT program, started, ended FROM runs"),
            (Rows{{"clockhands", "2024-03-04 10:00:00", "2024-03-04 10:01:00"}}));
  EXPECT_EQ(keptFiles(home), std::vector<std::string>{cut});
}

TEST(Recorder, TheClockCountsTheTriesOfEachTargetAnewAfterARightSetting) {
  DataHome home;
  {
    TrainerRun run(home);  // the recorder as any program has it
    lernstand::settingJudged(3, 25, false);
    lernstand::settingJudged(3, 25, false);
    // Target 3 went wrong twice, so this right setting is attempt 3; it ends the count, and target
    // 7 starts at 1.
    lernstand::settingJudged(3, 25, true);
    lernstand::settingJudged(7, 40, true);
    lernstand::settingJudged(9, 5, false);
    lernstand::settingJudged(9, 5, true);
  }
  EXPECT_EQ(
      query(home.record(), "SELECT target_hour, attempt, right FROM clock_settings ORDER BY id"),
      (Rows{{"3", "1", "0"},
            {"3", "2", "0"},
            {"3", "3", "1"},
            {"7", "1", "1"},
            {"9", "1", "0"},
            {"9", "2", "1"}}));
}

TEST(Contention, AllesLoeschenTakesTheKeptRunsAlong) {
  DataHome home;
  // This store is open before the run leaves its file, so opening it cannot have merged that file;
  // removeAll() has to delete it itself.
  lernstand::SqliteStore s(home.record(), lernstand::OpenMode::Create);  // mathe, open before
  {
    Lock lock(home.record());
    TrainerRun run(home);
    run.answer(1);
    run.end();
  }
  ASSERT_EQ(keptFiles(home).size(), 1u);
  s.removeAll();
  EXPECT_TRUE(keptFiles(home).empty());
  // A kept file that survived the removal would be merged by this opening and bring the deleted
  // task back.
  lernstand::SqliteStore next(home.record(), lernstand::OpenMode::Existing);
  EXPECT_EQ(questions(home.record()), Rows{});
}

}  // namespace
