#include "chooser/catalogue.h"

#include "platform/cp437/cp437.h"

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
                          {"3. und 4. Klasse", 401, 446},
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
      {"Uhr und Spiele",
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

}  // namespace chooser
