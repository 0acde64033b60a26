/*
 * Shows the chosen child's weekly plan as a scrolling table and turns Enter or a click into the
 * start of a topic. refresh() copies the plan from the record into rows_, and drawing, keys and
 * clicks work on that copy until the next refresh. The selection changes through select(), which
 * keeps it within rows_ and in sight; current() then looks its topic up in the catalogue, and
 * without an entry nothing starts.
 */
#include "chooser/wochenplan_page.h"

#include <algorithm>

#include "lernstand/recorder.h"
#include "lernstand/report.h"
#include "lernstand/summary.h"
#include "platform/cp437/cp437.h"

using pc::operator""_cp;

namespace chooser {

namespace colour = pc::tui::colour;

namespace {

constexpr int kHeadRow = 2, kTableHead = 4, kTableTop = 5,
              kStatusRow = Browser::kListTop + Browser::kListRows;
// kSolvedEnd is the column after the last digit: a 12 stands in 72 and 73. The title's 36 columns
// from 7 on leave two free before kDays.
constexpr int kCode = 1, kTitle = 7, kTitleWidth = 36, kDays = 45, kSolvedEnd = 74;
constexpr std::uint8_t kHeadColour = 0x71, kSelected = 0x2F, kDoneColour = 0x72;

}  // namespace

WochenplanPage::WochenplanPage(Record& record, const std::vector<Group>& groups)
    : record_(record), groups_(groups) {}

void WochenplanPage::refresh() {
  today_ = lernstand::dayOf(lernstand::now());
  rows_.clear();
  // Comes before usable() is asked: a record that another program held may open now.
  record_.retry();
  if (record_.usable()) {
    try {
      rows_ = record_.plan(today_);
    } catch (const lernstand::StoreError& e) {
      record_.fail(e);
      rows_.clear();
    }
  }
  // The new plan may be shorter: with index 5 selected and 3 rows left, the selection moves to 2.
  select(selected_);
}

void WochenplanPage::select(int index) {
  const int n = static_cast<int>(rows_.size());
  // std::clamp needs an upper bound not below the lower one, so an empty plan is handled apart.
  selected_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
  first_ = firstInSight(selected_, first_, n, kRows);
}

const Entry* WochenplanPage::current() const {
  if (rows_.empty()) return nullptr;
  return entryFor(groups_, {"trainer", rows_[static_cast<std::size_t>(selected_)].topic});
}

void WochenplanPage::draw(Placed& in, int width) const {
  if (!record_.usable()) {
    in.text(1, kHeadRow, record_.problem(), colour::Text);
    return;
  }
  const std::string name = pc::toCp437(record_.child().name);
  if (rows_.empty()) {
    in.text(1, kHeadRow, std::string("Für "_cp) + name + " gibt es gerade keinen Wochenplan.",
            colour::Text);
    return;
  }
  in.text(1, kHeadRow, std::string("Wochenplan von "_cp) + name + ": diese Themen zuerst!",
          colour::Text);
  in.text(kCode, kTableHead, "Code", kHeadColour);
  in.text(kTitle, kTableHead, "Thema", kHeadColour);
  in.text(kDays, kTableHead, "Zeitraum", kHeadColour);
  // In code page 437 a character is one byte, so size() is the width in columns: 6 here, which
  // puts the start at 68.
  const std::string solvedHead = std::string("gelöst"_cp);
  in.text(kSolvedEnd - static_cast<int>(solvedHead.size()), kTableHead, solvedHead, kHeadColour);
  const int n = static_cast<int>(rows_.size());
  for (int r = 0; r < kRows && first_ + r < n; ++r) {
    const int i = first_ + r;
    const lernstand::PlanRow& row = rows_[static_cast<std::size_t>(i)];
    const int y = kTableTop + r;
    const std::uint8_t a = i == selected_ ? kSelected : colour::Text;
    // Filled before the texts so that the selection colour also covers the gaps between the
    // columns.
    in.fill({0, y, width - 1, y + 1}, ' ', a);
    in.text(kCode, y, std::to_string(row.topic), a);
    in.text(kTitle, y, fittedTitle(subjectTitle(groups_, {"trainer", row.topic}), kTitleWidth), a);
    const bool coming = row.from > today_;
    in.text(
        kDays, y,
        (coming ? "ab " : "") + lernstand::shortDate(row.from) + "-" + lernstand::shortDate(row.to),
        a);
    const std::string solved = std::to_string(row.solved);
    in.text(kSolvedEnd - static_cast<int>(solved.size()), y, solved,
            i == selected_ || row.solved == 0 ? a : kDoneColour);
  }
  in.text(1, kStatusRow - 1, "Enter startet das Thema.", colour::Text);
}

Action WochenplanPage::key(pc::Key k) {
  using namespace pc;
  if (k == charKey(key::Enter)) return current() ? Action::Start : Action::None;
  if (const auto row = rowAfterKey(k, selected_, static_cast<int>(rows_.size()), kRows - 1))
    select(*row);
  return Action::None;
}

Action WochenplanPage::clickAt(int, int row) {
  if (row < kTableTop || row >= kTableTop + kRows) return Action::None;
  // With first_ at 3, a click on screen row 7 gives index 5. A short plan leaves table rows empty,
  // hence the test that follows.
  const int index = first_ + row - kTableTop;
  if (index >= static_cast<int>(rows_.size())) return Action::None;
  select(index);
  return current() ? Action::Start : Action::None;
}

}  // namespace chooser
