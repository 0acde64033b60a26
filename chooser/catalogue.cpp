/*
 * Builds the chooser's groups from the trainer's topic list and a fixed set of clock and number
 * games, and finds titles for lernstand subjects in them. Program and argument together identify
 * an entry, so entryFor must form the argument just as buildGroups does. Titles stay in the
 * program's code page, one byte to a column, which lets fittedTitle measure by size; only
 * reportTitles converts to UTF-8.
 */
#include "chooser/catalogue.h"

#include <algorithm>
#include <vector>

#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"

using pc::operator""_cp;

namespace chooser {

namespace {
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Both ends belong to the range.
struct Range {
  std::string_view tab;
  int first, last;
};
}  // namespace

std::vector<Group> buildGroups(const std::vector<trainer::TopicListing>& topics) {
  // The ranges do not overlap, so a topic lands under one tab at most; a code outside them all,
  // such as 135, is left out of the menu.
  const Range ranges[] = {{"1. Klasse", 201, 234},
                          {"2. Klasse", 301, 332},
                          {"3./4. Klasse", 401, 446},
                          {"Einmaleins", 101, 134},
                          {"Teilen", 141, 154}};
  std::vector<Group> groups;
  for (const Range& r : ranges) {
    Group g{std::string(r.tab), {}};
    for (const auto& t : topics) {
      if (t.code < r.first || t.code > r.last) continue;
      std::string label = trimmed(t.title);
      if (!t.prompt.empty()) label += " - " + trimmed(t.prompt);
      g.entries.push_back({"trainer", std::to_string(t.code), label, true});
    }
    // Added even when no topic matched, so the tabs stay the same whatever the list holds.
    groups.push_back(std::move(g));
  }
  groups.push_back(
      {"Uhr & Spiele",
       {
           {"clockhands", "", std::string("Die Uhr: Zeiger stellen"_cp), true},
           {"clockset", "", std::string("Die Uhr: Uhrzeit eintippen"_cp), true},
           {"clockread", "", std::string("Die Uhr: Uhrzeit ablesen"_cp), true},
           {"computerguess100", "", std::string("Der Computer rät deine Zahl bis 100"_cp), false},
           {"computerguess1000", "", std::string("Der Computer rät deine Zahl bis 1000"_cp), false},
           {"playerguess100", "", std::string("Rate die Zahl des Computers bis 100"_cp), false},
           {"playerguess1000", "", std::string("Rate die Zahl des Computers bis 1000"_cp), false},
       }});
  return groups;
}

std::vector<Group> menuGroups() {
  pc::Settings quiet;
  quiet.video = pc::VideoKind::Headless;
  quiet.clock = "2000-01-01T00:00:00";
  // Stays open while the topics are listed and closes on return, when the groups are already
  // built. Headless video and a fixed clock keep the listing off the screen and independent of the
  // real time.
  pc::Session session({"mathe", pc::VideoKind::Headless}, quiet);
  return buildGroups(trainer::listTopics());
}

// The result points into groups, so it holds only while that vector lives unchanged. Programs
// other than the trainer are matched with an empty argument, as the games have.
const Entry* entryFor(const std::vector<Group>& groups, const lernstand::Subject& s) {
  const std::string argument = s.program == "trainer" ? std::to_string(s.topic) : "";
  for (const Group& g : groups)
    for (const Entry& e : g.entries)
      if (e.program == s.program && e.argument == argument) return &e;
  return nullptr;
}

std::string subjectTitle(const std::vector<Group>& groups, const lernstand::Subject& s) {
  if (const Entry* e = entryFor(groups, s)) return e->label;
  // A subject that is not in the menu still gets a name, such as "Thema 135".
  return s.program == "trainer" ? "Thema " + std::to_string(s.topic) : s.program;
}

// "Rate die Zahl des Computers bis 1000" at width 24: the tail is "bis 1000", which leaves 24 - 8
// - 3 - 1 = 12 for the head, cut to "Rate die". The result is "Rate die... bis 1000". The width
// must be at least 3, the size of the dots.
std::string fittedTitle(std::string_view title, std::size_t width) {
  if (title.size() <= width) return std::string(title);
  constexpr std::string_view kMore = "...";
  // What tells topics apart is mostly a number near the end ("Die 7er Reihe", a game's
  // "bis 1000"): from the last word with a digit among the last three words on, it stays.
  std::vector<std::size_t> starts;  // of the words
  for (std::size_t i = 0; i < title.size(); ++i)
    if (title[i] != ' ' && (i == 0 || title[i - 1] == ' ')) starts.push_back(i);
  std::size_t tailFrom = title.size();
  // Runs backwards, so the last word with a digit wins; without one the tail stays empty.
  for (std::size_t w = starts.size(); w-- > 0 && starts.size() - w <= 3;) {
    const std::size_t end = std::min(title.find(' ', starts[w]), title.size());
    const std::string_view word = title.substr(starts[w], end - starts[w]);
    if (word.find_first_of("0123456789") == std::string_view::npos) continue;
    tailFrom = starts[w];
    // A bare number goes with the short word before it: "bis 1000".
    if (word.find_first_not_of("0123456789") == std::string_view::npos && w > 0 &&
        starts[w] - starts[w - 1] <= 5)
      tailFrom = starts[w - 1];
    break;
  }
  std::string_view tail = title.substr(tailFrom), head;
  // The head up to its last word end within room; empty when there is none.
  auto cutHead = [&](std::size_t room) {
    head = title.substr(0, title.size() - tail.size());
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    if (head.size() <= room) return true;
    // The search includes position room itself, so a word ending exactly there is kept whole.
    const std::size_t cut = head.rfind(' ', room);
    if (cut == std::string_view::npos || cut == 0) return false;
    head = head.substr(0, cut);
    return true;
  };
  if (tail.size() + kMore.size() + 1 > width || !cutHead(width - tail.size() - kMore.size() - 1)) {
    tail = {};  // no room for both: the beginning it is
    // cutHead measures against tail, so with tail cleared it starts again from the whole title. If
    // even the first word is too long, it is cut in the middle.
    if (!cutHead(width - kMore.size())) head = title.substr(0, width - kMore.size());
  }
  // Keeps the dots from following a separator, such as the " - " between title and prompt.
  while (!head.empty() && (head.back() == ' ' || head.back() == ',' || head.back() == '-'))
    head.remove_suffix(1);
  return std::string(head) + std::string(kMore) + (tail.empty() ? "" : " ") + std::string(tail);
}

lernstand::SubjectTitle reportTitles(const std::vector<Group>& groups) {
  // The function holds its own copy of the groups, so it may outlive the argument.
  return [groups](const lernstand::Subject& s) { return pc::toUtf8(subjectTitle(groups, s)); };
}

}  // namespace chooser
