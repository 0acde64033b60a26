// The record as an SQLite file, in process: its form on the disk, children kept apart, names
// taken as data, the schema brought forward, and damaged or newer files left as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "lernstand/sqlite_store.h"
#include "platform/runtime/build_info.h"
#include "tests/lernstand/record_db.h"

using namespace lernstand;
using lernstand_test::query;
using lernstand_test::Rows;
using testing_support::readFile;
using testing_support::tempDir;
using testing_support::writeFile;

namespace {

// The folder wobbel does not exist in a fresh temporary folder; opening with OpenMode::Create
// makes it. A test that writes the file itself has to create the folder first.
std::string fileIn(const std::string& dir) { return dir + "/wobbel/lernstand.sqlite"; }

// Just the permission bits. A file that cannot be examined gives 0, so a missing file fails a
// comparison with 0600.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Opens with OpenMode::Create on purpose: even the mode that may make a file must refuse and leave
// a bad one alone. If the opening succeeds, the test is marked as failed and the returned kind is
// just a filler.
StoreError::Kind openingFails(const std::string& path,
                              std::span<const Migration> migrations = schemaMigrations()) {
  try {
    SqliteStore s(path, OpenMode::Create, migrations);
  } catch (const StoreError& e) {
    return e.kind;
  }
  ADD_FAILURE() << path << " opened";
  return StoreError::Kind::Failed;
}

// A child's doings on one day: two tasks (one after a wrong try), a clock time, a game.
void practise(Store& s, Id child, const std::string& day, int topic) {
  const Id run = s.beginRun(child, {"trainer", topic, day + " 10:00:00"});
  s.addTask(run, {day + " 10:00:05", topic, "2 + 3 =", "5", 0, true, 4.5});
  s.addTask(run, {day + " 10:00:20", topic, "4 + 1 =", "5", 1, false, 9.25});
  s.endRun(run, day + " 10:01:00");
  const Id clock = s.beginRun(child, {"clockhands", 0, day + " 11:00:00"});
  s.addSetting(clock, {day + " 11:00:30", 3, 25, 1, false});
  s.addSetting(clock, {day + " 11:00:50", 3, 25, 2, true});
  const Id game = s.beginRun(child, {"playerguess100", 0, day + " 12:00:00"});
  s.addGame(game, {day + " 12:01:00", 100, 7});
}

TEST(SqliteStore, ANewRecordIsWalVersionedAndItsOwnersAlone) {
  const std::string path = fileIn(tempDir());
  SqliteStore s(path, OpenMode::Create);
  const Id child = s.addChild("Anna");
  practise(s, child, "2024-03-04", 203);
  // The store must still be open here: SQLite removes the -wal file when the last connection
  // closes.
  EXPECT_EQ(modeOf(path), 0600u);
  ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
  // The journal holds the same data about children as the main file, so it needs the same narrow
  // mode.
  EXPECT_EQ(modeOf(path + "-wal"), 0600u);
  EXPECT_EQ(query(path, "PRAGMA journal_mode"), (Rows{{"wal"}}));
  EXPECT_EQ(query(path, "PRAGMA user_version"),
            (Rows{{std::to_string(schemaMigrations().back().version)}}));
  EXPECT_EQ(s.schemaVersion(), schemaMigrations().back().version);
}

TEST(SqliteStore, AnExistingRecordIsOnlyOpenedAndAWideOneMadePrivate) {
  const std::string dir = tempDir();
  // A file stands where the folder would go.
  writeFile(dir + "/blocked", "");
  EXPECT_EQ(openingFails(fileIn(dir + "/blocked")), StoreError::Kind::Unreadable);
  try {
    SqliteStore s(fileIn(dir), OpenMode::Existing);
    ADD_FAILURE() << "opened a record that is not there";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind, StoreError::Kind::Missing);
  }
  // Asking for an existing record must not leave an empty file behind, or the next opening would
  // find a record where there was none.
  EXPECT_FALSE(std::filesystem::exists(fileIn(dir)));
  { SqliteStore made(fileIn(dir), OpenMode::Create); }
  ::chmod(fileIn(dir).c_str(), 0644);
  // The file was widened to 0644 by hand; opening it again is enough to bring it back to 0600.
  SqliteStore again(fileIn(dir), OpenMode::Existing);
  EXPECT_EQ(modeOf(fileIn(dir)), 0600u);
}

TEST(SqliteStore, EachChildSeesOnlyTheirOwnAndRemovingOneRemovesOnlyTheirs) {
  const std::string path = fileIn(tempDir());
  SqliteStore s(path, OpenMode::Create);
  // Anna is added first and so gets id 1 in the fresh file; the SQL below names her by that
  // number.
  const Id anna = s.addChild("Anna"), ben = s.addChild("Ben");
  // The topics tell whose task is whose: 203 is practised by Anna alone, 107 and 305 by Ben.
  practise(s, anna, "2024-03-01", 203);
  practise(s, ben, "2024-03-02", 107);
  practise(s, ben, "2024-03-03", 305);

  const Activity a = s.activity(anna, "");
  ASSERT_EQ(a.tasks.size(), 2u);
  for (const auto& t : a.tasks) EXPECT_EQ(t.topic, 203);
  EXPECT_EQ(a.settings.size(), 2u);
  EXPECT_EQ(a.games.size(), 1u);
  const Activity b = s.activity(ben, "");
  ASSERT_EQ(b.tasks.size(), 4u);
  for (const auto& t : b.tasks) EXPECT_NE(t.topic, 203);
  // Only what is on or after the day.
  EXPECT_EQ(s.activity(ben, "2024-03-03").tasks.size(), 2u);

  s.removeChild(ben);
  EXPECT_EQ(s.children(), (std::vector<Child>{{anna, "Anna"}}));
  const Activity after = s.activity(anna, "");
  EXPECT_EQ(after.tasks, a.tasks);
  EXPECT_EQ(after.settings, a.settings);
  // Nothing of Ben is left in any table.
  for (const char* table : {"runs", "tasks", "clock_settings", "games"})
    EXPECT_EQ(query(path, std::string("SELECT count(*) FROM ") + table),
              query(path, std::string("SELECT count(*) FROM ") + table +
                              (std::string(table) == "runs"
                                   ? " WHERE child = 1"
                                   : " WHERE run IN (SELECT id FROM runs WHERE child = 1)")))
        << table;
  // The three runs of Anna's one day. The comparison above would also hold with empty tables, 0
  // against 0; this count shows that her rows are still there.
  EXPECT_EQ(query(path, "SELECT count(*) FROM runs"), (Rows{{"3"}}));
}

TEST(SqliteStore, NamesAndTextsAreKeptAsGivenNeverReadAsSql) {
  const std::string path = fileIn(tempDir());
  SqliteStore s(path, OpenMode::Create);
  // Pasted into a statement, the first name would close the string and drop the table, the second
  // has quotes and letters beyond ASCII, and the last consists of wildcards.
  const std::vector<std::string> names = {"Robert'); DROP TABLE children;--", "Zoë \"Zo\" Müller",
                                          "a;b", "%_*"};
  for (const auto& n : names) s.addChild(n);
  std::vector<std::string> kept;
  for (const auto& c : s.children()) kept.push_back(c.name);
  EXPECT_EQ(kept, names);
  s.renameChild(s.children()[0].id, "O'Brien");
  EXPECT_EQ(s.children()[0].name, "O'Brien");
  // Here the name of the setting is the risk: as part of a WHERE clause it would match every row.
  s.setSetting("x' OR '1'='1", "it's");
  EXPECT_EQ(s.setting("x' OR '1'='1"), "it's");
  EXPECT_EQ(s.setting("other"), "");
  EXPECT_EQ(query(path, "SELECT count(*) FROM sqlite_master WHERE name = 'children'"),
            (Rows{{"1"}}));
}

TEST(SqliteStore, TheChildOfARunIsTheOneNamedElseTheLastChosenElseTheFirstElseANewOne) {
  SqliteStore s(fileIn(tempDir()), OpenMode::Create);
  // chosenChild just looks and may find nobody; chooseChild makes the child when there is none.
  // The order of calls matters, for the next line adds the first child.
  EXPECT_EQ(chosenChild(s, ""), std::nullopt);
  const Child first = chooseChild(s, "");
  EXPECT_EQ(first.name, "Kind");
  const Id ben = s.addChild("Ben");
  // Adding Ben does not choose him. Until a last child is set, the first one stands.
  EXPECT_EQ(chooseChild(s, "").id, first.id);
  s.setSetting(kLastChild, std::to_string(ben));
  EXPECT_EQ(chooseChild(s, "").id, ben);
  // A name given outright wins over the last chosen child, who is still Ben here.
  EXPECT_EQ(chooseChild(s, "Kind").id, first.id);
  EXPECT_EQ(chosenChild(s, "Cleo"), std::nullopt);
  const Child cleo = chooseChild(s, "Cleo");
  EXPECT_EQ(s.children().back(), cleo);
  s.removeChild(ben);
  EXPECT_EQ(chooseChild(s, "").id, first.id);  // the last chosen is gone
}

TEST(SqliteStore, RemovingEverythingLeavesNoChildAndNoRecord) {
  const std::string path = fileIn(tempDir());
  SqliteStore s(path, OpenMode::Create);
  practise(s, s.addChild("Anna"), "2024-03-01", 203);
  s.setSetting(kRecording, "off");
  s.removeAll();
  // Nothing of it is left in the file or its journal, before any other connection could
  // copy the journal back.
  for (const char* suffix : {"", "-wal"}) {
    if (std::filesystem::exists(path + suffix)) {
      // The raw bytes are searched because deleted rows can stay readable in free pages or in the
      // journal of an SQLite file, where no query would show them.
      EXPECT_EQ(readFile(path + suffix).find("Anna"), std::string::npos) << suffix;
    }
  }
  EXPECT_TRUE(s.children().empty());
  for (const char* table : {"children", "runs", "tasks", "clock_settings", "games"})
    EXPECT_EQ(query(path, std::string("SELECT count(*) FROM ") + table), (Rows{{"0"}})) << table;
  EXPECT_EQ(s.setting(kRecording), "off");  // the parent's choice stays
}

// A made-up next version: a new column with a default and a table of its own.
constexpr std::string_view kSecondVersion = R"sql(
ALTER TABLE tasks ADD COLUMN hint TEXT NOT NULL DEFAULT 'keiner';
CREATE TABLE notes (id INTEGER PRIMARY KEY, child INTEGER NOT NULL, text TEXT NOT NULL);
)sql";

std::vector<Migration> withSecondVersion() {
  std::vector<Migration> m(schemaMigrations().begin(), schemaMigrations().end());
  // The number follows from the last real version, so this stays the next one when the schema
  // grows.
  m.push_back({m.back().version + 1, kSecondVersion});
  return m;
}

TEST(SqliteStore, AMigrationToTheNextVersionKeepsEveryRecord) {
  const std::string path = fileIn(tempDir());
  std::vector<Child> children;
  Activity anna, ben;
  {
    // Written and closed with the real schema first, so that the second opening has a migration to
    // do on a file with content.
    SqliteStore s(path, OpenMode::Create);
    practise(s, s.addChild("Anna"), "2024-03-01", 203);
    practise(s, s.addChild("Ben"), "2024-03-02", 107);
    s.setSetting(kLastChild, "2");
    children = s.children();
    anna = s.activity(children[0].id, "");
    ben = s.activity(children[1].id, "");
  }
  const auto next = withSecondVersion();
  SqliteStore s(path, OpenMode::Existing, next);
  EXPECT_EQ(s.schemaVersion(), next.back().version);
  EXPECT_EQ(s.children(), children);
  EXPECT_EQ(s.setting(kLastChild), "2");
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Activity before = i == 0 ? anna : ben, now = s.activity(children[i].id, "");
    EXPECT_EQ(now.tasks, before.tasks);
    EXPECT_EQ(now.settings, before.settings);
    ASSERT_EQ(now.games.size(), before.games.size());
    EXPECT_EQ(now.games[0].game, before.games[0].game);
  }
  // Rows written before the column existed take its default.
  EXPECT_EQ(query(path, "SELECT DISTINCT hint FROM tasks"), (Rows{{"keiner"}}));
  // One ended trainer run for each child; the clock and game runs were never ended, and the
  // migration must not end them.
  EXPECT_EQ(query(path, "SELECT count(*) FROM runs WHERE ended IS NOT NULL"), (Rows{{"2"}}));
  // Writing goes on in the new version.
  s.addTask(1, {"2024-03-05 10:00:00", 203, "1 + 1 =", "2", 0, true, 2});
  EXPECT_EQ(s.activity(children[0].id, "").tasks.size(), anna.tasks.size() + 1);
}

TEST(SqliteStore, ARecordOfANewerVersionIsLeftAsItIs) {
  const std::string path = fileIn(tempDir());
  {
    SqliteStore s(path, OpenMode::Create, withSecondVersion());
    practise(s, s.addChild("Anna"), "2024-03-01", 203);
  }
  // Taken after the store has closed, when its journal is folded into the main file, so that the
  // bytes compared are the whole record.
  const std::string before = readFile(path);
  EXPECT_EQ(openingFails(path), StoreError::Kind::Newer);
  EXPECT_EQ(readFile(path), before);
  try {
    SqliteStore s(path, OpenMode::Existing);
  } catch (const StoreError& e) {
    // The error carries the version of the suite that wrote the file, which is this very build, so
    // that the user can be told what to install.
    EXPECT_EQ(e.madeBy, pc::kSuiteVersion) << "the version that would read it";
  }
}

TEST(SqliteStore, ADamagedFileIsToldAndNeverChanged) {
  const std::string dir = tempDir();
  std::filesystem::create_directories(dir + "/wobbel");
  // Not a database at all.
  std::string garbage = "Kein Lernstand, sondern ein Einkaufszettel.\n";
  garbage.resize(8192, 'x');
  writeFile(fileIn(dir), garbage);
  EXPECT_EQ(openingFails(fileIn(dir)), StoreError::Kind::Damaged);
  EXPECT_EQ(readFile(fileIn(dir)), garbage);

  // A sound header over a damaged page: found by the check.
  const std::string other = dir + "/other.sqlite";
  {
    SqliteStore s(other, OpenMode::Create);
    const Id anna = s.addChild("Anna");
    // Enough rows to spread the file over more than four pages; the size check below makes sure of
    // it before a page is overwritten.
    for (int i = 0; i < 200; ++i) practise(s, anna, "2024-03-01", 203);
  }
  std::string bytes = readFile(other);
  ASSERT_GT(bytes.size(), 4 * 4096u);
  // Bytes 8192 to 12287, the third page of 4096. The header in the first page stays whole, so the
  // file still looks like a database.
  for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 37);
  writeFile(other, bytes);
  try {
    SqliteStore s(other, OpenMode::Existing);
    // The damage may show on opening or just in the full check, so both stand in the try block and
    // either may throw.
    s.check();
    ADD_FAILURE() << "a damaged page passed the check";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind, StoreError::Kind::Damaged) << e.what();
  }
  EXPECT_EQ(readFile(other), bytes);
}

TEST(SqliteStore, ANewRecordPutsTheOldFileAsideWithItsJournal) {
  const std::string dir = tempDir();
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  // The path follows XDG_DATA_HOME, so the test works in its own folder and not in the user's real
  // record.
  EXPECT_EQ(recordPath(), fileIn(dir));
  std::filesystem::create_directories(dir + "/wobbel");
  writeFile(fileIn(dir), "beschädigt");
  writeFile(fileIn(dir) + "-wal", "sein Journal");
  std::string aside;
  // Fills aside with the path the old file was moved to and returns the new store, opened at the
  // usual path.
  auto fresh = startNewRecord(aside);
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(readFile(aside), "beschädigt");
  // SQLite finds a journal by the name of its database. It has to move along under the new name,
  // for the old file may need it and the new record must not meet it.
  EXPECT_EQ(readFile(aside + "-wal"), "sein Journal");
  EXPECT_EQ(std::filesystem::path(aside).parent_path(), dir + "/wobbel");
  EXPECT_EQ(std::filesystem::path(aside).filename().string().rfind("lernstand-alt-", 0), 0u);
  fresh->addChild("Anna");
  EXPECT_EQ(fresh->children().size(), 1u);
  EXPECT_EQ(lernstand_test::integrity(fileIn(dir)), "ok");
}

}  // namespace
