#pragma once
// The teacher's weekly plan (Wochenplan) as the school server sends it to a device: topics of
// the trainer to practise from a day to a day, for a child of the server. What has been done
// of it is what the child solved of each topic within the plan's days.
#include <string>
#include <string_view>
#include <vector>

#include "lernstand/store.h"

namespace lernstand {

struct Assignment {
  std::string serverChild;  // the server's UUID of the child
  std::vector<int> topics;  // the trainer's topic codes
  std::string from, to;     // "2026-03-02", both days included
};

// The assignments of the server's JSON list; entries that are not well-formed are left out,
// and a text that is no list gives none.
std::vector<Assignment> parseAssignments(std::string_view json);

struct PlanRow {
  int topic = 0;
  std::string from, to;
  int solved = 0;  // tasks of the topic solved from `from` to `to`
};

// The child's plan as it stands on the day: a row per topic of each plan that has not ended,
// the current ones first (by first day), a topic in several plans once per plan.
std::vector<PlanRow> planRows(const std::vector<Assignment>& all, std::string_view serverChild,
                              const Activity& activity, std::string_view today);

}  // namespace lernstand
