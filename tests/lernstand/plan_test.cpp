// The weekly plan as a device keeps it: the server's list read defensively, and what was done
// of each topic counted within its plan's days only.
#include "lernstand/plan.h"

#include <gtest/gtest.h>

namespace {

using lernstand::Assignment;
using lernstand::PlanRow;

TEST(WeeklyPlan, OnlyWellFormedAssignmentsAreRead) {
  const std::string good = R"({"id": 1, "child": "c1", "topics": [111, 112],
                               "from": "2026-03-02", "to": "2026-03-06"})";
  // The number is how many assignments parseAssignments() must return: malformed input gives an
  // empty list, and a bad entry does not cost the good one beside it.
  const struct {
    const char* what;
    std::string json;
    std::size_t read;
  } cases[] = {
      {"one", "[" + good + "]", 1},
      {"not a list", good, 0},
      {"not JSON", "[{", 0},
      {"empty", "", 0},
      {"no child", R"([{"topics": [1], "from": "2026-03-02", "to": "2026-03-06"}])", 0},
      {"a day of another form",
       R"([{"child": "c", "topics": [1], "from": "2.3.2026", "to": "2026-03-06"}])", 0},
      {"last day first",
       R"([{"child": "c", "topics": [1], "from": "2026-03-06", "to": "2026-03-02"}])", 0},
      {"no topics", R"([{"child": "c", "topics": [], "from": "2026-03-02", "to": "2026-03-06"}])",
       0},
      {"a wrong one beside a good one", "[" + good + R"(, 7, {"child": 3}])", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lernstand::parseAssignments(c.json).size(), c.read) << c.what;
  const auto a = lernstand::parseAssignments("[" + good + "]");
  // Stops the test on an empty list, where a[0] below would be out of range.
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].serverChild, "c1");
  EXPECT_EQ(a[0].topics, (std::vector<int>{111, 112}));
  EXPECT_EQ(a[0].from, "2026-03-02");
  EXPECT_EQ(a[0].to, "2026-03-06");
}

TEST(WeeklyPlan, RowsCountTheTasksOfTheirTopicWithinThePlansDays) {
  const std::vector<Assignment> plans = {
      {"mia", {203}, "2026-03-09", "2026-03-13"},  // to come
      {"mia", {111, 203}, "2026-03-02", "2026-03-06"},
      {"mia", {104}, "2026-02-23", "2026-02-27"},  // ended
      {"ben", {305}, "2026-03-02", "2026-03-06"},  // another child's
  };
  lernstand::Activity done;
  // Of topic 111's four tasks the first and the last lie a day outside 2 to 6 March. The one at
  // 19:59 on the 6th counts, since a plan's last day is included, which leaves 2.
  for (const char* at :
       {"2026-03-01 18:00:00", "2026-03-02 08:00:00", "2026-03-06 19:59:00", "2026-03-07 08:00:00"})
    done.tasks.push_back({at, 111, "6 x 7 =", "42", 0, true, 2, {}});
  done.tasks.push_back({"2026-03-04 08:00:00", 203, "2 + 3 =", "5", 0, true, 2, {}});
  // Solved, but the only plan with topic 104 ended on 27 February, so no row comes of it.
  done.tasks.push_back({"2026-03-04 08:00:00", 104, "2 + 3 =", "5", 0, true, 2, {}});
  const auto rows = lernstand::planRows(plans, "mia", done, "2026-03-04");
  // One row for each topic of mia's current and coming plans, the earlier plan first although it
  // is listed second. The single 203 task counts 1 for the plan from 2 March and 0 for the one
  // from 9 March.
  const std::vector<std::tuple<int, std::string, int>> want = {
      {111, "2026-03-02", 2}, {203, "2026-03-02", 1}, {203, "2026-03-09", 0}};
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].topic, std::get<0>(want[i])) << i;
    EXPECT_EQ(rows[i].from, std::get<1>(want[i])) << i;
    EXPECT_EQ(rows[i].solved, std::get<2>(want[i])) << i;
  }
  // On its last day a plan still shows; the day after, not.
  EXPECT_EQ(lernstand::planRows(plans, "mia", done, "2026-03-06").size(), 3u);
  // The plan up to 6 March drops out with its two rows, leaving topic 203 from 9 March.
  EXPECT_EQ(lernstand::planRows(plans, "mia", done, "2026-03-07").size(), 1u);
}

}  // namespace
