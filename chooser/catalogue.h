#pragma once
// What the chooser offers: the trainer's topics grouped by school year and table, and the
// clock programs and games.
#include <cstdint>
#include <string>
#include <vector>

#include "lernstand/report.h"
#include "lernstand/summary.h"
#include "trainer/core/topic_list.h"

namespace chooser {

struct Entry {
  std::string program;   // as found beside mathe or on PATH: "trainer"
  std::string argument;  // the topic code, or empty
  std::string label;     // code page 437
  bool graphics = true;  // shows graphics (so never runs in a terminal)
};

struct Group {
  std::string tab;  // the short name on the tab row, code page 437
  std::vector<Entry> entries;
};

// The groups in the order shown: school years 1, 2, 3 and 4, the times tables, division,
// then the clocks and games.
std::vector<Group> buildGroups(const std::vector<trainer::TopicListing>& topics);
// The groups with the titles the topic routines set, learnt on a quiet screen of their own.
std::vector<Group> menuGroups();

// The entry that starts what a row of the Lernstand is about, or nullptr.
const Entry* entryFor(const std::vector<Group>& groups, const lernstand::Subject& s);
// Its title (code page 437), as the menu shows it.
std::string subjectTitle(const std::vector<Group>& groups, const lernstand::Subject& s);
// A title (code page 437) cut to width where it is longer: at a word end, marked by "...", and
// a number at its end (a game's "bis 1000") kept with the word before it.
std::string fittedTitle(std::string_view cp437, std::size_t width);
// The titles a report gives its subjects (UTF-8).
lernstand::SubjectTitle reportTitles(const std::vector<Group>& groups);

}  // namespace chooser
