/*
 * Turns the server's JSON list of plans into Assignment values and sets them against what a child
 * solved. parseAssignments drops the entries it cannot use; planRows then picks one child's
 * unfinished plans and counts the solved tasks per topic. Days stay text throughout: year, month
 * and day in fixed width sort as the calendar does, so plain string comparison is enough.
 */
#include "lernstand/plan.h"

#include <algorithm>
#ifndef __EMSCRIPTEN__
#include <nlohmann/json.hpp>
#endif

#include "lernstand/summary.h"

namespace lernstand {

// The web edition's store gives the plans as lines of its own (lernstand/web_store.cpp).
#ifndef __EMSCRIPTEN__
namespace {

bool isDay(const nlohmann::json& j) {
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  return s.size() == 10 && s[4] == '-' && s[7] == '-' &&
         std::all_of(s.begin(), s.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

}  // namespace

std::vector<Assignment> parseAssignments(std::string_view text) {
  std::vector<Assignment> out;
  // Without exceptions a text that does not parse gives a discarded value, which is no array
  // either, so one check covers both.
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return out;
  for (const nlohmann::json& a : list) {
    // contains comes before each lookup because [] on a const object must not be asked for a
    // missing key.
    if (!a.is_object() || !a.contains("child") || !a["child"].is_string() || !a.contains("from") ||
        !isDay(a["from"]) || !a.contains("to") || !isDay(a["to"]) || !a.contains("topics") ||
        !a["topics"].is_array())
      continue;
    Assignment one{a["child"].get<std::string>(),
                   {},
                   a["from"].get<std::string>(),
                   a["to"].get<std::string>()};
    for (const nlohmann::json& t : a["topics"])
      if (t.is_number_integer()) one.topics.push_back(t.get<int>());
    if (!one.topics.empty() && one.from <= one.to) out.push_back(std::move(one));
  }
  return out;
}
#endif

std::vector<PlanRow> planRows(const std::vector<Assignment>& all, std::string_view serverChild,
                              const Activity& activity, std::string_view today) {
  std::vector<const Assignment*> plans;
  for (const Assignment& a : all)
    if (a.serverChild == serverChild && a.to >= today) plans.push_back(&a);
  // Stable: plans of the same first day keep the server's order.
  std::stable_sort(plans.begin(), plans.end(),
                   [](const Assignment* x, const Assignment* y) { return x->from < y->from; });
  std::vector<PlanRow> rows;
  for (const Assignment* a : plans)
    for (int topic : a->topics) {
      PlanRow row{topic, a->from, a->to, 0};
      for (const SolvedTask& t : activity.tasks) {
        // Cut to the day, a task from the evening of the plan's last day still counts.
        const std::string day = dayOf(t.at);
        if (t.topic == topic && day >= a->from && day <= a->to) ++row.solved;
      }
      rows.push_back(std::move(row));
    }
  return rows;
}

}  // namespace lernstand
