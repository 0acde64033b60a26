/*
 * Shows what the chosen child has practised and runs the commands on the record. refresh copies
 * everything shown from the Record into members; draw, key and clickAt work on that copy, so
 * drawing does not query the tasks again. opened compares child, day and record state with those
 * of the last reading and calls refresh only when one differs. Commands that change the record end
 * in refresh, so the copy follows. selected_ and first_ index summary_.rows and are set through
 * select, which keeps them within the table.
 */
#include "chooser/lernstand_page.h"

#include <algorithm>

#include "chooser/dialogs.h"
#include "chooser/join_dialog.h"
#include "lernstand/recorder.h"
#include "lernstand/report.h"
#include "platform/cp437/cp437.h"

using pc::operator""_cp;

namespace chooser {

namespace tui = pc::tui;
namespace colour = pc::tui::colour;
using lernstand::shortDate;
using lernstand::StoreError;

namespace {

// Rows of the view, below the tab row and its line.
constexpr int kHeadRow = 2, kBarTop = 3, kBarRows = 4, kCountRow = 7, kDateRow = 8, kTableHead = 9,
              kTableTop = 10, kCommandRow = 18, kStatusRow = Browser::kListTop + Browser::kListRows;
// Columns of the chart and the table.
constexpr int kBarStep = 4, kBarWidth = 3, kPanel = 58;
// kTasksEnd and kShareEnd are the columns just after right-aligned text; the others are where text
// begins.
constexpr int kCode = 1, kTitle = 7, kTitleWidth = 32, kTasksEnd = 47, kShareEnd = 58, kLast = 60,
              kMark = 69;
constexpr std::uint8_t kFull = 0xDB, kLowerHalf = 0xDC, kLeftArrow = 0x11, kUp = 0x1E, kDown = 0x1F,
                       kTrack = 0xB1, kThumb = 0xFE;
constexpr std::uint8_t kBarColour = 0x71, kHeadColour = 0x71, kWarnColour = 0x74, kSelected = 0x2F;

// Adding 0.5 before the cut rounds to the nearest whole number: 0.876 gives 88.1 and so "88 %".
std::string percent(double share) {
  return std::to_string(static_cast<int>(share * 100 + 0.5)) + " %";
}

// end is the column after the last character: "12" with end 47 fills columns 45 and 46. Longer
// text grows to the left. The text must be in code page 437, where a byte is a column.
void rightAligned(Placed& in, int end, int row, const std::string& text, std::uint8_t a) {
  in.text(end - static_cast<int>(text.size()), row, text, a);
}

}  // namespace

// Both are kept as references and must outlive the page.
LernstandPage::LernstandPage(Record& record, const std::vector<Group>& groups)
    : record_(record), groups_(groups) {}

// readChild_ is 0 when the last reading failed or none was made, so such a page is read again. The
// day counts too: after midnight the chart has to move on even if nothing was written.
void LernstandPage::opened() {
  try {
    if (record_.usable() && readChild_ == record_.child().id && readChild_ != 0 &&
        today_ == lernstand::dayOf(lernstand::now()) && record_.state() == readState_)
      return;
  } catch (const StoreError& e) {
    // Falls through to refresh, which gives the record another try.
    record_.fail(e);
  }
  refresh();
}

void LernstandPage::refresh() {
  today_ = lernstand::dayOf(lernstand::now());
  // Cleared before the first return, so an unusable record leaves an empty table and not the rows
  // of an earlier reading.
  summary_ = {};
  days_.clear();
  readChild_ = 0;
  record_.retry();
  if (!record_.usable()) return;
  try {
    // Today is one of the days: 1 - 14 goes back 13 days, which makes 14 bars.
    const std::string chartFrom = lernstand::addDays(today_, 1 - kChartDays);
    summary_ = record_.summary(chartFrom);
    days_ = lernstand::solvedPerDay(summary_.days, chartFrom, today_);
    recording_ = record_.recording();
    link_ = record_.classLink();
    readChild_ = record_.child().id;
    readState_ = record_.state();
  } catch (const StoreError& e) {
    // A reading that broke off halfway is dropped, so that chart and table cannot come from
    // different readings.
    record_.fail(e);
    summary_ = {};
    days_.clear();
  }
  // The new table may be shorter than the old one, so the selection is fitted to it again.
  select(selected_);
}

// Null when the table is empty or the chooser has no entry for the subject; key and clickAt then
// start nothing. The test for no rows must come first, as selected_ is 0 for an empty table too.
const Entry* LernstandPage::current() const {
  if (summary_.rows.empty()) return nullptr;
  return entryFor(groups_, summary_.rows[static_cast<std::size_t>(selected_)].subject);
}

// Puts index within the table: with 5 rows, 9 becomes 4. first_ follows so that the selected row
// is among the kTableRows on view.
void LernstandPage::select(int index) {
  const int n = static_cast<int>(summary_.rows.size());
  selected_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
  first_ = firstInSight(selected_, first_, n, kTableRows);
}

// Built anew on each call, as the list depends on the record and a title on recording_.
// commandSpans, draw and clickAt match commands to columns by their position in this list. Each
// letter is a capital because key raises what was typed before comparing.
std::vector<LernstandPage::Command> LernstandPage::commands() const {
  if (!record_.usable()) {
    if (!record_.canStartAfresh()) return {};
    return {{'N', "~N~eu beginnen", &LernstandPage::startAfresh}};
  }
  std::vector<Command> all = {
      {'B', "~B~ericht drucken", &LernstandPage::printReport},
      {'K', "~K~inder", &LernstandPage::children},
      {'A', recording_ ? "~A~ufzeichnung: an" : "~A~ufzeichnung: aus",
       &LernstandPage::switchRecording},
      {'L', std::string("Alles ~l~öschen"_cp), &LernstandPage::deleteEverything}};
  if (classJoinBuilt()) all.push_back({'V', "~V~erbinden", &LernstandPage::joinClass});
  return all;
}

// draw and clickAt both take their columns from here, so a click lands on the button that was
// drawn. "~B~ericht drucken" has 17 bytes: less the two "~" and plus two blanks it is 17 columns
// wide, from 1 up to but not including 18, and the next button begins at 19.
std::vector<std::pair<int, int>> LernstandPage::commandSpans() const {
  std::vector<std::pair<int, int>> spans;
  int x = 1;
  for (const Command& c : commands()) {
    const int width = static_cast<int>(c.title.size()) - 2 + 2;  // "~" pair out, a blank each side
    spans.push_back({x, x + width});
    x += width + 1;
  }
  return spans;
}

Action LernstandPage::key(pc::Key k) {
  using namespace pc;
  if (k == charKey(key::Enter)) return current() ? Action::Start : Action::None;
  const int n = static_cast<int>(summary_.rows.size());
  if (const auto row = rowAfterKey(k, selected_, n, kTableRows - 1))
    select(*row);
  else if (!k.extended()) {
    const char letter = static_cast<char>(k.code >= 'a' && k.code <= 'z' ? k.code - 32 : k.code);
    // The loop walks a list made before the command runs. Switching the recording changes the
    // titles and a new record changes the commands, but not the list in hand.
    for (const Command& c : commands())
      if (c.letter == letter) (this->*c.run)();
  }
  return Action::None;
}

// A click on a table row selects it and starts its topic at once; a click on the command row runs
// the command under it.
Action LernstandPage::clickAt(int col, int row) {
  if (row == kCommandRow) {
    const auto spans = commandSpans();
    // Fetched before any command runs, so that spans and cmds keep matching even if the command
    // changes what is on offer.
    const auto cmds = commands();
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (col >= spans[i].first && col < spans[i].second) (this->*cmds[i].run)();
    return Action::None;
  }
  if (!record_.usable() || row < kTableTop || row >= kTableTop + kTableRows) return Action::None;
  // Turns a screen row into a table index: with first_ at 3, screen row 12 is 3 + 12 - 10 = 5.
  // Rows below a short table are turned away next.
  const int index = first_ + row - kTableTop;
  if (index >= static_cast<int>(summary_.rows.size())) return Action::None;
  select(index);
  return current() ? Action::Start : Action::None;
}

void LernstandPage::draw(Placed& in, int width) const {
  in.fill({0, kHeadRow, width, kStatusRow + 1}, ' ', colour::Text);
  // Without a usable record the problem takes the place of chart and table. The command row is
  // still drawn, since it may offer the new start.
  if (!record_.usable()) {
    const auto lines = tui::wrapText(record_.problem(), width - 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
      in.text(1, kBarTop + static_cast<int>(i), lines[i], kWarnColour);
    if (record_.canStartAfresh())
      in.text(1, kTableTop,
              std::string("Mit N beginnt ein neuer Lernstand; die alte Datei bleibt daneben "
                          "erhalten."_cp),
              colour::Text);
  } else {
    drawChart(in, width);
    drawTable(in, width);
  }
  const auto spans = commandSpans();
  const auto cmds = commands();
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    const auto [left, right] = spans[i];
    in.fill({left, kCommandRow, right, kCommandRow + 1}, ' ', colour::Button);
    int x = left + 1;
    bool hot = false;
    // Each "~" turns the highlight on or off and takes no column itself, which is why commandSpans
    // leaves the pair out of the width.
    for (char ch : cmds[i].title) {
      if (ch == '~') {
        hot = !hot;
        continue;
      }
      in.put(x++, kCommandRow, static_cast<std::uint8_t>(ch),
             hot ? colour::ButtonHot : colour::Button);
    }
  }
  // A note from printReport goes before the hint on the selected topic.
  std::string status = note_;
  if (status.empty())
    if (const Entry* e = current()) {
      status = std::string("Enter startet: "_cp) + e->program;
      if (!e->argument.empty()) status += " " + e->argument;
      // What went wrong last in this topic, to practise just that.
      const auto& row = summary_.rows[static_cast<std::size_t>(selected_)];
      if (auto m = summary_.mistakes.find(row.subject.topic);
          row.subject.program == "trainer" && m != summary_.mistakes.end()) {
        // front() relies on the summary listing a topic here only when it has a mistake to show.
        const lernstand::SolvedTask& t = m->second.front();
        status.append("   Zuletzt falsch: ").append(pc::toCp437(lernstand::mistakeText(t)));
      }
    }
  // The text is in code page 437, so cutting by bytes cuts by columns and splits no character.
  in.text(1, kStatusRow, status.substr(0, static_cast<std::size_t>(width - 2)), colour::Text);
}

void LernstandPage::drawChart(Placed& in, int width) const {
  const std::string name = pc::toCp437(record_.child().name);
  std::string head = "Lernstand von " + name;
  if (!days_.empty())
    head += std::string(": gelöste Aufgaben vom "_cp) + shortDate(days_.front().day) + " bis " +
            shortDate(days_.back().day);
  in.text(1, kHeadRow, head.substr(0, static_cast<std::size_t>(width - 2)), kHeadColour);

  // Bars are scaled to the best day on view. When no day has a solved task, most stays 0 and the
  // test below avoids dividing by it.
  int most = 0;
  for (const auto& d : days_) most = std::max(most, d.solved);
  for (std::size_t i = 0; i < days_.size(); ++i) {
    // The bar's height is rounded to the nearest of 8 half steps but is at least 1, so a day with
    // little done still shows: with a best day of 20, one task gives (8 + 10) / 20 = 0 and is
    // raised to 1.
    const int x = 1 + static_cast<int>(i) * kBarStep, v = days_[i].solved;
    // Half rows: kBarRows rows hold twice as many steps.
    const int steps = most == 0 || v == 0 ? 0 : std::max(1, (v * 2 * kBarRows + most / 2) / most);
    for (int r = 0; r < kBarRows; ++r) {
      // With 3 steps the bottom row has 0 below it and is full, the next has 2 below it and gets
      // the lower half, and the two above stay blank.
      const int below = 2 * (kBarRows - 1 - r);  // half steps under this row
      const std::uint8_t ch = steps >= below + 2 ? kFull : steps == below + 1 ? kLowerHalf : ' ';
      for (int c = 0; c < kBarWidth; ++c) in.put(x + c, kBarTop + r, ch, kBarColour);
    }
    if (v > 0) rightAligned(in, x + kBarWidth, kCountRow, std::to_string(v), colour::Text);
    // Days are read as YYYY-MM-DD, so position 8 holds the day of the month.
    in.text(x, kDateRow, days_[i].day.substr(8, 2) + ".",
            days_[i].day == today_ ? kHeadColour : colour::Text);
  }
  const lernstand::Counts today = lernstand::solvedSince(summary_.days, today_);
  const lernstand::Counts recent =
      lernstand::solvedSince(summary_.days, days_.empty() ? today_ : days_.front().day);
  const int end = width - 1;
  // Counts the marked rows of the whole table, including those scrolled out of view.
  const auto again = std::count_if(summary_.rows.begin(), summary_.rows.end(),
                                   [](const auto& r) { return r.practiseAgain; });
  in.text(kPanel, kBarTop, "Heute", colour::Text);
  rightAligned(in, end, kBarTop, std::to_string(today.tasks), colour::Text);
  in.text(kPanel, kBarTop + 1, std::to_string(kChartDays) + " Tage", colour::Text);
  rightAligned(in, end, kBarTop + 1, std::to_string(recent.tasks), colour::Text);
  in.text(kPanel, kBarTop + 2, "1. Versuch", colour::Text);
  rightAligned(in, end, kBarTop + 2, recent.tasks ? percent(recent.share()) : "-", colour::Text);
  in.text(kPanel, kBarTop + 3, std::string("Nochmal üben"_cp), colour::Text);
  rightAligned(in, end, kBarTop + 3, std::to_string(again), again ? kWarnColour : colour::Text);
  // The last entry may be of an earlier day; then nothing was practised today and 0 is shown.
  const auto minutes = lernstand::minutesPerDay(summary_.days);
  const int todays = !minutes.empty() && minutes.back().day == today_ ? minutes.back().minutes : 0;
  in.text(kPanel, kCountRow, "Minuten heute", colour::Text);
  rightAligned(in, end, kCountRow, std::to_string(todays), colour::Text);
  // This row has space for one message, and a recording that is off goes before the class.
  if (!recording_) {
    in.text(kPanel, kDateRow, "Aufzeichnung aus", kWarnColour);
  } else if (link_) {
    // The class on the school server, and the day of the last sync that went through.
    std::string klass = "Klasse ";
    klass.append(pc::toCp437(link_->className));
    if (!link_->lastSync.empty()) klass.append(" ").append(shortDate(link_->lastSync));
    // Cut to the panel: with a width of 80, end is 79 and 21 columns remain.
    in.text(kPanel, kDateRow, klass.substr(0, static_cast<std::size_t>(end - kPanel)),
            colour::Text);
  }
}

void LernstandPage::drawTable(Placed& in, int width) const {
  in.text(kCode, kTableHead, "Code", kHeadColour);
  in.text(kTitle, kTableHead, "Thema", kHeadColour);
  // The share and the mark are of the same tasks: the last ones of each topic.
  in.text(kTitle + 6, kTableHead,
          "(1. Versuch: letzte " + std::to_string(lernstand::kRecentTasks) + ")", kHeadColour);
  rightAligned(in, kTasksEnd, kTableHead, "Aufgaben", kHeadColour);
  rightAligned(in, kShareEnd, kTableHead, "1. Versuch", kHeadColour);
  in.text(kLast, kTableHead, "Zuletzt", kHeadColour);
  if (summary_.rows.empty()) {
    in.text(1, kTableTop,
            pc::toCp437(record_.child().name) + std::string(" hat noch nichts geübt. Wähle ein "
                                                            "Thema und drücke Enter."_cp),
            colour::Text);
    return;
  }
  const int n = static_cast<int>(summary_.rows.size());
  for (int r = 0; r < kTableRows && first_ + r < n; ++r) {
    const int i = first_ + r;
    const auto& row = summary_.rows[static_cast<std::size_t>(i)];
    const int y = kTableTop + r;
    const std::uint8_t a = i == selected_ ? kSelected : colour::Text;
    // Stops short of the last column, which belongs to the scroll bar.
    in.fill({0, y, width - 1, y + 1}, ' ', a);
    in.text(kCode, y, lernstand::subjectCode(row.subject), a);
    in.text(kTitle, y, fittedTitle(subjectTitle(groups_, row.subject), kTitleWidth), a);
    rightAligned(in, kTasksEnd, y, std::to_string(row.counts.tasks), a);
    // A subject that is not judged has no share to show, so it gets "-".
    rightAligned(in, kShareEnd, y, row.subject.judged() ? percent(row.recentShare) : "-", a);
    // The two digits of the year, at position 2, follow the short date. A day shorter than 10
    // characters is shown as it is, which keeps substr within the string.
    const std::string last =
        row.lastDay.size() < 10 ? row.lastDay : shortDate(row.lastDay) + row.lastDay.substr(2, 2);
    in.text(kLast, y, last, a);
    if (row.practiseAgain) {
      // On the selected row the mark takes the row's colour, so that the highlight is not broken.
      in.put(kMark, y, kLeftArrow, i == selected_ ? a : kWarnColour);
      in.text(kMark + 2, y, std::string("üben"_cp), i == selected_ ? a : kWarnColour);
    }
  }
  if (n > kTableRows) {
    const int col = width - 1, top = kTableTop, bottom = kTableTop + kTableRows - 1;
    for (int r = top + 1; r < bottom; ++r) in.put(col, r, kTrack, colour::Input);
    in.put(col, top, kUp, colour::Input);
    in.put(col, bottom, kDown, colour::Input);
    // The thumb follows the selected row, not the first one on view. With 20 rows, row 0 puts it
    // at 11 + 0 = 11 and row 19 at 11 + 19 * 5 / 19 = 16, the two ends of the track between the
    // arrows.
    in.put(col, top + 1 + selected_ * (bottom - top - 2) / std::max(1, n - 1), kThumb,
           colour::Input);
  }
}

void LernstandPage::printReport() {
  try {
    // The tab holds the last days only; the report covers them all.
    const lernstand::Report r = lernstand::makeReport(reportTitles(groups_), record_.child().name,
                                                      record_.summary(""), today_, "");
    // Also kept for the status row, where it remains after the message is closed.
    note_ = lernstand::printReport(r);
    tell(note_, tui::MessageKind::Information);
  } catch (const StoreError& e) {
    tell(problemText(e), tui::MessageKind::Error);
  }
}

// Reads the record anew even after an error, because the dialog may have changed something before
// it threw.
void LernstandPage::runDialog(void (*dialog)(Record&)) {
  try {
    dialog(record_);
  } catch (const StoreError& e) {
    tell(problemText(e), tui::MessageKind::Error);
  }
  refresh();
}

void LernstandPage::children() { runDialog(manageChildren); }

void LernstandPage::joinClass() { runDialog(joinClassDialog); }

void LernstandPage::switchRecording() {
  if (record_.switchedOffHere()) {
    tell(std::string("Die Aufzeichnung ist für diesen Lauf mit PC_LERNSTAND=off ausgeschaltet."_cp),
         tui::MessageKind::Information);
    return;
  }
  // Only switching off is asked about; switching on goes ahead at once.
  if (recording_ &&
      !confirm(std::string("Die Aufzeichnung ausschalten? Dann wird nicht mehr festgehalten, "
                           "was geübt wird."_cp)))
    return;
  try {
    record_.setRecording(!recording_);
  } catch (const StoreError& e) {
    tell(problemText(e), tui::MessageKind::Error);
  }
  // Also after an error, so that the command's title shows what the record holds and not what was
  // asked for.
  refresh();
}

void LernstandPage::deleteEverything() {
  // Two hurdles before anything is deleted: the typed word is asked for only after a yes, and
  // either refusal returns with the record untouched.
  if (!confirm(std::string("Alles löschen? Alle Kinder und alles, was sie geübt haben, werden "
                           "gelöscht, dazu die gedruckten Berichte und die beiseitegelegten "
                           "alten Lernstände."_cp)) ||
      !typedConfirmation(std::string("Zum Löschen bitte das Wort \"löschen\" eintippen:"_cp),
                         std::string("löschen"_cp)))
    return;
  try {
    record_.removeAll();
    tell(std::string("Der Lernstand ist gelöscht."_cp), tui::MessageKind::Information);
  } catch (const StoreError& e) {
    tell(problemText(e), tui::MessageKind::Error);
  }
  refresh();
}

// On offer only while the record is unusable and canStartAfresh agrees. Success is judged by
// usable() afterwards, not by the file name returned.
void LernstandPage::startAfresh() {
  if (!confirm(std::string(
          "Einen neuen Lernstand beginnen? Die alte Datei bleibt daneben erhalten."_cp)))
    return;
  const std::string aside = record_.startAfresh();
  if (record_.usable())
    tell(std::string("Ein neuer Lernstand ist begonnen. Die alte Datei heißt jetzt "_cp) +
             pc::toCp437(aside) + ".",
         tui::MessageKind::Information);
  else
    tell(record_.problem(), tui::MessageKind::Error);
  refresh();
}

}  // namespace chooser
