// mathe's Lernstand as a parent uses it: the tab, the children, the switch, "Alles löschen",
// a damaged record, and the reports as text, CSV and PDF; mathe run headless under key
// scripts on a real record in a data folder of the test's own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "lernstand/sqlite_store.h"
#include "platform/cp437/cp437.h"
#include "tests/lernstand/record_db.h"
#include "tests/support/png_image.h"
#include "tests/support/tmux.h"

using lernstand_test::DataHome;
using lernstand_test::Env;
using lernstand_test::query;
using lernstand_test::Rows;
using testing_support::builtProgram;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::writeFile;

namespace {

class MatheLernstand : public ::testing::Test {
 protected:
  // Anna: today six tasks of 203 at the first try; three days ago five of 107, one at the
  // first try, the child's wrong answer kept with the last; a clock time and a game in
  // between; three weeks ago three of 305.
  void SetUp() override {
    // standIn writes into this folder, so it has to exist first; the folder around it comes from
    // tempDir.
    std::filesystem::create_directory(bin_);
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Create);
    anna_ = s.addChild("Anna");
    // Adds a run of n tasks, the first few of them right at once and the others after one wrong
    // try. For topic 107, with n 5 and first 1, task 0 is right at once, tasks 1 to 4 are not, and
    // task 4 alone carries the wrong answer 48. With first equal to n no task has a wrong answer.
    // The minute is one digit after a zero, so n may be 10 at most.
    auto tasks = [&](lernstand::Id child, const std::string& day, int topic, int n, int first) {
      const lernstand::Id run = s.beginRun(child, {"trainer", topic, day + " 09:00:00"});
      for (int i = 0; i < n; ++i)
        s.addTask(run, {day + " 09:0" + std::to_string(i) + ":00", topic, "6 x 7 =", "42",
                        i < first ? 0 : 1, i < first, 5,
                        i >= first && i == n - 1 ? std::vector<std::string>{"48"}
                                                 : std::vector<std::string>{}});
      s.endRun(run, day + " 09:30:00");
    };
    tasks(anna_, "2024-03-04", 203, 6, 6);
    tasks(anna_, "2024-03-01", 107, 5, 1);
    tasks(anna_, "2024-02-12", 305, 3, 3);
    // Clock and game runs have topic 0, as they belong to no topic of the trainer; the reports
    // show them without a code.
    const lernstand::Id clock = s.beginRun(anna_, {"clockhands", 0, "2024-03-02 10:00:00"});
    s.addSetting(clock, {"2024-03-02 10:00:10", 3, 25, 1, true});
    const lernstand::Id game = s.beginRun(anna_, {"playerguess100", 0, "2024-03-03 10:00:00"});
    s.addGame(game, {"2024-03-03 10:00:10", 100, 6});
  }

  // A stand-in program that notes its arguments and the child it was given.
  void standIn(const std::string& name) {
    const std::string path = bin_ + "/" + name;
    // The script appends, so several starts stand in their order in one file. A program started
    // without arguments leaves two blanks before "child=", since $* is then empty.
    writeFile(path,
              "#!/bin/sh\necho \"" + name + " $* child=$PC_CHILD\" >> " + dir_ + "/started\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string started() const {
    return std::filesystem::exists(dir_ + "/started") ? readFile(dir_ + "/started") : "";
  }

  // Runs mathe until its key script is through and returns exit code and output. A script
  // therefore has to end mathe itself, which is why the scripts close with {Esc}.
  testing_support::ProcessResult mathe(const std::string& keys, const Env& extra = {}) {
    Env env = home_.env({{"PC_KEYS", keys},
                         {"PC_SNAPSHOT", dir_ + "/end.txt"},
                         {"PATH", bin_ + ":" + std::getenv("PATH")}});
    // Goes last, so that a test's own values win over the ones set above, even over PC_KEYS or
    // PATH.
    for (const auto& [k, v] : extra) env[k] = v;
    return runProcess(builtProgram("chooser/mathe"), {}, env);
  }
  // A snapshot's rows (1 to 25), code page 437, so that a column is one character.
  std::vector<std::string> screen(const std::string& name) const {
    // The empty string takes index 0, so page[13] is row 13 of the screen. Converted to code page
    // 437, an umlaut or a block is one byte, and a byte index is a column.
    std::vector<std::string> rows{""};
    for (const auto& line : testing_support::splitText(readFile(dir_ + "/" + name), '\n'))
      rows.push_back(pc::toCp437(line));
    return rows;
  }
  // Gives the piece of key script that saves the screen at that point; text and screen read the
  // same file back by its name.
  std::string snap(const std::string& name) const { return "{snap " + dir_ + "/" + name + "}"; }
  std::string text(const std::string& name) const { return readFile(dir_ + "/" + name); }

  DataHome home_;
  lernstand::Id anna_ = 0;
  // bin_ is made from dir_, so dir_ has to be declared before it. Both are ready before SetUp
  // runs.
  std::string dir_ = testing_support::tempDir(), bin_ = dir_ + "/bin";
};

// The Lernstand tab: the last tab, one to the left of the first.
const std::string kTab = "{Left}";

TEST_F(MatheLernstand, TheTabShowsTheLastFourteenDaysAndEveryTopicPractised) {
  const auto r = mathe(kTab + snap("tab.txt") + "{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The span counts today: ten days from 20 to 29 February, as 2024 is a leap year, and four in
  // March make fourteen. The tasks of 12 February lie outside it, yet topic 305 still has its row
  // in the table, which covers the whole record.
  const std::string shown = text("tab.txt");
  EXPECT_NE(shown.find("Lernstand von Anna: gelöste Aufgaben vom 20.02. bis 04.03."),
            std::string::npos)
      << shown;
  // One row per topic, the trainer's by code, then the clock and the game.
  const std::vector<std::string> rows = {
      "107   Das kleine... 7er Reihe                5       20 %  01.03.24 ◄ üben",
      "203   Plus-Aufgaben bis zur 6                6      100 %  04.03.24        ",
      "305   38+5=?, 43-7=?, Plus- und...           3      100 %  12.02.24        ",
      "Uhr   Die Uhr: Zeiger stellen                1      100 %  02.03.24        ",
      "Spiel Rate die Zahl des... bis 100           1          -  03.03.24        "};
  // The table's first line is row 13. Of the five rows only 107 has the mark for practising again,
  // with 1 of 5 right at the first try, which is 20 %.
  const auto page = screen("tab.txt");
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_NE(page[13 + i].find(pc::toCp437(rows[i])), std::string::npos) << page[13 + i] << "\n"
                                                                          << shown;
  // The bars of the days, four rows high in half steps: 6 tasks today fill them, the 5 of
  // three days ago reach seven half steps, the one clock time one; twenty days ago is out.
  auto bar = [&](int daysAgo) {
    // Each day is four columns wide and today is the last of fourteen: today's bar is read at
    // column 2 + 13 * 4 = 54, that of three days ago at 2 + 10 * 4 = 42.
    const int col = 2 + (13 - daysAgo) * 4;
    std::string b;
    // Read from top to bottom, so the last character is the foot of the bar.
    for (int row = 6; row <= 9; ++row)
      b += page[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    return pc::toUtf8(b);
  };
  // Four rows make eight half steps, and the highest day fills them. Five tasks of six give 5 * 8
  // / 6 = 6.7, rounded to 7, so three full blocks with a half one on top; one task gives 1.3,
  // rounded to 1.
  EXPECT_EQ(bar(0), "████");
  EXPECT_EQ(bar(3), "▄███");
  EXPECT_EQ(bar(2), "   ▄");
  EXPECT_EQ(bar(1), "    ");  // a game is no task
  EXPECT_NE(page[10].find("  6"), std::string::npos) << page[10];
  // Fourteen days hold 6 + 5 tasks and 1 clock time, which is 12; the game doesn't count. Right at
  // the first try were 6 + 1 + 1 = 8 of 12, so 67 %. Today's six tasks took 30 seconds, which is
  // shown as one minute.
  for (const char* line : {"Heute           6", "14 Tage        12", "1. Versuch   67 %",
                           "Nochmal üben    1", "Minuten heute   1"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  // With what went wrong last in the topic.
  EXPECT_NE(shown.find("Enter startet: trainer 107   Zuletzt falsch: 6 x 7 = 48 statt 42"),
            std::string::npos)
      << shown;
}

TEST_F(MatheLernstand, TheTabShowsTheClassLinkAndTheLastSync) {
  // The blanks after the class are part of the first case: they show that no date stands there
  // while nothing has been synced. With a sync the day and month follow, without year or time.
  struct Case {
    std::string lastSync, shown;
  } const cases[] = {{"", "Klasse 3a   "}, {"2024-03-04 09:45:10", "Klasse 3a 04.03."}};
  for (const Case& c : cases) {
    {
      // The store lives in this block only and is closed before mathe opens the same record. The
      // second round links the same child again, now with a time of the last sync.
      lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
      s.linkChild(
          anna_,
          {"http://127.0.0.1:8080", "0b6b7a52-3a0e-4c8e-9d8e-0a1b2c3d4e5f", "3a", c.lastSync},
          std::string(64, 'a'));
    }
    const auto r = mathe(kTab + snap("tab.txt") + "{Esc}");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(text("tab.txt").find(c.shown), std::string::npos) << text("tab.txt");
  }
}

TEST_F(MatheLernstand, TheTableScrollsSoThatTheSelectedRowIsAlwaysShown) {
  {
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    // 203 is left out because SetUp has already practised it. These seven topics join 107, 203,
    // 305, the clock and the game, which makes the twelve rows.
    for (int topic : {201, 202, 204, 205, 206, 207, 208}) {
      const lernstand::Id run = s.beginRun(anna_, {"trainer", topic, "2024-03-04 08:00:00"});
      s.addTask(run, {"2024-03-04 08:01:00", topic, "1 + 1 =", "2", 0, true, 2});
    }
  }
  // Twelve rows, eight shown: 107 201 202 203 204 205 206 207 | 208 305 Uhr Spiel.
  auto shownCodes = [&](const std::string& name) {
    // Takes the five characters of the code column from rows 13 to 20, so one string tells both
    // which rows are in sight and their order.
    std::string codes;
    const auto page = screen(name);
    for (std::size_t row = 13; row < 21; ++row) codes += page[row].substr(2, 5) + "|";
    return codes;
  };
  struct Case {
    std::string keys;
    std::string status, codes;
  };
  // Counted from 0, eight times Down selects row 8, and the list moves by one so that 201 is on
  // top. End selects row 11 with row 4, 204, on top. Page up goes to 11 - 7 = 4, which is still in
  // sight, so nothing scrolls; only one more Up, to row 3, moves the list.
  const Case cases[] = {
      {"", "trainer 107", "107  |201  |202  |203  |204  |205  |206  |207  |"},
      {"{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}", "trainer 208",
       "201  |202  |203  |204  |205  |206  |207  |208  |"},
      {"{End}", "playerguess100", "204  |205  |206  |207  |208  |305  |Uhr  |Spiel|"},
      // A page up is seven rows: the row at the top stays in sight.
      {"{End}{PgUp}", "trainer 204", "204  |205  |206  |207  |208  |305  |Uhr  |Spiel|"},
      {"{End}{PgUp}{Up}", "trainer 203", "203  |204  |205  |206  |207  |208  |305  |Uhr  |"},
  };
  for (const Case& c : cases) {
    const auto r = mathe(kTab + c.keys + snap("tab.txt") + "{Esc}");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(shownCodes("tab.txt"), c.codes) << c.keys << "\n" << text("tab.txt");
    EXPECT_NE(text("tab.txt").find("Enter startet: " + c.status), std::string::npos)
        << c.keys << "\n"
        << text("tab.txt");
  }
}

TEST_F(MatheLernstand, EnterStartsTheTopicChosenForTheChild) {
  standIn("trainer");
  standIn("clockhands");
  // Down goes from 107 to 203; End and Up reach the clock, the last row but one. mathe has to come
  // back to the tab after the first program for the later keys to work.
  const auto r = mathe(kTab + "{Down}{Enter}{End}{Up}{Enter}{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The clock gets no argument, hence the two blanks: its row has no topic code to pass on.
  EXPECT_EQ(started(), "trainer 203 child=Anna\nclockhands  child=Anna\n");
}

TEST_F(MatheLernstand, TheTabShowsWhatAProgramRecordedAndKeepsWhatItReadOtherwise) {
  // The program started records a task of 204 behind mathe's back.
  writeFile(bin_ + "/trainer",
            "#!/bin/sh\n/usr/bin/sqlite3 '" + home_.record() +
                "' \"INSERT INTO runs(child, program, topic, started) VALUES (1, 'trainer', 204, "
                "'2024-03-04 09:40:00'); INSERT INTO tasks(run, at, topic, question, expected, "
                "wrong_tries, first_try, seconds) VALUES (last_insert_rowid(), "
                "'2024-03-04 09:41:00', 204, '3 + 4 =', '7', 0, 1, 2)\"\n");
  // The script writes straight into the database under child 1, which is Anna as the first child
  // added. mathe takes no part in it and can learn of the new task only by reading the record
  // again.
  std::filesystem::permissions(bin_ + "/trainer", std::filesystem::perms::owner_all);
  // Three looks at the tab: on opening it, after leaving it and coming back with nothing started,
  // and after a program has run. Enter starts the selected row's program, here 107's trainer,
  // although that program then records a task of 204.
  const auto r = mathe(kTab + snap("before.txt") + "{Right}{Left}" + snap("again.txt") + "{Enter}" +
                       snap("after.txt") + "{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(text("again.txt"), text("before.txt"));
  // Proves that the row found afterwards is new and didn't stand there from the beginning.
  EXPECT_EQ(text("before.txt").find("204   "), std::string::npos);
  EXPECT_NE(text("after.txt").find("204   Plus-Aufgaben"), std::string::npos) << text("after.txt");
  EXPECT_NE(text("after.txt").find("Heute           7"), std::string::npos) << text("after.txt");
}

// Another program holds the record's write lock (an SQLite browser left open) until the
// program mathe starts tells the test to let go.
TEST_F(MatheLernstand, ARecordHeldByAnotherProgramIsSaidSoAndTriedAgainOnTheTab) {
  // A second connection in the test process plays the other program. After this setup it is used
  // by the holder thread alone, until that thread is joined.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(home_.record().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  writeFile(bin_ + "/trainer", "#!/bin/sh\ntouch " + dir_ + "/release\nwhile [ ! -e " + dir_ +
                                   "/released ]; do sleep 0.05; done\n");
  std::filesystem::permissions(bin_ + "/trainer", std::filesystem::perms::owner_all);
  // A thread is needed because mathe() returns only when mathe has ended, while the lock must be
  // let go in the middle of its run.
  std::thread holder([&] {
    testing_support::TmuxTerminal::waitUntil(
        [&] { return std::filesystem::exists(dir_ + "/release"); }, 60000);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    writeFile(dir_ + "/released", "");
  });
  const auto r =
      mathe(kTab + snap("held.txt") + "{Right}{Enter}{Left}" + snap("free.txt") + "{Esc}");
  // If mathe never started the trainer, nobody has written "release" and the holder would wait out
  // its whole minute. Writing it here lets the join below come back soon.
  if (!std::filesystem::exists(dir_ + "/release")) writeFile(dir_ + "/release", "");
  // Has to stand before the first ASSERT: leaving the test with the thread still joinable would
  // end the whole test program.
  holder.join();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("held.txt").find("Der Lernstand wird gerade von einem anderen Programm benutzt"),
            std::string::npos)
      << text("held.txt");
  // A lock is a passing state, so the text must not speak of the hard disk.
  EXPECT_EQ(text("held.txt").find("Festplatte"), std::string::npos);
  EXPECT_NE(text("free.txt").find("Lernstand von Anna"), std::string::npos) << text("free.txt");
}

TEST_F(MatheLernstand, WithTwoChildrenMatheAsksWhoPractisesAndPassesTheChildOn) {
  standIn("trainer");
  lernstand::Id ben = 0;
  {
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    ben = s.addChild("Ben");
  }
  // End selects Ben, the last in the list, and the first Enter takes him. The second Enter is
  // already on the first tab, where it starts the trainer with 201.
  const auto r = mathe(snap("ask.txt") + "{End}{Enter}{Enter}" + kTab + snap("tab.txt") + "{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string ask = text("ask.txt");
  EXPECT_NE(ask.find("Wer übt heute?"), std::string::npos) << ask;
  EXPECT_NE(ask.find("Anna"), std::string::npos);
  EXPECT_NE(ask.find("Ben"), std::string::npos);
  EXPECT_EQ(started(), "trainer 201 child=Ben\n");
  // Ben sees only his own: nothing yet.
  EXPECT_NE(text("tab.txt").find("Ben hat noch nichts geübt."), std::string::npos)
      << text("tab.txt");
  // What is stored is the child's id as text, not the name. Rows holds one row with one column
  // here.
  EXPECT_EQ(query(home_.record(), "SELECT value FROM settings WHERE name = 'last_child'"),
            (Rows{{std::to_string(ben)}}));
  // PC_CHILD names the child: nothing is asked.
  const auto named = mathe(snap("named.txt") + "{Esc}", {{"PC_CHILD", "Anna"}});
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(text("named.txt").find("Wer übt heute?"), std::string::npos);
}

// Enter at once keeps the child who practised last only while the last run ended at most ten
// minutes ago; after that nobody is preselected, and Enter chooses no one. The child chosen
// stands in mathe's top line.
TEST_F(MatheLernstand, WhoPractisedLastIsPreselectedOnlyRightAfterTheLastRun) {
  lernstand::Id ben = 0;
  {
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    ben = s.addChild("Ben");
    // Ben is made the last child by hand, so the cases below differ only in when the last run
    // ended.
    s.setSetting(lernstand::kLastChild, std::to_string(ben));
  }
  // Exactly ten minutes still counts, one second more doesn't. The fourth case is the day before
  // at 09:58, which is close by the time of day alone and would pass if the date were left out.
  // The empty text stands for no run having ended.
  struct Case {
    std::string lastRunEnd;  // the clock stands at 2024-03-04 10:00:00
    bool preselected;
  } cases[] = {{"2024-03-04 09:55:00", true},
               {"2024-03-04 09:50:00", true},
               {"2024-03-04 09:49:59", false},
               {"2024-03-03 09:58:00", false},
               {"", false}};
  for (const auto& c : cases) {
    {
      lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
      s.setSetting(lernstand::kLastRunEnd, c.lastRunEnd);
    }
    // Esc leaves the dialog as it is, the last child kept.
    std::filesystem::remove(dir_ + "/enter.txt");
    // Old snapshots are removed so that a case can't pass on a screen saved by the case before it.
    std::filesystem::remove(dir_ + "/menu.txt");
    // With a child preselected, Enter closes the question and enter.txt already shows the menu.
    // Otherwise the question stays open in enter.txt, the first Esc closes it and menu.txt shows
    // the menu. The last Esc ends mathe in both ways.
    const auto r = mathe("{Enter}" + snap("enter.txt") +
                         (c.preselected ? "" : "{Esc}" + snap("menu.txt")) + "{Esc}");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string enter = text("enter.txt");
    EXPECT_EQ(enter.find("Wer übt heute?") == std::string::npos, c.preselected)
        << c.lastRunEnd << "\n"
        << enter;
    const std::string menu = c.preselected ? enter : text("menu.txt");
    EXPECT_NE(menu.find("Dr. Wobbel - Mathe, Uhr und Ratespiele - Ben"), std::string::npos)
        << c.lastRunEnd << "\n"
        << menu;
  }
  // Chosen in the list: the top line names the child chosen.
  const auto r = mathe("{Home}{Enter}" + snap("anna.txt") + "{Esc}");
  // The last case has left the time of the last run empty, so nobody is preselected and Home is
  // needed to reach Anna.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("anna.txt").find("Dr. Wobbel - Mathe, Uhr und Ratespiele - Anna"),
            std::string::npos)
      << text("anna.txt");
}

TEST_F(MatheLernstand, ChildrenAreAddedRenamedAndRemovedAndRemovingOneRemovesOnlyTheirs) {
  {
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    // Ben's topic 204 occurs nowhere else in the record, so a count of 204 at the end shows
    // whether anything of his is left.
    const lernstand::Id ben = s.addChild("Ben");
    const lernstand::Id run = s.beginRun(ben, {"trainer", 204, "2024-03-03 10:00:00"});
    s.addTask(run, {"2024-03-03 10:00:10", 204, "3 + 4 =", "7", 0, true, 3});
  }
  // Taken before mathe runs, with all columns, so that any change to Anna's tasks shows and not
  // only a missing one.
  const Rows annasTasks = query(home_.record(),
                                "SELECT t.* FROM tasks t JOIN runs r ON r.id = t.run "
                                "WHERE r.child = 1 ORDER BY t.id");
  // The script first chooses Anna, then opens the children with k. It adds Cleo and renames her at
  // once to Clara, which needs the new child to be selected. Adding Anna again is refused, and
  // Enter and Esc lead back to the list. Home and Down select Ben, who is removed after j and his
  // name typed in; s goes back to the Lernstand.
  const std::string keys = "{Home}{Enter}" + kTab + "k" + snap("children.txt") + "nCleo{Enter}" +
                           "uClara{Enter}" + "nAnna{Enter}" + snap("taken.txt") + "{Enter}{Esc}" +
                           "{Home}{Down}e" + snap("confirm.txt") + "jBen{Enter}" +
                           snap("after.txt") + "s" + snap("tab.txt") + "{Esc}";
  const auto r = mathe(keys);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("children.txt").find("Es übt: Anna"), std::string::npos) << text("children.txt");
  EXPECT_NE(text("taken.txt").find("Es gibt schon ein Kind namens Anna."), std::string::npos)
      << text("taken.txt");
  EXPECT_NE(text("confirm.txt").find("Ben entfernen?"), std::string::npos) << text("confirm.txt");
  EXPECT_EQ(query(home_.record(), "SELECT name FROM children ORDER BY id"),
            (Rows{{"Anna"}, {"Clara"}}));
  // The condition on the child is left out this time: Anna's tasks must now be the only ones that
  // belong to a run.
  EXPECT_EQ(
      query(home_.record(), "SELECT t.* FROM tasks t JOIN runs r ON r.id = t.run ORDER BY t.id"),
      annasTasks);
  // Counts without the join, so tasks left behind after their run was deleted would be found too.
  EXPECT_EQ(query(home_.record(), "SELECT count(*) FROM tasks WHERE topic = 204"), (Rows{{"0"}}));
  EXPECT_NE(text("tab.txt").find("Lernstand von Anna"), std::string::npos);
}

TEST_F(MatheLernstand, RecordingIsSwitchedOffAndEverythingDeletedOnlyAfterYes) {
  const auto r =
      mathe(kTab + "aj" + snap("off.txt") + "l" + snap("ask.txt") + "n" + snap("kept.txt") +
            "ljlöschen{Enter}" + snap("done.txt") + "{Enter}" + snap("tab.txt") + "{Esc}");
  // The script switches recording off with a and j. It then asks for deletion twice: n keeps
  // everything, and only j with the word typed in deletes it.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("off.txt").find("Aufzeichnung: aus"), std::string::npos) << text("off.txt");
  EXPECT_EQ(query(home_.record(), "SELECT value FROM settings WHERE name = 'recording'"),
            (Rows{{"off"}}));
  EXPECT_NE(text("ask.txt").find("Alles löschen?"), std::string::npos) << text("ask.txt");
  EXPECT_NE(text("kept.txt").find("107   Das kleine... 7er Reihe"), std::string::npos);
  EXPECT_NE(text("done.txt").find("Der Lernstand ist gelöscht."), std::string::npos);
  EXPECT_EQ(query(home_.record(), "SELECT count(*) FROM tasks"), (Rows{{"0"}}));
  // The record isn't left without a child: a new one with the name "Kind" takes the place of those
  // deleted.
  EXPECT_EQ(query(home_.record(), "SELECT name FROM children"), (Rows{{"Kind"}}));
  EXPECT_NE(text("tab.txt").find("Kind hat noch nichts geübt."), std::string::npos);

  // With PC_LERNSTAND=off the switch cannot be turned, and mathe makes no record.
  DataHome empty;
  // Started directly because mathe() always takes the environment of home_, and this needs a data
  // folder without a record. The snapshot still goes to dir_, where text finds it.
  const auto off = runProcess(
      builtProgram("chooser/mathe"), {},
      empty.env({{"PC_LERNSTAND", "off"}, {"PC_KEYS", kTab + snap("none.txt") + "{Esc}"}}));
  ASSERT_EQ(off.exitCode, 0) << off.err;
  EXPECT_NE(text("none.txt").find("Es ist noch nichts aufgezeichnet."), std::string::npos)
      << text("none.txt");
  EXPECT_FALSE(std::filesystem::exists(empty.record()));
}

// What the record holds, to see that a prompt changed nothing.
Rows everything(const std::string& db) {
  // One row for each child with its number of tasks; the left joins keep a child without any, such
  // as Ben with 0. The settings are joined into one cell. last_child is left out because mathe may
  // write it when a child is chosen, which is no damage.
  return query(db,
               "SELECT c.id, c.name, count(t.id), (SELECT group_concat(name || '=' || value) FROM "
               "settings WHERE name <> 'last_child') FROM children c LEFT JOIN runs r ON "
               "r.child = c.id LEFT JOIN tasks t ON t.run = r.id GROUP BY c.id ORDER BY c.id");
}

TEST_F(MatheLernstand, NoDestructivePromptDestroysAnythingWithoutItsFullConfirmation) {
  {
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    s.addChild("Ben");
  }
  const Rows before = everything(home_.record());
  const Env anna = {{"PC_CHILD", "Anna"}};  // no "Wer übt heute?"
  // Reports can lie in two places, the folder printed() names and the one inside the data folder;
  // deleting everything has to reach both.
  const std::string printer = home_.printed(), older = home_.dir + "/wobbel/printer";
  std::filesystem::create_directories(printer);
  std::filesystem::create_directories(older);
  const std::string report = printer + "/Lernstand Anna 2024-03-01 10-00.pdf",
                    worksheet = printer + "/Rechenblatt 305 2024-03-01 11-00.pdf",
                    olderReport = older + "/Lernstand_2024-02-01_10-00-00.pdf",
                    aside = home_.dir + "/wobbel/lernstand-alt-2024-02-01_10-00-00.sqlite";
  // Three of these go with a full deletion: the two reports and the record once set aside. The
  // worksheet lies in the same folder as the first report and has to stay.
  for (const std::string& f : {report, worksheet, olderReport, aside}) writeFile(f, "kept");
  struct Case {
    const char* what;
    std::string keys;  // on the Lernstand tab, Anna practising; then Esc ends mathe
  };
  // Enter alone must mean no in each prompt. Where Ja is chosen first, the typed text is what
  // protects: nothing, a wrong word or another child's name is refused, and the second Enter
  // closes what is then shown. End selects Ben, and s goes back from the children to the
  // Lernstand.
  const Case cases[] = {
      {"Alles löschen, Enter alone", "l{Enter}"},
      {"Alles löschen, Esc", "l{Esc}"},
      {"Alles löschen, Ja and nothing typed", "lj{Enter}{Enter}"},
      {"Alles löschen, Ja and a wrong word", "ljloeschen{Enter}{Enter}"},
      {"Alles löschen, Ja then Esc", "lj{Esc}"},
      {"removing Ben, Enter alone", "k{End}e{Enter}s"},
      {"removing Ben, Esc", "k{End}e{Esc}s"},
      {"removing Ben, Ja and nothing typed", "k{End}ej{Enter}{Enter}s"},
      {"removing Ben, Ja and another child's name", "k{End}ejAnna{Enter}{Enter}s"},
      {"recording off, Enter alone", "a{Enter}"},
      {"recording off, Esc", "a{Esc}"},
  };
  for (const Case& c : cases) {
    const auto r = mathe(kTab + c.keys + snap("after.txt") + "{Esc}", anna);
    ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(everything(home_.record()), before) << c.what << "\n" << text("after.txt");
    // Also proves that the script ended on the tab; a prompt still open would mean the keys had
    // gone elsewhere.
    EXPECT_NE(text("after.txt").find("Lernstand von Anna"), std::string::npos) << c.what << "\n"
                                                                               << text("after.txt");
    for (const std::string& f : {report, worksheet, olderReport, aside})
      EXPECT_TRUE(std::filesystem::exists(f)) << c.what << ": " << f;
  }

  // The full confirmations: the name typed (its case aside), the word typed.
  auto r = mathe(kTab + "k{End}ejben{Enter}s{Esc}", anna);
  // "ben" in small letters is enough for Ben. This has to come before the full deletion, which
  // removes Anna as well.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(query(home_.record(), "SELECT name FROM children"), (Rows{{"Anna"}}));
  r = mathe(kTab + "l" + snap("ask.txt") + "j" + snap("word.txt") + "löschen{Enter}{Enter}{Esc}",
            anna);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("ask.txt").find("gedruckten Berichte"), std::string::npos) << text("ask.txt");
  EXPECT_NE(text("word.txt").find("das Wort \"löschen\" eintippen"), std::string::npos)
      << text("word.txt");
  EXPECT_EQ(query(home_.record(), "SELECT name FROM children"), (Rows{{"Kind"}}));
  EXPECT_EQ(query(home_.record(), "SELECT count(*) FROM tasks"), (Rows{{"0"}}));
  EXPECT_FALSE(std::filesystem::exists(report));
  EXPECT_FALSE(std::filesystem::exists(olderReport));
  EXPECT_FALSE(std::filesystem::exists(aside));
  // Found by its name, not by its folder: a file named "Rechenblatt" is left alone.
  EXPECT_TRUE(std::filesystem::exists(worksheet)) << "a worksheet is no report";
}

TEST_F(MatheLernstand, RemovingTheChildWhoPractisesChoosesAnotherAndTheOnlyChildStays) {
  // The only child: "Entfernen" says how to delete what it practised instead.
  auto r = mathe(kTab + "ke" + snap("only.txt") + "{Enter}s{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With one child left there is no question to answer: a message appears, Enter closes it, and
  // the child is still there.
  EXPECT_NE(text("only.txt").find("Anna ist das einzige Kind"), std::string::npos)
      << text("only.txt");
  EXPECT_EQ(query(home_.record(), "SELECT name FROM children"), (Rows{{"Anna"}}));

  lernstand::Id ben = 0;
  {
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    // The store is opened again only now, since the first part needs Anna to be the only child.
    ben = s.addChild("Ben");
  }
  standIn("trainer");
  // Anna practises and is removed: Ben practises now, in the tab and in what mathe starts.
  r = mathe(kTab + "k{Home}ejAnna{Enter}s" + snap("tab.txt") + "{Right}{Enter}{Esc}",
            {{"PC_CHILD", "Anna"}});
  // PC_CHILD still names Anna for this whole run. After she is removed the choice has to follow
  // the children that exist and not the variable.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(query(home_.record(), "SELECT name FROM children"), (Rows{{"Ben"}}));
  EXPECT_NE(text("tab.txt").find("Ben hat noch nichts geübt."), std::string::npos)
      << text("tab.txt");
  // The setting has to move on as well, or it would point to the id of a child that no longer
  // exists.
  EXPECT_EQ(query(home_.record(), "SELECT value FROM settings WHERE name = 'last_child'"),
            (Rows{{std::to_string(ben)}}));
  EXPECT_EQ(started(), "trainer 201 child=Ben\n");
}

TEST_F(MatheLernstand, ARecordOfANewerVersionNamesItAndNothingOffersToMoveIt) {
  // The version is set far above what this program writes. made_by may already have a row, so the
  // insert turns into an update in that case; its 9.9 has to show up in the message.
  lernstand_test::query(home_.record(),
                        "PRAGMA user_version = 99; INSERT INTO settings VALUES ('made_by', '9.9') "
                        "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
  // Read after the change above, so that the comparison at the end sees only what mathe does, down
  // to the last byte.
  const std::string before = readFile(home_.record());
  standIn("trainer");
  const auto r =
      mathe(snap("start.txt") + "{Enter}j" + kTab + "nj{Enter}" + snap("tab.txt") + "{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string tab = text("tab.txt");
  EXPECT_NE(tab.find("neueren Version"), std::string::npos) << tab;
  EXPECT_NE(tab.find("Dr. Wobbel 9.9 oder neuer liest ihn"), std::string::npos) << tab;
  EXPECT_EQ(tab.find("Neu beginnen"), std::string::npos) << tab;
  EXPECT_EQ(text("start.txt").find("Einen neuen Lernstand beginnen?"), std::string::npos);
  EXPECT_EQ(readFile(home_.record()), before);
  // Looks at the folder itself as well, since a moved record could have been replaced by one with
  // the same content.
  for (const auto& f : std::filesystem::directory_iterator(home_.dir + "/wobbel"))
    EXPECT_EQ(f.path().filename().string().find("lernstand-alt-"), std::string::npos);
}

TEST_F(MatheLernstand, ADamagedRecordIsToldInGermanAndKeptAsideOnlyWhenAsked) {
  std::string garbage = "Kaputt.";
  // Fills the file up to 6000 bytes with a control character, so that neither its head nor its
  // pages are those of a database.
  garbage.resize(6000, '\x11');
  writeFile(home_.record(), garbage);
  // A write-ahead log left from SetUp belongs to the old database; without it the garbage stands
  // alone. It is no error if there is none.
  std::filesystem::remove(home_.record() + "-wal");
  // Enter alone keeps it where it is, on the warning and on the tab.
  auto r = mathe(snap("warn.txt") + "{Enter}" + kTab + "n{Enter}" + snap("tab.txt") + "{Esc}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string warn = text("warn.txt");
  EXPECT_NE(warn.find("Der Lernstand ist beschädigt und lässt sich nicht lesen"), std::string::npos)
      << warn;
  EXPECT_NE(warn.find("Einen neuen Lernstand beginnen?"), std::string::npos) << warn;
  EXPECT_NE(warn.find("Üben"), std::string::npos) << warn;  // the whole text in code page 437
  EXPECT_NE(text("tab.txt").find("Der Lernstand ist beschädigt"), std::string::npos);
  EXPECT_NE(text("tab.txt").find("Neu beginnen"), std::string::npos) << text("tab.txt");
  // Enter was pressed at both questions and must have meant no each time, so the file is
  // unchanged.
  EXPECT_EQ(readFile(home_.record()), garbage);

  r = mathe(std::string("j") + snap("moved.txt") + "{Enter}" + kTab + snap("fresh.txt") + "{Esc}");
  // This time j says yes at the first question. Enter closes the message with the new file name,
  // and the tab then shows a fresh record.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("moved.txt").find("Die alte Datei heißt jetzt"), std::string::npos)
      << text("moved.txt");
  // Exactly one file may be set aside, with the damaged content kept byte for byte, in case
  // somebody can still get something out of it.
  std::vector<std::string> aside;
  for (const auto& f : std::filesystem::directory_iterator(home_.dir + "/wobbel"))
    if (f.path().filename().string().rfind("lernstand-alt-", 0) == 0) aside.push_back(f.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readFile(aside[0]), garbage);
  EXPECT_NE(text("fresh.txt").find("Kind hat noch nichts geübt."), std::string::npos)
      << text("fresh.txt");
  EXPECT_EQ(lernstand_test::integrity(home_.record()), "ok");
}

// ---- the reports --------------------------------------------------------------------------

// Pixels within a few steps of the colour, in a band of rows (fractions of the height).
int count(const testing_support::RgbImage& p, std::uint8_t r, std::uint8_t g, std::uint8_t b,
          double top, double bottom) {
  // The top row of the band counts and the bottom one doesn't. On a page 702 rows high, 0.12 to
  // 0.33 covers rows 84 to 230.
  int n = 0;
  for (int y = static_cast<int>(top * p.height); y < static_cast<int>(bottom * p.height); ++y)
    for (int x = 0; x < p.width; ++x) {
      const auto* c = p.at(x, y);
      // The bytes become int before they are subtracted, so a difference can be negative and
      // doesn't wrap around. Less than 12 in each channel lets through the small shifts of
      // rendering. The result is 0 or 1 and is added as it is.
      n += std::abs(c[0] - r) < 12 && std::abs(c[1] - g) < 12 && std::abs(c[2] - b) < 12;
    }
  return n;
}

// The first page of a PDF as a picture, through pdftoppm.
testing_support::RgbImage firstPage(const std::string& pdf) {
  // A new folder for each call, so an older picture can't be taken for this one.
  const std::string out = testing_support::tempDir() + "/page";
  const auto r = runProcess(
      "/usr/bin/pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, out}, {});
  // Not an ASSERT, because that needs a function without a return value.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return testing_support::readPng(out + ".png");
}

int pages(const std::string& pdf) {
  const auto r = runProcess("/usr/bin/pdfinfo", {pdf}, {});
  // The 6 is the length of "Pages:", and atoi skips the blanks after it. Without that line the
  // answer is 0, which no test takes for a good PDF.
  const auto at = r.out.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(r.out.c_str() + at + 6);
}

void expectCharts(const std::string& pdf) {
  // rfind with position 0 looks at the start only, so 0 means "begins with". An ASSERT in here
  // leaves this function alone; the calling test goes on.
  ASSERT_EQ(readFile(pdf).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(pages(pdf), 2);  // the charts, then the whole table
  const testing_support::RgbImage p = firstPage(pdf);
  ASSERT_GT(p.width, 0);
  // The bars of the tasks per day in the upper chart, the line of 107 (the topic with the
  // most tasks... after 203) and the dashed 70 % line in the lower one.
  EXPECT_GT(count(p, 51, 107, 179, 0.12, 0.33), 150) << "no bars";
  // The counterpart to the check above: the colour of the bars is missing between 0.38 and 0.62 of
  // the height, so the two bands really catch two different charts.
  EXPECT_EQ(count(p, 51, 107, 179, 0.38, 0.62), 0) << "bars in the second chart";
  EXPECT_GT(count(p, 217, 94, 3, 0.38, 0.62), 20) << "no line of the first topic";
  EXPECT_GT(count(p, 28, 158, 120, 0.38, 0.62), 10) << "no line of the second topic";
  EXPECT_GT(count(p, 199, 46, 36, 0.38, 0.62), 20) << "no 70 % line";
}

TEST_F(MatheLernstand, TheReportsAsTextCsvAndPdf) {
  const Env env = home_.env();
  const std::string mathe = builtProgram("chooser/mathe");
  auto text = runProcess(mathe, {"--report"}, env);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The first and last day come from the record, since no --days is given: 12 February is the
  // first day with a task.
  EXPECT_EQ(text.out.rfind("Lernstand von Anna, 12.02.2024 bis 04.03.2024\n", 0), 0u) << text.out;
  // A long title goes on in the next line, never cut.
  EXPECT_NE(text.out.find("\n107   Das kleine Einmaleins - Die 7er           5       20 %  "
                          "01.03.2024 nochmal\n      Reihe\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\n203   Plus-Aufgaben bis zur 6                   6      100 %  "
                          "04.03.2024\n"),
            std::string::npos)
      << text.out;
  // Counted in code page 437, where each character is one byte; in UTF-8 a line with umlauts would
  // seem too long.
  for (const auto& line : testing_support::splitText(text.out, '\n'))
    EXPECT_LE(pc::toCp437(line).size(), 80u) << line;
  // The last three of 107's four tasks that needed a second answer.
  // The most recent first, with the wrong answer the record kept of it.
  const std::string wrong = "\n107   6 x 7 = 42  (1 falsche Antwort, 01.03.2024)";
  const std::string last = "\n107   6 x 7 = 48 statt 42  (1 falsche Antwort, 01.03.2024)";
  // Four tasks of 107 needed a second answer, but only three are listed; the empty line right
  // after them proves it. Only the newest has a wrong answer on record, so the other two show the
  // right one alone.
  EXPECT_NE(
      text.out.find("\nZuletzt erst nach einem Fehler gelöst:" + last + wrong + wrong + "\n\n"),
      std::string::npos)
      << text.out;
  // Five seconds a task: half a minute today, less on the other days.
  EXPECT_NE(text.out.find("\nMinuten geübt: 12.02.2024 0, 01.03.2024 0, 02.03.2024 0,"),
            std::string::npos)
      << text.out;
  // Minutes are rounded, with a half going up: 6 * 5 = 30 seconds today give 1, while 25 seconds
  // on 1 March give 0.
  EXPECT_NE(text.out.find(" 04.03.2024 1\n"), std::string::npos) << text.out;
  // The last seven days: without 305.
  text = runProcess(mathe, {"--report", "--days", "7", "--child", "Anna"}, env);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // Seven days counting today start on 27 February: three days in February and four in March. The
  // practice of 12 February falls out, and its code may not appear anywhere in the text.
  EXPECT_EQ(text.out.find("305"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("27.02.2024 bis 04.03.2024"), std::string::npos) << text.out;

  // The CSV opens as a table: sqlite3 reads it as one.
  const auto csv = runProcess(mathe, {"--report", "--csv"}, env);
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const std::string file = testing_support::tempDir() + "/lernstand.csv";
  writeFile(file, csv.out);
  // With no table t yet, .import takes the column names from the first line of the file. The query
  // names five of them, so a changed heading fails here too.
  const auto table =
      runProcess("/usr/bin/sqlite3",
                 {":memory:", "-cmd", ".mode csv", "-cmd", ".separator ;", "-cmd",
                  ".import " + file + " t", "-cmd", ".mode list", "-cmd", ".separator |",
                  "SELECT Datum, Code, Aufgaben, \"Im ersten Versuch\", "
                  "\"Anteil im ersten Versuch (%)\" FROM t ORDER BY Datum, Code"},
                 {});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  // The clock and the game have no code. The game also has no figures for the first try, and they
  // stay empty rather than 0, which would read as a failure.
  EXPECT_EQ(table.out,
            "2024-02-12|305|3|3|100\n"
            "2024-03-01|107|5|1|20\n"
            "2024-03-02||1|1|100\n"
            "2024-03-03||1||\n"
            "2024-03-04|203|6|6|100\n");

  const std::string pdf = testing_support::tempDir() + "/bericht.pdf";
  const auto made = runProcess(mathe, {"--report", "--pdf", pdf}, env);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  expectCharts(pdf);

  // Wrong requests end with a German message and exit code 4.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--report", "--child", "Max"},
        {"--report", "--days", "null"},
        {"--report", "--pdf", "/nonexistent/x.pdf"},
        {"--report", "--pdf", dir_ + "/started/x.pdf"},  // a file where a folder would be
        {"--report", "--days", "0"},
        {"--report", "--farbe"}}) {
    // The fourth request uses this file as if it were a folder, so creating the PDF below it must
    // fail.
    writeFile(dir_ + "/started", "");
    const auto r = runProcess(mathe, bad, env);
    // Standard output has to stay empty as well, so that a script reading it can't take an error
    // message for a report.
    EXPECT_EQ(r.exitCode, 4) << bad[1];
    EXPECT_EQ(r.err.rfind("mathe: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The message lists the children there are, so a mistyped name can be put right.
  EXPECT_NE(runProcess(mathe, {"--report", "--child", "Max"}, env).err.find("Eingerichtet: Anna"),
            std::string::npos);
  // A well-formed but unknown name ends with 4, whether it comes from --child or from PC_CHILD. A
  // variable that can't be read at all, like the clock below, ends with 2.
  auto named = runProcess(mathe, {"--report"}, home_.env({{"PC_CHILD", "Zoe"}}));
  EXPECT_EQ(named.exitCode, 4);
  EXPECT_NE(named.err.find("Kein Kind namens „Zoe“"), std::string::npos) << named.err;
  const auto clock = runProcess(mathe, {"--report"}, home_.env({{"PC_CLOCK", "gestern"}}));
  EXPECT_EQ(clock.exitCode, 2);
  EXPECT_EQ(clock.err.rfind("mathe: ", 0), 0u) << clock.err;
  EXPECT_NE(clock.err.find("PC_CLOCK"), std::string::npos) << clock.err;
}

TEST_F(MatheLernstand, NamesFromOutsideAreCheckedAndNoCsvCellIsAFormula) {
  const std::string program = builtProgram("chooser/mathe");
  for (const std::string& bad :
       {std::string("An\x01na"), std::string(1000, 'a'), std::string("Anna\nBen")}) {
    // Three names that can't be a child's: one with a control character, one of 1000 letters and
    // one with a line break. mathe stops before it shows a screen, and the message names the
    // variable.
    const auto r = runProcess(program, {}, home_.env({{"PC_CHILD", bad}, {"PC_KEYS", "{Esc}"}}));
    EXPECT_EQ(r.exitCode, 2) << bad.size();
    EXPECT_NE(r.err.find("PC_CHILD"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x01'), std::string::npos) << "a control character shown";
  }
  // A case variant (and blanks around it) is the child set up, not a new one.
  auto r = mathe(kTab + snap("tab.txt") + "{Esc}", {{"PC_CHILD", " anna "}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("tab.txt").find("Lernstand von Anna"), std::string::npos) << text("tab.txt");
  // Checks the record as well as the screen: " anna " could otherwise have been added as a second
  // child.
  EXPECT_EQ(query(home_.record(), "SELECT name FROM children"), (Rows{{"Anna"}}));

  {
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    // The store takes such a name as it is, so the report has to deal with it when it writes the
    // cell.
    const lernstand::Id eve = s.addChild("=HYPERLINK(\"x\")");
    const lernstand::Id run = s.beginRun(eve, {"trainer", 203, "2024-03-04 09:00:00"});
    s.addTask(run, {"2024-03-04 09:01:00", 203, "1 + 1 =", "2", 0, true, 2});
  }
  const auto csv =
      runProcess(program, {"--report", "--csv", "--child", "=HYPERLINK(\"x\")"}, home_.env());
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // The literal is split after \xBF because the D of "Datum" is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(csv.out.rfind("\xEF\xBB\xBF"
                          "Datum;",
                          0),
            0u)
      << "a byte-order mark first";
  // The apostrophe in front makes a spreadsheet take the cell as text and not as a formula. The
  // cell stands in quotes and the quotes inside it are doubled, as CSV needs it.
  EXPECT_NE(csv.out.find(";\"'=HYPERLINK(\"\"x\"\")\";"), std::string::npos) << csv.out;
}

// Gives only the permission bits. A file that can't be looked up gives 0, which matches neither
// 0600 nor 0700, so a missing file fails the check.
std::uint32_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST_F(MatheLernstand, TheRecordsFilesAreTheOwnersAloneWhateverTheUmask) {
  writeFile(bin_ + "/lpstat", "#!/bin/sh\nexit 1\n");  // no CUPS: the report stays here
  std::filesystem::permissions(bin_ + "/lpstat", std::filesystem::perms::owner_all);
  // The folder is opened to everybody beforehand, so 0700 at the end can only come from mathe and
  // not from how the folder was made.
  std::filesystem::permissions(home_.dir + "/wobbel", std::filesystem::perms::all);
  // Child processes inherit the umask. With 0 nothing is masked out, and the files are private
  // only if mathe asks for that itself. The old value is set back before the first ASSERT, which
  // could otherwise leave it at 0 for later tests.
  const mode_t saved = ::umask(0);
  const auto r = mathe(kTab + "b{Enter}{Esc}", {{"PC_LPT1", ""}});
  const std::string pdf = dir_ + "/bericht.pdf";
  const auto made =
      runProcess(builtProgram("chooser/mathe"), {"--report", "--pdf", pdf}, home_.env());
  ::umask(saved);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(modeOf(home_.dir + "/wobbel"), 0700u);
  std::vector<std::string> kept;
  // The report printed without a printer and the one written with --pdf are both checked, since
  // they are asked for in different ways.
  for (const auto& f : std::filesystem::directory_iterator(home_.printed()))
    kept.push_back(f.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(modeOf(kept[0]), 0600u);
  EXPECT_EQ(modeOf(pdf), 0600u);
}

TEST_F(MatheLernstand, WithoutAHomeNothingIsRecordedAndMatheSaysWhy) {
  // An empty XDG_DATA_HOME leaves HOME to decide, and that names a folder that doesn't exist.
  const Env noHome = {{"XDG_DATA_HOME", ""}, {"HOME", dir_ + "/gibt-es-nicht"}};
  auto r = mathe(kTab + snap("tab.txt") + "{Esc}", noHome);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("tab.txt").find("Es gibt kein Heimatverzeichnis"), std::string::npos)
      << text("tab.txt");
  Env env = home_.env(noHome);
  env["PC_KEYS"] = "{Esc}";
  // The trainer still runs and ends with 0: a missing record is told once on standard error but
  // doesn't stop the practice.
  const auto trainer = runProcess(builtProgram("trainer/trainer"), {"203"}, env);
  EXPECT_EQ(trainer.exitCode, 0) << trainer.err;
  EXPECT_EQ(trainer.err,
            "trainer: Es wird kein Lernstand aufgezeichnet (kein Heimatverzeichnis: HOME ist "
            "nicht gesetzt oder kein Ordner)\n");
  // The missing home must not be created on the way either.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/gibt-es-nicht"));
}

TEST_F(MatheLernstand, OverMoreThanSixtyDaysThePdfCountsWeeksAndItsDatesCarryTheYear) {
  {
    // One task in October makes the record span 155 days, from 2 October 2023 to 4 March 2024,
    // which is well over sixty.
    lernstand::SqliteStore s(home_.record(), lernstand::OpenMode::Existing);
    const lernstand::Id run = s.beginRun(anna_, {"trainer", 203, "2023-10-02 09:00:00"});
    s.addTask(run, {"2023-10-02 09:01:00", 203, "1 + 1 =", "2", 0, true, 2});
  }
  const std::string mathe = builtProgram("chooser/mathe");
  struct Case {
    std::vector<std::string> args;
    const char *heading, *date;
  };
  // The second case asks for exactly sixty days, which still counts by day. It starts on 5
  // January: 27 days in January, 29 in February and 4 in March. Within that span the dates carry
  // no year.
  const Case cases[] = {
      {{"--report", "--pdf", dir_ + "/lang.pdf"}, "Gelöste Aufgaben pro Woche", "02.10.23"},
      {{"--report", "--days", "60", "--pdf", dir_ + "/kurz.pdf"},
       "Gelöste Aufgaben pro Tag",
       "05.01."},
  };
  for (const Case& c : cases) {
    const auto r = runProcess(mathe, c.args, home_.env());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Reads the first page only, where the charts are, and writes to standard output. The PDF's
    // path is taken as the last argument, so each case has to end with it.
    const auto text = runProcess("/usr/bin/pdftotext", {"-l", "1", c.args.back(), "-"}, {});
    EXPECT_NE(text.out.find(c.heading), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(c.date), std::string::npos) << text.out;
  }
}

TEST_F(MatheLernstand, BerichtDruckenGoesWhereThePrinterGoes) {
  // A PDF file.
  const std::string pdf = dir_ + "/bericht.pdf";
  auto r = mathe(kTab + "b" + snap("pdf.txt") + "{Enter}{Esc}", {{"PC_LPT1", "pdf:" + pdf}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The screen is saved right after b, before Enter closes the message, so the report has to be
  // finished by then.
  EXPECT_NE(text("pdf.txt").find("Der Bericht steht in " + pdf), std::string::npos)
      << text("pdf.txt");
  expectCharts(pdf);

  // CUPS: lp gets the PDF as one job.
  writeFile(bin_ + "/lp", "#!/bin/sh\necho \"$@\" > " + dir_ +
                              "/lp.args\nfor f; do :; done\ncp \"$f\" " + dir_ + "/lp.pdf\n");
  std::filesystem::permissions(bin_ + "/lp", std::filesystem::perms::owner_all);
  r = mathe(kTab + "b" + snap("lp.txt") + "{Enter}{Esc}", {{"PC_LPT1", "lp:Buero"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(text("lp.txt").find("Der Bericht ist an den Drucker Buero gegangen."),
            std::string::npos)
      << text("lp.txt");
  // The path begins with a slash, so lp finds the file whatever folder it runs in.
  EXPECT_EQ(text("lp.args").rfind("-s -d Buero /", 0), 0u) << text("lp.args");
  expectCharts(dir_ + "/lp.pdf");

  // No printer: a PDF in the documents folder, named for whom it is.
  writeFile(bin_ + "/lpstat", "#!/bin/sh\nexit 1\n");
  // An lpstat that fails stands for a computer without a printer. It lies first on PATH, so a
  // printer really set up there plays no part.
  std::filesystem::permissions(bin_ + "/lpstat", std::filesystem::perms::owner_all);
  r = mathe(kTab + "b{Enter}{Esc}", {{"PC_LPT1", ""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> kept;
  for (const auto& f : std::filesystem::directory_iterator(home_.printed()))
    kept.push_back(f.path());
  // The earlier two prints must have left nothing in this folder, so the one file is from this
  // run.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(std::filesystem::path(kept[0]).filename().string().rfind("Lernstand Anna 20", 0), 0u);
  expectCharts(kept[0]);

  // A text printer gets the table.
  r = mathe(kTab + "b{Enter}{Esc}", {{"PC_LPT1", "text:" + dir_ + "/bericht.txt"}});
  // For a text printer the report is the same table as with --report, so the opening line and the
  // mark at 107 are the same as there.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string printed = text("bericht.txt");
  EXPECT_EQ(printed.rfind("Lernstand von Anna, 12.02.2024 bis 04.03.2024\n", 0), 0u) << printed;
  EXPECT_NE(printed.find(" nochmal\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.back(), '\n');
  // A form feed has to be in it to push out the sheet, but the last character is a line end.
  EXPECT_NE(printed.find('\f'), std::string::npos);
}

}  // namespace
