// What the class's pages read of the events (the last days and the newest tasks of each topic,
// the wrong tasks counted in the database) gives the same summaries as every event read whole,
// on SQLite and on PostgreSQL; and a database from before these columns gets them filled.
#include "lernstand/summary.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "klassenzimmer/server/pages.h"
#include "tests/klassenzimmer/server/harness.h"

using nlohmann::json;

namespace {

constexpr const char* kToday = "2026-03-20";

class Summary : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KZ_DATABASE_OR_SKIP(GetParam(), where_);
    open();
  }
  void open() {
    school_ = std::make_unique<kz::School>(where_, [this] { return received_; });
  }
  // A day of March as the devices write it, before the day given by today.
  static std::string at(int daysBack, int second) {
    const std::string day = lernstand::addDays(kToday, -daysBack);
    char time[40];  // room for any hour the compiler can see
    std::snprintf(time, sizeof time, "T%02d:%02d:%02d", 8 + second / 3600, second / 60 % 60,
                  second % 60);
    return day + time + "+01:00";
  }

  // Two children on two devices; topics with 3, 12 and 45 tasks over 40 days, runs of one topic
  // and mixed ones, wrong answers in streaks, several pushes a second, clock times and a game.
  void fill() {
    school_->addTeacher("Frau Berg", "richtig-geheim");
    school_->addClass("3a", "Frau Berg");
    int epochNo = 0;
    for (const char* name : {"Ben", "Mia"}) {
      const std::string code = school_->addChild("3a", name);
      for (int device = 0; device < 2; ++device) {
        const kz::Answer joined =
            school_->join(json{{"code", code}}.dump(), "", "peer" + std::to_string(device));
        ASSERT_EQ(joined.status, 200) << joined.body.dump();
        const std::string token = joined.body["token"];
        const std::string child = joined.body["child"]["id"];
        char epoch[40];
        std::snprintf(epoch, sizeof epoch, "%032x", ++epochNo);
        std::vector<json> events;
        const int salt = static_cast<int>(name[0]) + device * 7;
        for (int n = 0; n < 160; ++n) {
          const int topic = n % 11 == 0 ? 7 : (n < 45 + device * 10 ? 120 : 30 + (n / 9) % 2);
          const bool first = (n * salt / 5) % 3 != 0 && !(n > 120 && n % 2);
          json e;
          if (n % 23 == 5)
            e = kz::clockEvent({.targetHour = n % 12,
                                .targetMinute = 15,
                                .attempt = 1 + n % 2,
                                .right = n % 3 != 0},
                               at(39 - n / 4, n));
          else if (n == 77)
            e = kz::gameEvent("playerguess100", {.limit = 100, .tries = 6}, at(3, n));
          else
            e = kz::taskEvent({.topic = topic,
                               .question = std::to_string(n % 6) + " + " + std::to_string(topic),
                               .expected = std::to_string(n % 6 + topic),
                               .wrongTries = first ? 0 : 1 + n % 3,
                               .firstTry = first,
                               .seconds = 3.25 + n % 7},
                              at(39 - n / 4, n + device * 40));
          e["seq"] = n + 1;
          e["run"] = n / 10;
          e["child"] = child;
          events.push_back(e);
        }
        // Batches of uneven size, some in the same second as the one before.
        for (std::size_t from = 0; from < events.size(); from += 17 + from % 13) {
          received_ += from % 3 ? 1 : 0;
          const std::vector<json> batch(
              events.begin() + static_cast<std::ptrdiff_t>(from),
              events.begin() +
                  static_cast<std::ptrdiff_t>(std::min(events.size(), from + 17 + from % 13)));
          const kz::Answer pushed = school_->push(
              json{{"epoch", epoch}, {"clock", at(0, 0)}, {"events", batch}}.dump(), token);
          ASSERT_EQ(pushed.status, 200) << pushed.body.dump();
        }
      }
    }
  }

  std::string where_;
  std::int64_t received_ = 1774000000;
  std::unique_ptr<kz::School> school_;
};

TEST_P(Summary, TheWindowGivesTheSummariesOfTheWholeRecord) {
  ASSERT_NO_FATAL_FAILURE(fill());
  const std::string first = lernstand::addDays(kToday, -13);
  const auto whole = school_->classActivities("3a");
  for (const std::string& from : {first, std::string()}) {
    const auto window = school_->classRecentActivities("3a", from);
    ASSERT_EQ(window.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE(whole[i].first.name + " from " + from);
      const auto& a = whole[i].second;
      const auto& w = window[i].second;
      ASSERT_EQ(window[i].first.name, whole[i].first.name);
      EXPECT_LT(w.tasks.size(), a.tasks.size());  // a window, not all
      const auto rows = lernstand::subjectRows(a), windowRows = lernstand::subjectRows(w);
      ASSERT_EQ(windowRows.size(), rows.size());
      int again = 0;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(windowRows[r].subject, rows[r].subject);
        EXPECT_DOUBLE_EQ(windowRows[r].recentShare, rows[r].recentShare);
        EXPECT_EQ(windowRows[r].practiseAgain, rows[r].practiseAgain);
        again += rows[r].practiseAgain;
      }
      EXPECT_GT(again, 0);
      EXPECT_LT(again, static_cast<int>(rows.size()));
      // The newest tasks of the trainer, whatever their topic.
      ASSERT_GE(w.tasks.size(), std::size_t{lernstand::kRecentTasks});
      EXPECT_TRUE(std::equal(w.tasks.end() - lernstand::kRecentTasks, w.tasks.end(),
                             a.tasks.end() - lernstand::kRecentTasks));
      if (from.empty()) continue;
      for (const std::string& day : {first, std::string(kToday), lernstand::addDays(kToday, -3)}) {
        EXPECT_EQ(lernstand::solvedSince(w, day).tasks, lernstand::solvedSince(a, day).tasks);
        EXPECT_EQ(lernstand::solvedSince(w, day).firstTry, lernstand::solvedSince(a, day).firstTry);
      }
      EXPECT_EQ(lernstand::solvedPerDay(w, first, kToday),
                lernstand::solvedPerDay(a, first, kToday));
      std::map<std::string, int> minutes, windowMinutes;
      for (const auto& m : lernstand::minutesPerDay(a))
        if (m.day >= first) minutes[m.day] = m.minutes;
      for (const auto& m : lernstand::minutesPerDay(w))
        if (m.day >= first) windowMinutes[m.day] = m.minutes;
      EXPECT_EQ(windowMinutes, minutes);
      EXPECT_FALSE(minutes.empty());
    }
  }
}

TEST_P(Summary, TheWrongTasksCountedInTheDatabaseAreThoseOfTheRecord) {
  ASSERT_NO_FATAL_FAILURE(fill());
  std::map<std::tuple<int, std::string, std::string>, std::pair<int, std::string>> expected;
  for (const auto& [child, a] : school_->classActivities("3a"))
    for (const auto& t : a.tasks)
      if (!t.firstTry) {
        auto& e = expected[{t.topic, t.question, t.expected}];
        ++e.first;
        e.second = std::max(e.second, t.at);
      }
  std::map<std::tuple<int, std::string, std::string>, std::pair<int, std::string>> counted;
  for (const kz::WrongTask& w : school_->classWrongTasks("3a"))
    counted[{w.topic, w.question, w.expected}] = {w.count, w.lastAt};
  EXPECT_EQ(counted, expected);
  EXPECT_GT(expected.size(), 5u);
}

// A database of the schema before these columns (2): opening it adds and fills them.
TEST_P(Summary, AnOlderDatabaseGetsItsStoredEventsSummarisedAlike) {
  ASSERT_NO_FATAL_FAILURE(fill());
  const std::string table = kz::classTableHtml(*school_, "3a", kToday);
  const std::string topics = kz::topicsHtml(*school_, "3a");
  school_->database().transaction([](kz::Connection& c) {
    for (const char* index : {"events_kind", "events_topic", "events_day", "events_wrong"})
      c.query(std::string("DROP INDEX ") + index);
    for (const char* column :
         {"topic", "first_try", "wrong", "seconds", "day", "question", "expected"})
      c.query(std::string("ALTER TABLE events DROP COLUMN ") + column);
    c.query("UPDATE meta SET value = 2 WHERE key = 'schema'");
  });
  school_.reset();
  open();
  EXPECT_EQ(kz::classTableHtml(*school_, "3a", kToday), table);
  EXPECT_EQ(kz::topicsHtml(*school_, "3a"), topics);
  school_->database().transaction([](kz::Connection& c) {
    EXPECT_EQ(kz::toInt(c.query("SELECT value FROM meta WHERE key = 'schema'")[0][0]), 3);
  });
}

INSTANTIATE_TEST_SUITE_P(Backends, Summary, KZ_BACKENDS);

}  // namespace
