#pragma once
// The tab "Lernstand": for the child who practises, the solved tasks of the last 14 days as
// bars and a table of every topic practised, with the topics to practise again marked.
// Enter starts the topic chosen; the letters on its bottom row print the report, manage the
// children, switch recording on or off, delete everything and join the child's class.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chooser/browser.h"
#include "chooser/record.h"
#include "lernstand/summary.h"

namespace chooser {

class LernstandPage : public Page {
 public:
  static constexpr int kChartDays = 14, kTableRows = 8;

  LernstandPage(Record& record, const std::vector<Group>& groups);

  // Reads the record anew.
  void refresh();
  // Reads the record anew when something was written to it (or the day or the child
  // changed) since it was read.
  void opened() override;
  void draw(Placed& in, int width) const override;
  Action key(pc::Key k) override;
  Action clickAt(int col, int row) override;
  const Entry* current() const override;

  const std::vector<lernstand::SubjectRow>& rows() const { return summary_.rows; }
  // The child shown is linked to a class (as the record was read last).
  bool linked() const { return link_.has_value(); }
  const std::vector<lernstand::DayCount>& days() const { return days_; }

 private:
  struct Command {
    char letter;
    std::string title;  // with the letter marked by "~"
    void (LernstandPage::*run)();
  };
  std::vector<Command> commands() const;
  // The columns of each command on its row (left included, right not).
  std::vector<std::pair<int, int>> commandSpans() const;
  void select(int index);

  // A dialog on the record; the tab reads the record anew after it.
  void runDialog(void (*dialog)(Record&));
  void printReport();
  void children();
  void switchRecording();
  void deleteEverything();
  void joinClass();
  void startAfresh();

  void drawChart(Placed& in, int width) const;
  void drawTable(Placed& in, int width) const;

  Record& record_;
  const std::vector<Group>& groups_;
  std::string today_;
  lernstand::Summary summary_;
  std::vector<lernstand::DayCount> days_;
  bool recording_ = false;
  std::optional<lernstand::ClassLink> link_;
  // What was read: of which child, in which state of the record.
  lernstand::Id readChild_ = 0;
  std::uint64_t readState_ = 0;
  int selected_ = 0, first_ = 0;
  std::string note_;  // what the last command did, on the status row (code page 437)
};

}  // namespace chooser
