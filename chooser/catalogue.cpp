#include "chooser/catalogue.h"

#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"

using pc::operator""_cp;

namespace chooser {

namespace {
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Range {
  std::string_view tab;
  int first, last;
};
}  // namespace

std::vector<Group> buildGroups(const std::vector<trainer::TopicListing>& topics) {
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
  pc::Session session({"mathe", pc::VideoKind::Headless}, quiet);
  return buildGroups(trainer::listTopics());
}

const Entry* entryFor(const std::vector<Group>& groups, const lernstand::Subject& s) {
  const std::string argument = s.program == "trainer" ? std::to_string(s.topic) : "";
  for (const Group& g : groups)
    for (const Entry& e : g.entries)
      if (e.program == s.program && e.argument == argument) return &e;
  return nullptr;
}

std::string subjectTitle(const std::vector<Group>& groups, const lernstand::Subject& s) {
  if (const Entry* e = entryFor(groups, s)) return e->label;
  return s.program == "trainer" ? "Thema " + std::to_string(s.topic) : s.program;
}

std::string subjectCode(const lernstand::Subject& s) {
  if (s.program == "trainer") return std::to_string(s.topic);
  return s.program == "clockhands" ? "Uhr" : "Spiel";
}

}  // namespace chooser
