/*
 * Turns an activity's lists into per-subject and per-day figures. Tasks, clock settings and games
 * first pass through one walk that gives them a common shape, and the tallies are built from that.
 * The per-day entries are the middle stage: the counts per day, since a day and in minutes are
 * sums over them, so they work equally on a summary's stored days. Days are compared as text
 * throughout, which needs the zero-padded year-month-day form, and nothing is kept between calls.
 */
#include "lernstand/summary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

#include "platform/clock/scan_numbers.h"

namespace lernstand {

namespace {

// Needs a real date: a month or day out of range gives no dependable day number. As a count of
// days, the result can be added to and subtracted across month ends.
std::chrono::sys_days parseDay(std::string_view day) {
  int y = 0, m = 0, d = 0;
  pc::scanNumbers(day, "%d-%d-%d", {&y, &m, &d});
  return std::chrono::sys_days(std::chrono::year(y) / std::chrono::month(static_cast<unsigned>(m)) /
                               std::chrono::day(static_cast<unsigned>(d)));
}

const Subject kClock{"clockhands", 0};

// One solved item of any program, as the summaries count it.
struct Item {
  // A view into the activity, which must outlive the item.
  std::string_view at;
  const Subject* subject;
  bool firstTry;
  int tries;
  double seconds;
};

// Every solved item in the order of its own list (each list is oldest first). Subjects of
// trainer topics and games live in `subjects` while the items are used.
void forEachItem(const Activity& a, std::map<Subject, int>& subjects,
                 const std::function<void(const Item&)>& fn) {
  // Map nodes stay where they are when others are added, so the address of a key identifies its
  // subject until the map goes. A repeated subject yields the address it already has.
  auto subjectOf = [&](Subject s) { return &subjects.try_emplace(std::move(s), 0).first->first; };
  const Subject* last = nullptr;
  int lastTopic = -1;
  for (const SolvedTask& t : a.tasks) {
    if (t.topic != lastTopic) {  // runs of one topic are the rule: look it up once
      last = subjectOf({"trainer", t.topic});
      lastTopic = t.topic;
    }
    fn({t.at, last, t.firstTry, t.wrongTries + 1, t.seconds});
  }
  const Subject* clock = nullptr;
  for (const JudgedSetting& j : a.settings) {
    if (!j.right) continue;  // a time counts once it is set right
    if (!clock) clock = subjectOf(kClock);
    // The attempt number of the right setting already includes the wrong ones before it: right on
    // attempt 3 gives 3 tries and no first try. No time is recorded, so seconds are 0.
    fn({j.at, clock, j.attempt == 1, j.attempt, 0});
  }
  for (const Activity::Game& g : a.games)
    fn({g.game.at, subjectOf({g.program, 0}), false, g.game.tries, 0});
}

void add(Counts& c, const Item& item) {
  ++c.tasks;
  c.firstTry += item.firstTry ? 1 : 0;
  c.tries += item.tries;
  c.seconds += item.seconds;
}

}  // namespace

std::strong_ordering Subject::operator<=>(const Subject& o) const {
  const bool trainer = program == "trainer", otherTrainer = o.program == "trainer";
  // The operands are swapped because false sorts before true: a trainer subject on the left
  // compares false with true and comes first.
  if (trainer != otherTrainer) return otherTrainer <=> trainer;
  if (const int c = program.compare(o.program); c != 0) return c <=> 0;
  return topic <=> o.topic;
}

// A text shorter than ten characters comes back whole, so an empty moment gives an empty day.
std::string dayOf(std::string_view moment) { return std::string(moment.substr(0, 10)); }

std::string addDays(std::string_view day, int days) {
  // Calendar arithmetic handles month lengths and leap years: "2024-02-28" plus 2 days is
  // "2024-03-01".
  const std::chrono::year_month_day ymd{parseDay(day) + std::chrono::days(days)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

int daysFrom(std::string_view first, std::string_view day) {
  return static_cast<int>((parseDay(day) - parseDay(first)).count());
}

void markRecent(SubjectRow& row, int recentTasks, int recentFirstTries) {
  row.recentShare =
      recentTasks ? static_cast<double>(recentFirstTries) / static_cast<double>(recentTasks) : 0;
  // The row's counts must be filled in before this. With 20 recent tasks, 13 first tries (0.65)
  // set the mark and 14 (0.70) do not; games are never marked.
  row.practiseAgain =
      row.subject.judged() && row.counts.tasks >= kMarkAfter && row.recentShare < kPractiseBelow;
}

std::vector<SubjectRow> subjectRows(const Activity& a) {
  struct Acc {
    Counts counts;
    std::string_view lastAt;
    std::vector<bool> firstTries;  // in order
  };
  std::map<Subject, int> subjects;
  std::map<const Subject*, Acc> acc;
  forEachItem(a, subjects, [&](const Item& item) {
    Acc& x = acc[item.subject];
    add(x.counts, item);
    if (item.at > x.lastAt) x.lastAt = item.at;
    x.firstTries.push_back(item.firstTry);
  });
  std::vector<SubjectRow> rows;
  for (const auto& [subject, unused] : subjects) {
    // Iterating by reference gives the same key addresses the items carried, so this finds the
    // tallies made above.
    const Acc& x = acc[&subject];
    SubjectRow row{subject, x.counts, dayOf(x.lastAt)};
    // With 25 tasks n is 20 and the loop covers indexes 5 to 24; with fewer than 20 it covers them
    // all, so the start cannot drop below 0.
    const std::size_t n = std::min<std::size_t>(x.firstTries.size(), kRecentTasks);
    int recent = 0;
    for (std::size_t i = x.firstTries.size() - n; i < x.firstTries.size(); ++i)
      recent += x.firstTries[i] ? 1 : 0;
    markRecent(row, static_cast<int>(n), recent);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<DayCount> solvedPerDay(const Activity& a, std::string_view first,
                                   std::string_view last) {
  return solvedPerDay(perSubjectAndDay(a), first, last);
}

std::vector<DayCount> solvedPerDay(const std::vector<SubjectDay>& byDay, std::string_view first,
                                   std::string_view last) {
  std::vector<DayCount> days;
  if (first.empty() || last.empty() || first > last) return days;
  // Both ends count: "2024-03-04" to "2024-03-06" makes 3 entries.
  const int n = daysFrom(first, last) + 1;
  for (int i = 0; i < n; ++i) days.push_back({addDays(first, i), 0});
  for (const SubjectDay& d : byDay) {
    // The range check also keeps the index below within the vector.
    if (!d.subject.judged() || d.day < first || d.day > last) continue;
    days[static_cast<std::size_t>(daysFrom(first, d.day))].solved += d.counts.tasks;
  }
  return days;
}

Counts solvedSince(const Activity& a, std::string_view fromDay) {
  return solvedSince(perSubjectAndDay(a), fromDay);
}

Counts solvedSince(const std::vector<SubjectDay>& days, std::string_view fromDay) {
  Counts c;
  for (const SubjectDay& d : days) {
    // An empty fromDay sorts before every day, so nothing is left out by date.
    if (!d.subject.judged() || d.day < fromDay) continue;
    c.tasks += d.counts.tasks;
    c.firstTry += d.counts.firstTry;
    c.tries += d.counts.tries;
    c.seconds += d.counts.seconds;
  }
  return c;
}

std::vector<SubjectDay> perSubjectAndDay(const Activity& a) {
  std::map<std::pair<std::string, const Subject*>, Counts> byDay;
  std::map<Subject, int> subjects;
  forEachItem(a, subjects, [&](const Item& item) {
    add(byDay[{dayOf(item.at), item.subject}], item);
  });
  std::vector<SubjectDay> out;
  for (const auto& [key, counts] : byDay) out.push_back({key.first, *key.second, counts});
  // The map orders subjects by where they live; by day, then subject, they are read.
  sortByDay(out);
  return out;
}

void sortByDay(std::vector<SubjectDay>& days) {
  std::sort(days.begin(), days.end(), [](const SubjectDay& x, const SubjectDay& y) {
    return x.day != y.day ? x.day < y.day : x.subject < y.subject;
  });
}

std::vector<DayMinutes> minutesPerDay(const Activity& a) {
  return minutesPerDay(perSubjectAndDay(a));
}

std::vector<DayMinutes> minutesPerDay(const std::vector<SubjectDay>& days) {
  std::map<std::string_view, double> seconds;
  // Keys are views of the day texts in the argument. Seconds are added up over all subjects before
  // rounding, so 40 s and 50 s make 2 minutes; a day with only clock times or games still appears,
  // with 0.
  for (const SubjectDay& d : days) seconds[d.day] += d.counts.seconds;
  std::vector<DayMinutes> out;
  for (const auto& [day, s] : seconds)
    out.push_back({std::string(day), static_cast<int>(s / 60 + 0.5)});
  return out;
}

std::map<int, std::vector<SolvedTask>> recentMistakes(const Activity& a, std::size_t each) {
  std::map<int, std::vector<SolvedTask>> out;
  // Walking from the newest task back lets the size limit keep the latest mistakes. A topic
  // without mistakes gets no entry.
  for (auto t = a.tasks.rbegin(); t != a.tasks.rend(); ++t) {
    if (t->firstTry) continue;
    auto& list = out[t->topic];
    if (list.size() < each) list.push_back(*t);
  }
  return out;
}

std::string firstDay(const Activity& a) {
  std::string first;
  auto consider = [&](const std::string& at) {
    const std::string day = dayOf(at);
    if (first.empty() || day < first) first = day;
  };
  // Looking at the front of each list is enough only because each is oldest first.
  if (!a.tasks.empty()) consider(a.tasks.front().at);
  if (!a.settings.empty()) consider(a.settings.front().at);
  if (!a.games.empty()) consider(a.games.front().game.at);
  return first;
}

Summary summarise(const Activity& a, std::string_view daysFrom) {
  Summary s{subjectRows(a), perSubjectAndDay(a), recentMistakes(a, kMistakesKept), firstDay(a)};
  // Only the days are cut; rows, mistakes and the first day still cover the whole activity.
  std::erase_if(s.days, [&](const SubjectDay& d) { return d.day < daysFrom; });
  return s;
}

}  // namespace lernstand
