// What the Lernstand tab and the reports show, worked out from made-up activity.
#include "lernstand/summary.h"

#include <gtest/gtest.h>

using namespace lernstand;

namespace {

// With firstTry true, wrong is ignored and no wrong answers are stored. With firstTry false there
// is at least one, so leaving out the default still gives a consistent task: wrong 0 becomes 1,
// wrong 2 stays 2. Each task lasts 3 seconds unless a test changes it.
SolvedTask task(const std::string& at, int topic, bool firstTry, int wrong = 0) {
  return {at, topic, "1 + 1 =", "2", firstTry ? 0 : std::max(1, wrong), firstTry, 3};
}

// Returns a reference into rows, so the vector must outlive it.
const SubjectRow& rowOf(const std::vector<SubjectRow>& rows, const Subject& s) {
  for (const auto& r : rows)
    if (r.subject == s) return r;
  // Static, so the reference returned after a missing row stays valid. ADD_FAILURE does not stop
  // the test; its later checks then run against this blank row.
  static const SubjectRow none;
  ADD_FAILURE() << "no row for " << s.program << " " << s.topic;
  return none;
}

// Each case is checked both ways: addDays must reach the expected day, and daysFrom must give the
// same signed count back. From 2024-03-04, four days back is 29 February and nine more is the
// 20th, so -13 crosses the leap day.
TEST(Days, CountOverMonthsYearsAndLeapDays) {
  struct Case {
    std::string day;
    int add;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"2024-03-04", -13, "2024-02-20"}, {"2024-02-28", 1, "2024-02-29"},
      {"2023-02-28", 1, "2023-03-01"},   {"2024-12-31", 1, "2025-01-01"},
      {"2024-03-01", -1, "2024-02-29"},  {"2024-03-04", 0, "2024-03-04"}};
  for (const auto& c : cases) {
    EXPECT_EQ(addDays(c.day, c.add), c.expect) << c.day << " " << c.add;
    EXPECT_EQ(daysFrom(c.day, c.expect), c.add) << c.day;
  }
  EXPECT_EQ(dayOf("2024-03-04 10:00:05"), "2024-03-04");
}

TEST(Summary, RowsCountTasksFirstTriesAndTheLastDayInTheirOrder) {
  // The topics are entered as 305, 203, 107, so the order expected below cannot come from the
  // order of the activity.
  Activity a;
  a.tasks = {task("2024-03-01 10:00:00", 305, true), task("2024-03-01 10:01:00", 203, false, 2),
             task("2024-03-02 09:00:00", 203, true), task("2024-03-03 08:00:00", 107, true)};
  a.settings = {{"2024-03-02 11:00:00", 3, 25, 1, false},
                {"2024-03-02 11:00:10", 3, 25, 2, true},
                {"2024-03-02 11:01:00", 5, 10, 1, true},
                {"2024-03-04 11:02:00", 7, 40, 1, false}};  // never set right: not counted
  a.games = {{"playerguess100", {"2024-03-02 12:00:00", 100, 7}},
             {"computerguess1000", {"2024-03-03 12:00:00", 1000, 9}},
             {"playerguess100", {"2024-03-04 12:00:00", 100, 5}}};
  const auto rows = subjectRows(a);
  std::vector<Subject> order;
  for (const auto& r : rows) order.push_back(r.subject);
  // Trainer topics come first, by number, then the clock, then the games; sorting by program name
  // alone would put trainer last.
  EXPECT_EQ(order, (std::vector<Subject>{{"trainer", 107},
                                         {"trainer", 203},
                                         {"trainer", 305},
                                         {"clockhands", 0},
                                         {"computerguess1000", 0},
                                         {"playerguess100", 0}}));
  const SubjectRow& plus = rowOf(rows, {"trainer", 203});
  EXPECT_EQ(plus.counts.tasks, 2);
  EXPECT_EQ(plus.counts.firstTry, 1);
  EXPECT_EQ(plus.counts.tries, 4);  // 3 answers, then 1
  EXPECT_DOUBLE_EQ(plus.counts.share(), 0.5);
  EXPECT_EQ(plus.lastDay, "2024-03-02");
  // The two settings of 3, 25 make one task, not right at the first try; 5, 10 makes the other.
  // The unfinished one on 4 March must not move the last day either.
  const SubjectRow& clock = rowOf(rows, {"clockhands", 0});
  EXPECT_EQ(clock.counts.tasks, 2);
  EXPECT_EQ(clock.counts.firstTry, 1);
  EXPECT_EQ(clock.lastDay, "2024-03-02");
  const SubjectRow& game = rowOf(rows, {"playerguess100", 0});
  EXPECT_EQ(game.counts.tasks, 2);
  // The two games took 7 and 5 tries: 12 / 2 = 6.
  EXPECT_DOUBLE_EQ(game.counts.triesEach(), 6);
  EXPECT_FALSE(game.practiseAgain);
  EXPECT_EQ(game.lastDay, "2024-03-04");
}

TEST(Summary, ATopicIsToPractiseAgainBelowSeventyPercentOfItsLastTwentyTasksFromFiveOn) {
  struct Case {
    int olderBad;        // tasks before the last twenty, none at the first try
    int recentFirstTry;  // of the last twenty (or of all, when fewer)
    int recent;
    bool again;
  };
  // In {30, 14, 20} the share over all 50 tasks would be 28 %, but the last twenty give 70 % and
  // no mark. In {3, 0, 2} the older three lift the total to five, enough for a mark.
  const std::vector<Case> cases = {
      {0, 14, 20, false},                       // exactly 70 %
      {0, 13, 20, true},  {30, 14, 20, false},  // older tasks do not count
      {0, 3, 5, true},                          // fewer than twenty: all of them
      {0, 5, 5, false},   {5, 20, 20, false},
      {0, 0, 4, false},   {3, 0, 2, true},  // a mark needs five tasks, old ones too
  };
  for (const auto& c : cases) {
    Activity a;
    int minute = 0;
    // Every call is a minute later than the one before, so the older tasks stay ahead of the
    // recent ones in time.
    auto at = [&] {
      char text[32];
      std::snprintf(text, sizeof text, "2024-03-01 %02d:%02d:00", 8 + minute / 60, minute % 60);
      ++minute;
      return std::string(text);
    };
    for (int i = 0; i < c.olderBad; ++i) a.tasks.push_back(task(at(), 203, false));
    // The right ones come first and the wrong ones last, so the window's length matters: with 14
    // of 20, the last ten alone would give only 40 %.
    for (int i = 0; i < c.recent; ++i) a.tasks.push_back(task(at(), 203, i < c.recentFirstTry));
    const auto rows = subjectRows(a);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].practiseAgain, c.again)
        << c.olderBad << " " << c.recentFirstTry << "/" << c.recent;
    // For {3, 0, 2} the window takes in all five tasks, but the share is 0 over five as over two,
    // so this formula still holds.
    EXPECT_DOUBLE_EQ(rows[0].recentShare, static_cast<double>(c.recentFirstTry) / c.recent);
  }
}

TEST(Summary, MinutesPerDayAreTheTimeSpentOnTasksRounded) {
  Activity a;
  auto timed = [](const std::string& at, double seconds) {
    SolvedTask t = task(at, 203, true);
    t.seconds = seconds;
    return t;
  };
  // By day: 90 seconds is 1.5 minutes and rounds up to 2, 29 seconds rounds to 0, and 631 seconds
  // is about 10.5 and gives 11. The day with only a game is still listed, with 0.
  a.tasks = {timed("2024-03-01 10:00:00", 50), timed("2024-03-01 10:01:00", 40),
             timed("2024-03-03 09:00:00", 29), timed("2024-03-04 09:00:00", 600),
             timed("2024-03-04 18:00:00", 31)};
  a.games = {{"playerguess100", {"2024-03-02 12:00:00", 100, 7}}};  // no time kept
  EXPECT_EQ(minutesPerDay(a),
            (std::vector<DayMinutes>{
                {"2024-03-01", 2}, {"2024-03-02", 0}, {"2024-03-03", 0}, {"2024-03-04", 11}}));
}

TEST(Summary, RecentMistakesAreTheNewestTasksSolvedAfterAWrongAnswerOfEachTopic) {
  Activity a;
  a.tasks = {task("2024-03-01 10:00:00", 203, false, 1), task("2024-03-01 10:01:00", 203, false, 2),
             task("2024-03-01 10:02:00", 107, false, 1), task("2024-03-01 10:03:00", 203, true),
             task("2024-03-02 10:00:00", 203, false, 3)};
  // The limit of 2 holds for each topic by itself: 203 has three mistakes and loses its oldest,
  // while 107 keeps its only one. The task right at the first try is left out.
  const auto m = recentMistakes(a, 2);
  ASSERT_EQ(m.size(), 2u);
  ASSERT_EQ(m.at(203).size(), 2u);
  EXPECT_EQ(m.at(203)[0], a.tasks[4]);  // newest first
  EXPECT_EQ(m.at(203)[1], a.tasks[1]);
  EXPECT_EQ(m.at(107), std::vector<SolvedTask>{a.tasks[2]});
}

TEST(Summary, DaysCountSolvedTasksAndClockTimesButNoGames) {
  Activity a;
  a.tasks = {task("2024-02-29 10:00:00", 203, true), task("2024-03-02 10:00:00", 203, false),
             task("2024-03-02 10:05:00", 107, true), task("2024-03-09 10:00:00", 107, true)};
  a.settings = {{"2024-03-02 11:00:00", 3, 25, 1, false}, {"2024-03-02 11:00:10", 3, 25, 2, true}};
  a.games = {{"playerguess100", {"2024-03-01 12:00:00", 100, 7}}};
  // Both ends of the span are included, and days without a solved task appear with 0. The 3 on 2
  // March is two tasks and one clock time, whose two attempts count once.
  EXPECT_EQ(solvedPerDay(a, "2024-02-28", "2024-03-03"),
            (std::vector<DayCount>{{"2024-02-28", 0},
                                   {"2024-02-29", 1},
                                   {"2024-03-01", 0},
                                   {"2024-03-02", 3},
                                   {"2024-03-03", 0}}));
  // There is no upper end here, so the task of 9 March counts too: three tasks and the clock time
  // make 4. Only the two of topic 107 were right at the first try.
  const Counts since = solvedSince(a, "2024-03-02");
  EXPECT_EQ(since.tasks, 4);
  EXPECT_EQ(since.firstTry, 2);
  EXPECT_EQ(firstDay(a), "2024-02-29");
  // A span that ends before it begins gives no days.
  EXPECT_TRUE(solvedPerDay(a, "2024-03-05", "2024-03-01").empty());
}

TEST(Summary, PerSubjectAndDayGoesByDayThenSubject) {
  Activity a;
  a.tasks = {task("2024-03-01 10:00:00", 305, true), task("2024-03-01 10:01:00", 107, false),
             task("2024-03-02 09:00:00", 305, true), task("2024-03-02 09:01:00", 305, false)};
  a.games = {{"playerguess100", {"2024-03-01 12:00:00", 100, 7}}};
  const auto days = perSubjectAndDay(a);
  std::vector<std::pair<std::string, Subject>> keys;
  for (const auto& d : days) keys.push_back({d.day, d.subject});
  // Unlike the daily counts of solved tasks, games have entries here. Within a day the subjects
  // follow the order of the summary rows, so 107 precedes 305 though it was solved later.
  EXPECT_EQ(keys,
            (std::vector<std::pair<std::string, Subject>>{{"2024-03-01", {"trainer", 107}},
                                                          {"2024-03-01", {"trainer", 305}},
                                                          {"2024-03-01", {"playerguess100", 0}},
                                                          {"2024-03-02", {"trainer", 305}}}));
  // Both tasks of topic 305 on 2 March share one entry, one of them right at the first try.
  EXPECT_EQ(days.back().counts.tasks, 2);
  EXPECT_EQ(days.back().counts.firstTry, 1);
}

}  // namespace
