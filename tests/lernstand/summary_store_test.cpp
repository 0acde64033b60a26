// The store's summary, worked out in SQL, against the summaries of the same activity in C++,
// on a table of records: for every child and for the spans the tab and the report ask for.
#include <gtest/gtest.h>

#include <functional>

#include "lernstand/sqlite_store.h"
#include "lernstand/summary.h"
#include "tests/lernstand/record_db.h"

using namespace lernstand;
using testing_support::tempDir;

namespace {

std::string at(const std::string& day, int minute, int second = 0) {
  char t[32];
  std::snprintf(t, sizeof t, "%s %02d:%02d:%02d", day.c_str(), 8 + minute / 60, minute % 60,
                second);
  return t;
}

// A run of one topic: each task right at the first try ('r') or after wrong ones ('1' to '9'),
// a minute apart, or all at the same moment when together.
void tasks(Store& s, Id child, int topic, const std::string& day, const std::string& results,
           int fromMinute = 0, bool together = false) {
  const Id run = s.beginRun(child, {"trainer", topic, at(day, fromMinute)});
  for (std::size_t i = 0; i < results.size(); ++i) {
    const int wrong = results[i] == 'r' ? 0 : results[i] - '0';
    const int minute = fromMinute + (together ? 0 : static_cast<int>(i));
    SolvedTask t{
        at(day, minute), topic,      std::to_string(i) + " + 1 =",           std::to_string(i + 1),
        wrong,           wrong == 0, 2.25 + static_cast<double>(i % 7) * 1.5};
    for (int w = 0; w < wrong; ++w) t.wrongAnswers.push_back(std::to_string(i + 10 + w));
    s.addTask(run, t);
  }
  s.endRun(run, at(day, fromMinute + static_cast<int>(results.size())));
}

void clock(Store& s, Id child, const std::string& day, std::initializer_list<int> attempts,
           bool lastRight = true) {
  const Id run = s.beginRun(child, {"clockhands", 0, at(day, 0)});
  int minute = 0;
  for (int a : attempts) {
    for (int i = 1; i <= a; ++i)
      s.addSetting(run, {at(day, minute++), 3, 15, i, i == a && lastRight});
  }
}

void game(Store& s, Id child, const std::string& program, const std::string& day, int tries) {
  const Id run = s.beginRun(child, {program, 0, at(day, 0)});
  s.addGame(run, {at(day, 30), 100, tries});
}

struct Record {
  const char* name;
  std::function<void(Store&)> make;
};
void PrintTo(const Record& r, std::ostream* os) { *os << r.name; }

const Record kRecords[] = {
    {"empty", [](Store& s) { s.addChild("Anna"); }},
    {"one task",
     [](Store& s) {
       const Id a = s.addChild("Anna");
       tasks(s, a, 203, "2024-03-04", "1");
     }},
    {"the window's edge",
     [](Store& s) {
       const Id a = s.addChild("Anna");
       // 70 % of the last 20 (not marked), the oldest five wrong: over all of them 56 %.
       tasks(s, a, 203, "2024-03-01", "11111rrrrrrr1r1r1r1r1rr1r");
       // 65 % of the last 20 (marked), though right over the first 20.
       tasks(s, a, 204, "2024-03-01", "rrrrrrrrrrrrrrrrrrrr");
       tasks(s, a, 204, "2024-03-02", "1111111");
       // Five tasks are a mark, four are not.
       tasks(s, a, 205, "2024-03-02", "11111");
       tasks(s, a, 206, "2024-03-02", "1111");
       // The 21st and the 20th last at the same moment: the order they were written in holds.
       tasks(s, a, 207, "2024-03-03", "1r", 0, true);
       tasks(s, a, 207, "2024-03-03", "rrrrrrrrrrrrrrrrrrr", 10);
     }},
    {"several children",
     [](Store& s) {
       const Id a = s.addChild("Anna"), b = s.addChild("Ben"), c = s.addChild("Cleo");
       for (int d = 0; d < 6; ++d) {
         const std::string day = addDays("2024-02-27", d);
         tasks(s, a, 203, day, "rr1r", 0);
         tasks(s, b, 203, day, "11r11111", 10);
         tasks(s, b, 305, day, "r2", 30);
         clock(s, b, day, {1, 2});
       }
       game(s, b, "playerguess100", "2024-03-01", 6);
       clock(s, a, "2024-03-03", {3});
       (void)c;
     }},
    {"days across a span",
     [](Store& s) {
       const Id a = s.addChild("Anna");
       std::uint32_t seed = 7;
       auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
       for (int d = 0; d < 90; d += 1 + static_cast<int>(next() % 4)) {
         const std::string day = addDays("2023-12-20", d);
         for (int r = 0; r < 1 + static_cast<int>(next() % 3); ++r) {
           std::string results;
           for (int i = 0; i < 3 + static_cast<int>(next() % 9); ++i)
             results += next() % 3 ? 'r' : static_cast<char>('1' + next() % 3);
           tasks(s, a, 201 + static_cast<int>(next() % 5), day, results, r * 40);
         }
         if (d % 5 == 0) clock(s, a, day, {1, 1, 3});
         if (d % 7 == 0) game(s, a, d % 2 ? "computerguess100" : "playerguess1000", day, 9);
       }
       // A run over midnight: its tasks count on both days.
       const Id run = s.beginRun(a, {"trainer", 202, "2024-03-18 23:59:00"});
       s.addTask(run, {"2024-03-18 23:59:30", 202, "7 * 8 =", "56", 1, false, 20.5});
       s.addTask(run, {"2024-03-19 00:00:10", 202, "6 * 8 =", "48", 0, true, 5.75});
     }},
    {"a child removed",
     [](Store& s) {
       const Id a = s.addChild("Anna"), b = s.addChild("Ben");
       tasks(s, a, 203, "2024-03-01", "r1r");
       tasks(s, b, 203, "2024-03-01", "1rr2");
       s.removeChild(a);
       const Id c = s.addChild("Cleo");
       tasks(s, c, 203, "2024-03-01", "rr");
       tasks(s, b, 203, "2024-03-02", "r", 60);
     }},
    {"mistakes",
     [](Store& s) {
       const Id a = s.addChild("Anna"), b = s.addChild("Ben");
       tasks(s, a, 203, "2024-03-01", "1r2r3r4r5r");
       tasks(s, a, 203, "2024-03-02", "r9rr", 0, true);
       tasks(s, a, 210, "2024-03-02", "rrrrr");
       tasks(s, b, 203, "2024-03-03", "111");
       // The earliest of it all is a clock time set wrong, never set right.
       clock(s, a, "2024-02-20", {2}, false);
     }},
};

void expectSame(const Summary& sql, const Summary& cpp) {
  ASSERT_EQ(sql.rows.size(), cpp.rows.size());
  for (std::size_t i = 0; i < sql.rows.size(); ++i) {
    const SubjectRow &x = sql.rows[i], &y = cpp.rows[i];
    SCOPED_TRACE(y.subject.program + " " + std::to_string(y.subject.topic));
    EXPECT_EQ(x.subject, y.subject);
    EXPECT_EQ(x.counts.tasks, y.counts.tasks);
    EXPECT_EQ(x.counts.firstTry, y.counts.firstTry);
    EXPECT_EQ(x.counts.tries, y.counts.tries);
    EXPECT_EQ(x.counts.seconds, y.counts.seconds);
    EXPECT_EQ(x.lastDay, y.lastDay);
    EXPECT_EQ(x.recentShare, y.recentShare);
    EXPECT_EQ(x.practiseAgain, y.practiseAgain);
  }
  ASSERT_EQ(sql.days.size(), cpp.days.size());
  for (std::size_t i = 0; i < sql.days.size(); ++i) {
    const SubjectDay &x = sql.days[i], &y = cpp.days[i];
    SCOPED_TRACE(y.day + " " + y.subject.program + " " + std::to_string(y.subject.topic));
    EXPECT_EQ(x.day, y.day);
    EXPECT_EQ(x.subject, y.subject);
    EXPECT_EQ(x.counts.tasks, y.counts.tasks);
    EXPECT_EQ(x.counts.firstTry, y.counts.firstTry);
    EXPECT_EQ(x.counts.tries, y.counts.tries);
    EXPECT_EQ(x.counts.seconds, y.counts.seconds);
  }
  EXPECT_EQ(sql.mistakes, cpp.mistakes);
  EXPECT_EQ(sql.firstDay, cpp.firstDay);
}

// Every child's summary for the spans the tab and the report ask for.
void expectEverySummarySame(SqliteStore& s) {
  // What the tab asks (everything, its last days), the report (from a day on, or all).
  const std::pair<std::string, std::string> spans[] = {{"", ""},
                                                       {"", "2024-03-02"},
                                                       {"", "2024-03-06"},
                                                       {"2024-01-15", "2024-01-15"},
                                                       {"2024-01-15", "2024-03-01"},
                                                       {"2024-03-02", "2024-03-02"},
                                                       {"2030-01-01", "2030-01-01"}};
  for (const Child& c : s.children())
    for (const auto& [fromDay, daysFrom] : spans) {
      SCOPED_TRACE(c.name + " from " + fromDay + ", days from " + daysFrom);
      const Summary cpp = summarise(s.activity(c.id, fromDay), daysFrom);
      expectSame(s.summary(c.id, fromDay, daysFrom), cpp);
    }
}

class StoreSummary : public testing::TestWithParam<Record> {};

TEST_P(StoreSummary, IsWhatTheSummariesOfTheActivityGive) {
  SqliteStore s(tempDir() + "/wobbel/lernstand.sqlite", OpenMode::Create);
  GetParam().make(s);
  expectEverySummarySame(s);
}

// A record written before the counts were kept: opened, its counts are made from its tasks,
// and then kept with what is added and removed.
TEST_P(StoreSummary, IsTheSameOnARecordMadeBeforeTheCountsAndAddedToAfterwards) {
  const std::string path = tempDir() + "/wobbel/lernstand.sqlite";
  {
    SqliteStore old(path, OpenMode::Create, schemaMigrations().first(2));
    GetParam().make(old);
  }
  SqliteStore s(path, OpenMode::Existing);
  ASSERT_EQ(s.schemaVersion(), schemaMigrations().back().version);
  expectEverySummarySame(s);
  const Id zoe = s.addChild("Zoe");
  for (const Child& c : s.children()) {
    tasks(s, c.id, 203, "2024-03-02", "r1rr2", 200);
    tasks(s, c.id, 211, "2024-03-05", "1r", 300);
  }
  expectEverySummarySame(s);
  s.removeChild(s.children()[0].id);
  tasks(s, zoe, 203, "2024-03-02", "3r", 400);
  expectEverySummarySame(s);
}

INSTANTIATE_TEST_SUITE_P(Records, StoreSummary, testing::ValuesIn(kRecords), [](const auto& p) {
  std::string n = p.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// The table shows what the records above are for; a summary that is empty everywhere would
// agree with itself.
TEST(StoreSummary, TheRecordsHoldWhatTheyAreFor) {
  SqliteStore s(tempDir() + "/wobbel/lernstand.sqlite", OpenMode::Create);
  kRecords[2].make(s);
  const Summary edge = s.summary(s.children()[0].id, "", "");
  ASSERT_EQ(edge.rows.size(), 5u);
  EXPECT_FALSE(edge.rows[0].practiseAgain);  // 203: 70 %
  EXPECT_DOUBLE_EQ(edge.rows[0].recentShare, 0.70);
  EXPECT_TRUE(edge.rows[1].practiseAgain);          // 204: 65 %
  EXPECT_TRUE(edge.rows[2].practiseAgain);          // 205: five tasks
  EXPECT_FALSE(edge.rows[3].practiseAgain);         // 206: four
  EXPECT_DOUBLE_EQ(edge.rows[4].recentShare, 1.0);  // 207: the tie's older one left out
}

}  // namespace
