#pragma once
// The tab "Wochenplan": the topics the teacher set the chosen child for these days (the plan
// the school server sent), each with how many of its tasks the child solved within the plan's
// days. Enter (or a click) starts the topic chosen.
#include <vector>

#include "chooser/browser.h"
#include "chooser/record.h"
#include "lernstand/plan.h"

namespace chooser {

class WochenplanPage : public Page {
 public:
  static constexpr int kRows = 14;

  WochenplanPage(Record& record, const std::vector<Group>& groups);

  // Reads the plan anew (mathe does after every program it started, and when the tab opens).
  void refresh();
  void opened() override { refresh(); }
  void draw(Placed& in, int width) const override;
  Action key(pc::Key k) override;
  Action clickAt(int col, int row) override;
  const Entry* current() const override;

  const std::vector<lernstand::PlanRow>& rows() const { return rows_; }

 private:
  void select(int index);

  Record& record_;
  const std::vector<Group>& groups_;
  std::string today_;
  std::vector<lernstand::PlanRow> rows_;
  int selected_ = 0, first_ = 0;
};

}  // namespace chooser
