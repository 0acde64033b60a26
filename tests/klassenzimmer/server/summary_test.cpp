// What the class's pages read of the events (the last days and the newest tasks of each topic,
// the wrong tasks counted in the database) gives the same summaries as every event read whole,
// on SQLite and on PostgreSQL; and a database from before these columns gets them filled.
#include "lernstand/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "klassenzimmer/server/cli.h"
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

// A child's newest tasks of any topic, across its topics: the oldest of 30 tasks in three
// topics solved only after a wrong answer, the newest 21 at the first try; another child with
// fewer tasks than the window.
TEST_P(Summary, TheNewestTasksOfAnyTopicAreCountedAcrossTheTopics) {
  school_->addTeacher("Frau Berg", "richtig-geheim");
  school_->addClass("3a", "Frau Berg");
  for (const auto& [name, tasks] : {std::pair{"Ben", 30}, std::pair{"Mia", 5}}) {
    const kz::Answer joined =
        school_->join(json{{"code", school_->addChild("3a", name)}}.dump(), "", "peer");
    ASSERT_EQ(joined.status, 200) << joined.body.dump();
    std::vector<json> events;
    for (int n = 0; n < tasks; ++n) {
      json e = kz::taskEvent({.topic = 101 + n % 3,
                              .question = "1 + 1",
                              .expected = "2",
                              .wrongTries = n < 9 ? 1 : 0,
                              .firstTry = n >= 9,
                              .seconds = 4},
                             at(1, n));
      e["seq"] = n + 1;
      e["run"] = 1;
      e["child"] = joined.body["child"]["id"];
      events.push_back(e);
    }
    const kz::Answer pushed =
        school_->push(json{{"epoch", std::string(32, name[0] == 'B' ? 'b' : 'c')},
                           {"clock", at(0, 0)},
                           {"events", events}}
                          .dump(),
                      joined.body["token"]);
    ASSERT_EQ(pushed.status, 200) << pushed.body.dump();
  }
  const auto windows = school_->classWindows("3a", "");
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].newest.tasks, lernstand::kRecentTasks);
  EXPECT_EQ(windows[0].newest.firstTry, lernstand::kRecentTasks);
  EXPECT_EQ(windows[1].newest.tasks, 5);
  EXPECT_EQ(windows[1].newest.firstTry, 0);
}

TEST_P(Summary, TheWindowGivesTheSummariesOfTheWholeRecord) {
  ASSERT_NO_FATAL_FAILURE(fill());
  const std::string first = lernstand::addDays(kToday, -13);
  const auto whole = school_->classActivities("3a");
  for (const std::string& from : {first, std::string()}) {
    const auto windows = school_->classWindows("3a", from);
    ASSERT_EQ(windows.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE(whole[i].first.name + " from " + from);
      const auto& a = whole[i].second;
      const kz::ChildWindow& w = windows[i];
      ASSERT_EQ(w.child.name, whole[i].first.name);
      EXPECT_EQ(w.child.uuid, whole[i].first.uuid);
      const auto rows = lernstand::subjectRows(a);
      ASSERT_EQ(w.rows.size(), rows.size());
      int again = 0;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(w.rows[r].subject, rows[r].subject);
        EXPECT_DOUBLE_EQ(w.rows[r].recentShare, rows[r].recentShare);
        EXPECT_EQ(w.rows[r].practiseAgain, rows[r].practiseAgain);
        again += rows[r].practiseAgain;
      }
      EXPECT_GT(again, 0);
      EXPECT_LT(again, static_cast<int>(rows.size()));
      // The newest tasks of the trainer, whatever their topic.
      ASSERT_GE(a.tasks.size(), std::size_t{lernstand::kRecentTasks});
      const int newestFirst =
          static_cast<int>(std::count_if(a.tasks.end() - lernstand::kRecentTasks, a.tasks.end(),
                                         [](const auto& t) { return t.firstTry; }));
      EXPECT_EQ(w.newest.tasks, lernstand::kRecentTasks);
      EXPECT_EQ(w.newest.firstTry, newestFirst);
      if (from.empty()) {
        EXPECT_TRUE(w.days.empty());
        continue;
      }
      const auto wholeDays = lernstand::perSubjectAndDay(a);
      for (const std::string& day : {first, std::string(kToday), lernstand::addDays(kToday, -3)}) {
        const auto counted = lernstand::solvedSince(w.days, day);
        const auto expected = lernstand::solvedSince(wholeDays, day);
        EXPECT_EQ(counted.tasks, expected.tasks);
        EXPECT_EQ(counted.firstTry, expected.firstTry);
        EXPECT_EQ(counted.tries, expected.tries);
        EXPECT_DOUBLE_EQ(counted.seconds, expected.seconds);
      }
      EXPECT_EQ(lernstand::solvedPerDay(w.days, first, kToday),
                lernstand::solvedPerDay(a, first, kToday));
      std::map<std::string, int> minutes, windowMinutes;
      for (const auto& m : lernstand::minutesPerDay(a))
        if (m.day >= first) minutes[m.day] = m.minutes;
      for (const auto& m : lernstand::minutesPerDay(w.days)) windowMinutes[m.day] = m.minutes;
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

// A database of the schema before these columns (2): opening it adds and fills them, the
// children's counts of stored events too (the class's mark stays the same).
TEST_P(Summary, AnOlderDatabaseGetsItsStoredEventsSummarisedAlike) {
  ASSERT_NO_FATAL_FAILURE(fill());
  const std::string table = kz::classTableHtml(*school_, "3a", kToday);
  const std::string topics = kz::topicsHtml(*school_, "3a");
  auto storedEvents = [&] {
    std::vector<json> out;
    for (const auto& [child, unused] : school_->classActivities("3a"))
      for (const kz::StoredEvent& e : school_->events(child.uuid)) out.push_back(e.event);
    return out;
  };
  const auto events = storedEvents();
  school_->database().transaction([](kz::Connection& c) {
    // Such a database kept all of a task in its body.
    c.query(c.postgres()
                ? "UPDATE events SET body = (body::jsonb || jsonb_build_object('t', topic, 'q', "
                  "question, 'a', expected, 'w', wrong, 'f', first_try = 1))::text WHERE kind = 3"
                : "UPDATE events SET body = json_set(body, '$.t', topic, '$.q', question, '$.a', "
                  "expected, '$.w', wrong, '$.f', json(CASE first_try WHEN 1 THEN 'true' ELSE "
                  "'false' END)) WHERE kind = 3");
    for (const char* index :
         {"events_kind", "events_others", "events_days", "events_newest", "events_wrong"})
      c.query(std::string("DROP INDEX IF EXISTS ") + index);
    for (const char* column :
         {"topic", "first_try", "wrong", "seconds", "day", "question", "expected"})
      c.query(std::string("ALTER TABLE events DROP COLUMN ") + column);
    c.query("ALTER TABLE children DROP COLUMN stored");
    c.query("UPDATE meta SET value = 2 WHERE key = 'schema'");
  });
  school_.reset();
  open();
  EXPECT_EQ(kz::classTableHtml(*school_, "3a", kToday), table);
  EXPECT_EQ(kz::topicsHtml(*school_, "3a"), topics);
  EXPECT_EQ(storedEvents(), events);
  school_->database().transaction([](kz::Connection& c) {
    EXPECT_EQ(kz::toInt(c.query("SELECT value FROM meta WHERE key = 'schema'")[0][0]), 5);
  });
}

// Two servers on one database: what a device pushes to one changes the class's mark on the
// other, also for a second push in the same second, and the table the other serves.
TEST_P(Summary, APushToOneServerChangesTheClassPageOfAnother) {
  kz_test::RunningServer a(where_, [this] { return received_; });
  kz_test::RunningServer b(where_, [this] { return received_; });
  a.school().addTeacher("Frau Berg", "richtig-geheim");
  a.school().addClass("3a", "Frau Berg");
  kz::MemoryRecord record;
  const kz_test::JoinedChild ben = kz_test::joinNewChild(a, record, "Ben");
  const kz_test::Browser teacher = kz_test::loggedIn(b.url(), "Frau Berg", "richtig-geheim");
  auto mark = [&] {
    const auto r = teacher.get("/lehrer/stand/3a");
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body)["stand"].get<std::string>() : std::string();
  };
  auto todays = [&] {
    const auto r = teacher.get("/lehrer/klasse/3a?teil=tabelle");
    EXPECT_TRUE(r && r->status == 200);
    const std::string cell = "<td class=\"zahl heute\">";
    const auto at = r ? r->body.find(cell) : std::string::npos;
    if (at == std::string::npos) return -1;
    EXPECT_NE(r->body.find("data-stand=\"" + mark() + "\""), std::string::npos);
    return std::atoi(r->body.c_str() + at + cell.size());
  };
  const std::string empty = mark();
  EXPECT_EQ(todays(), 0);
  const std::string now = kz::today() + "T09:00:00+01:00";
  std::vector<std::string> marks{empty};
  for (int push = 0; push < 3; ++push) {
    json events = json::array();
    for (int n = 0; n <= push; ++n)
      events.push_back(kz_test::taskEvent(ben.uuid, push * 10 + n, now));
    ASSERT_EQ(kz_test::pushEvents(a.url(), record.token(), events), 200);
    marks.push_back(mark());
    EXPECT_EQ(std::count(marks.begin(), marks.end(), marks.back()), 1) << marks.back();
  }
  EXPECT_EQ(todays(), 1 + 2 + 3);
  // A child removed: gone from the table, and the mark says so.
  a.school().removeChild("3a", "Ben");
  EXPECT_NE(mark(), marks.back());
  EXPECT_EQ(todays(), -1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Summary, KZ_BACKENDS);

}  // namespace
