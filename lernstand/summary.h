#pragma once
// What the Lernstand tab and the reports show, worked out from a child's activity.
#include <compare>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lernstand/store.h"

namespace lernstand {

// A topic is to be practised again when fewer than this share of its last kRecentTasks tasks
// were solved at the first try, once it has at least kMarkAfter tasks. The tables show the
// same share.
inline constexpr int kRecentTasks = 20;
inline constexpr double kPractiseBelow = 0.70;
inline constexpr int kMarkAfter = 5;

// Days as the record keeps them: "2024-03-04".
std::string dayOf(std::string_view moment);
std::string addDays(std::string_view day, int days);
// How many days day is after first (negative before it).
int daysFrom(std::string_view first, std::string_view day);

// What a row of the table is about: a topic of the trainer, the clock, or a game.
struct Subject {
  std::string program;  // "trainer", "clockhands", "playerguess100", ...
  int topic = 0;        // the trainer's topic code, else 0
  bool operator==(const Subject&) const = default;
  // The trainer's topics by code, then the other programs by name.
  std::strong_ordering operator<=>(const Subject& o) const;
  // Tasks and clock times are solved at the first try or later; a game has no such thing.
  bool judged() const { return program == "trainer" || program == "clockhands"; }
};

// What a row counts. Tasks are the trainer's solved tasks, the clock's times set right and
// the finished games.
struct Counts {
  int tasks = 0;
  int firstTry = 0;  // of them solved at the first try
  int tries = 0;     // answers given (guesses in a game, judgements of the clock)
  double seconds = 0;
  // The first-try share, 0 to 1 (0 without tasks).
  double share() const { return tasks ? static_cast<double>(firstTry) / tasks : 0; }
  double triesEach() const { return tasks ? static_cast<double>(tries) / tasks : 0; }
};

struct SubjectRow {
  Subject subject;
  Counts counts;
  std::string lastDay;
  double recentShare = 0;  // over the last kRecentTasks tasks
  bool practiseAgain = false;
};

struct DayCount {
  std::string day;
  int solved = 0;
  bool operator==(const DayCount&) const = default;
};

struct SubjectDay {
  std::string day;
  Subject subject;
  Counts counts;
};

// Every subject practised, in Subject order.
std::vector<SubjectRow> subjectRows(const Activity& a);
// Sets the row's share and mark from its last tasks: recentTasks of them (at most
// kRecentTasks), recentFirstTries of those at the first try.
void markRecent(SubjectRow& row, int recentTasks, int recentFirstTries);
// The tasks of every day from firstDay to lastDay, days without any included.
std::vector<DayCount> solvedPerDay(const Activity& a, std::string_view firstDay,
                                   std::string_view lastDay);
// The tasks and clock times solved from fromDay on, together.
Counts solvedSince(const Activity& a, std::string_view fromDay);
// One entry per subject and day it was practised, by day, then subject.
std::vector<SubjectDay> perSubjectAndDay(const Activity& a);
// In that order (a subject and day are there once).
void sortByDay(std::vector<SubjectDay>& days);
// The time spent on tasks on each day practised, in whole minutes (rounded), oldest first.
struct DayMinutes {
  std::string day;
  int minutes = 0;
  bool operator==(const DayMinutes&) const = default;
};
std::vector<DayMinutes> minutesPerDay(const Activity& a);
// Per trainer topic the tasks last solved only after a wrong answer, newest first, at most
// each of them.
std::map<int, std::vector<SolvedTask>> recentMistakes(const Activity& a, std::size_t each);
// The first day anything was practised, or empty.
std::string firstDay(const Activity& a);

// The tasks of the trainer last solved only after a wrong answer: this many of each topic.
inline constexpr std::size_t kMistakesKept = 3;

// What the Lernstand tab and the reports show of a child, asked of the store in one go.
struct Summary {
  std::vector<SubjectRow> rows;                     // as subjectRows
  std::vector<SubjectDay> days;                     // as perSubjectAndDay, from daysFrom on
  std::map<int, std::vector<SolvedTask>> mistakes;  // as recentMistakes, kMistakesKept each
  std::string firstDay;                             // as firstDay
};
// The summary of an activity, its days from daysFrom on (all of them for an empty one): what
// a store that keeps activities gives.
Summary summarise(const Activity& a, std::string_view daysFrom);
// The same counts from a summary's days.
std::vector<DayCount> solvedPerDay(const std::vector<SubjectDay>& days, std::string_view firstDay,
                                   std::string_view lastDay);
Counts solvedSince(const std::vector<SubjectDay>& days, std::string_view fromDay);
std::vector<DayMinutes> minutesPerDay(const std::vector<SubjectDay>& days);

}  // namespace lernstand
