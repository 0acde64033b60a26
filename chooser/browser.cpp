/*
 * Draws the chooser's tab row and the content under it, and turns keys and clicks into a new
 * selection or an Action for the caller. Groups and pages share one run of tab numbers, the groups
 * first, so group_ alone says whether a list or a page is showing. Tab changes by key, click or
 * showPage go through showTab, which also scrolls the row and tells a page that it was opened.
 * List moves go through select, which keeps selection and scroll position valid. After Start, the
 * caller reads current() to learn what to run.
 */
#include "chooser/browser.h"

#include <algorithm>

#include "platform/cp437/cp437.h"

using pc::operator""_cp;

namespace chooser {

using pc::Key;
using pc::tui::Canvas;
using pc::tui::Rect;
namespace colour = pc::tui::colour;

namespace {
constexpr std::uint8_t kLine = 0xC4, kUp = 0x1E, kDown = 0x1F, kTrack = 0xB1, kThumb = 0xFE;
// kTabActive and kEntrySelected are colour attributes, the others are character codes; kTabActive
// equals kDown in number only.
constexpr std::uint8_t kTabActive = 0x1F, kEntrySelected = 0x2F, kMoreLeft = 0x11,
                       kMoreRight = 0x10;
// One row less than the list shows, so a page turn keeps one row of the old view in sight.
constexpr int kPage = Browser::kListRows - 1;
}  // namespace

// groups_ is declared before selected_ and first_, so it is already filled when they take their
// size from it; keep that order in the class.
Browser::Browser(Rect bounds, std::vector<Group> groups)
    : View(bounds),
      groups_(std::move(groups)),
      selected_(groups_.size(), 0),
      first_(groups_.size(), 0) {}

void Browser::addPage(std::string tab, Page& page) { pages_.push_back({std::move(tab), &page}); }

void Browser::addPageBefore(const Page& before, std::string tab, Page& page) {
  auto at = std::find_if(pages_.begin(), pages_.end(),
                         [&](const PageTab& p) { return p.page == &before; });
  // Taken before the insert, which shifts the pages from at onwards by one and makes at invalid.
  const bool shown = onPage() && at != pages_.end() &&
                     pageIndex() >= static_cast<std::size_t>(at - pages_.begin());
  pages_.insert(at, {std::move(tab), &page});
  if (shown) ++group_;  // the same tab stays chosen
  // The new name may have pushed the chosen tab to the right. opened() is not called, as the page
  // shown is still the same.
  keepTabInSight();
}

void Browser::showPage(const Page& page) {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].page == &page) showTab(static_cast<int>(groups_.size() + i));
}

// Needs something to be chosen: an empty group has no entry to refer to, and a page may return
// nullptr. Ask only after Start, or once the list is known not to be empty.
const Entry& Browser::current() const {
  if (onPage()) return *page()->current();
  return groups_[static_cast<std::size_t>(group_)].entries[static_cast<std::size_t>(selected())];
}

const std::string& Browser::tabName(int g) const {
  const auto n = groups_.size();
  const auto i = static_cast<std::size_t>(g);
  return i < n ? groups_[i].tab : pages_[i - n].tab;
}

int Browser::entryCount() const {
  // On a page group_ lies past the end of groups_; the 0 also makes select do nothing and
  // scrolls() false there.
  if (onPage()) return 0;
  return static_cast<int>(groups_[static_cast<std::size_t>(group_)].entries.size());
}

// The tab names stand one blank apart; the chosen one is marked with a blank either side.
// When they are wider than the view, the row scrolls to the chosen one.
int Browser::textColumn(int g) const {
  int col = 1 - tabScroll_;
  for (int i = 0; i < g; ++i) col += static_cast<int>(tabName(i).size()) + 1;
  return col;
}

// Takes in the blank before the name but not the one after, so neighbouring spans meet without
// overlapping: unscrolled, a first tab "1. Klasse" has columns 0 to 9 and the next starts at 10.
std::pair<int, int> Browser::tabSpan(int g) const {
  const int col = textColumn(g);
  return {col - 1, col + static_cast<int>(tabName(g).size())};
}

std::optional<int> rowAfterKey(pc::Key k, int selected, int count, int page) {
  using namespace pc;
  if (k == extendedKey(scan::Up)) return selected - 1;
  if (k == extendedKey(scan::Down)) return selected + 1;
  if (k == extendedKey(scan::PgUp)) return selected - page;
  if (k == extendedKey(scan::PgDn)) return selected + page;
  if (k == extendedKey(scan::Home)) return 0;
  if (k == extendedKey(scan::End)) return count - 1;
  return std::nullopt;
}

// With 17 rows, selecting row 20 of 34 from first 0 gives 20 - 17 + 1 = 4. The final clamp stops
// the list from scrolling past its end and holds a list shorter than the view at 0.
int firstInSight(int selected, int first, int count, int rows) {
  if (selected < first) first = selected;
  if (selected >= first + rows) first = selected - rows + 1;
  return std::clamp(first, 0, std::max(0, count - rows));
}

void Browser::select(int index) {
  const int n = entryCount();
  // With no entries the clamp below would get an upper bound of -1, under its lower bound.
  if (n == 0) return;
  index = std::clamp(index, 0, n - 1);
  auto g = static_cast<std::size_t>(group_);
  selected_[g] = index;
  first_[g] = firstInSight(index, first_[g], n, kListRows);
}

void Browser::keepTabInSight() {
  const int width = bounds().width();
  const int left = textColumn(group_) - 1 + tabScroll_;  // unscrolled, with the marking blank
  const int right = left + static_cast<int>(tabName(group_).size()) + 2;
  // The first and the last column are kept for the arrows that say more is there.
  if (right - tabScroll_ > width - 1) tabScroll_ = right - (width - 1);
  // Runs last, so a tab too wide for the view shows its beginning. A tab starting at 10 gets
  // scroll 9 and lands in column 1, beside the arrow; one starting at 0 or 1 needs no scroll at
  // all.
  if (left - tabScroll_ < (tabScroll_ > 0 ? 1 : 0)) tabScroll_ = left <= 1 ? 0 : left - 1;
}

void Browser::showTab(int g) {
  group_ = g;
  keepTabInSight();
  // Also reached when the tab already shown is chosen again, so a page must cope with repeated
  // calls.
  if (onPage()) page()->opened();
}

void Browser::switchGroup(int step) {
  const int n = tabCount();
  // Adding n before the second remainder wraps a step left from tab 0: with 6 tabs, -1 becomes 5.
  showTab(((group_ + step) % n + n) % n);
}

// Esc and the tab keys are tested before the page gets its turn, so a page never receives Left,
// Right or Tab. Enter and the other keys are the page's own while it shows.
Browser::Action Browser::key(Key k) {
  using namespace pc;
  if (k == charKey(key::Esc)) return Action::Quit;
  if (k == charKey(key::Tab) || k == extendedKey(scan::Right))
    switchGroup(1);
  else if (k == extendedKey(scan::ShiftTab) || k == extendedKey(scan::Left))
    switchGroup(-1);
  else if (onPage())
    return page()->key(k);
  else if (k == charKey(key::Enter))
    return entryCount() > 0 ? Action::Start : Action::None;
  else if (const auto row = rowAfterKey(k, selected(), entryCount(), kPage))
    select(*row);
  return Action::None;
}

Browser::Action Browser::clickAt(int col, int row) {
  if (row == 0) {
    for (int g = 0; g < tabCount(); ++g) {
      auto [left, right] = tabSpan(g);
      if (col >= left && col < right) showTab(g);
    }
    return Action::None;
  }
  if (onPage()) return page()->clickAt(col, row);
  if (row < kListTop || row >= kListTop + kListRows) return Action::None;
  // The last column belongs to the scroll bar only when there is one. Its two ends move the
  // selection by a page; the track between them ignores clicks.
  if (scrolls() && col == bounds().width() - 1) {
    if (row == kListTop)
      select(selected() - kPage);
    else if (row == kListTop + kListRows - 1)
      select(selected() + kPage);
    return Action::None;
  }
  const int index = firstShown() + row - kListTop;
  if (index >= entryCount()) return Action::None;
  // Selecting first makes current() name the clicked entry when the caller acts on Start.
  select(index);
  return Action::Start;
}

void Browser::draw(Canvas& c, bool) const {
  const Rect& b = bounds();
  const int width = b.width();
  // Everything below is placed relative to the view.
  Placed in{c, b.left, b.top};
  in.fill({0, 0, width, 1}, ' ', colour::Text);
  // The tab row, cut to the view.
  auto tabText = [&](int col, const std::string& text, std::uint8_t a) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int x = col + static_cast<int>(i);
      if (x >= 0 && x < width) in.put(x, 0, static_cast<std::uint8_t>(text[i]), a);
    }
  };
  // All names are drawn plain first, then the chosen one again over its marking blanks. The arrows
  // come last because they overwrite whatever tab text reaches the edge columns.
  for (int g = 0; g < tabCount(); ++g) tabText(textColumn(g), tabName(g), colour::Text);
  {
    const int col = textColumn(group_);
    const int right = std::min(width, col + static_cast<int>(tabName(group_).size()) + 1);
    in.fill({std::max(0, col - 1), 0, right, 1}, ' ', kTabActive);
    tabText(col, tabName(group_), kTabActive);
  }
  const int last = tabCount() - 1;
  if (tabScroll_ > 0) in.put(0, 0, kMoreLeft, colour::Input);
  if (textColumn(last) + static_cast<int>(tabName(last).size()) > width)
    in.put(width - 1, 0, kMoreRight, colour::Input);
  in.fill({0, 1, width, 2}, kLine, colour::Text);
  if (onPage()) {
    page()->draw(in, width);
    return;
  }

  const auto& entries = groups_[static_cast<std::size_t>(group_)].entries;
  const int textWidth = width - 2;
  for (int r = 0; r < kListRows; ++r) {
    const int index = firstShown() + r;
    if (index >= static_cast<int>(entries.size())) break;
    const Entry& e = entries[static_cast<std::size_t>(index)];
    // Both prefixes are five columns wide for a three-digit topic code, so the labels line up.
    std::string line = e.argument.empty() ? std::string(" \x10   ") : e.argument + "  ";
    line += e.label;
    if (static_cast<int>(line.size()) > textWidth - 2)
      line.resize(static_cast<std::size_t>(textWidth - 2));
    const std::uint8_t attr = index == selected() ? kEntrySelected : colour::Text;
    in.fill({0, kListTop + r, textWidth, kListTop + r + 1}, ' ', attr);
    in.text(1, kListTop + r, line, attr);
  }
  if (scrolls()) {
    const int col = width - 1, top = kListTop, bottom = kListTop + kListRows - 1;
    for (int r = top + 1; r < bottom; ++r) in.put(col, r, kTrack, colour::Input);
    in.put(col, top, kUp, colour::Input);
    in.put(col, bottom, kDown, colour::Input);
    const int track = bottom - top - 1, n = static_cast<int>(entries.size());
    // The thumb follows the selection, not the first row shown. The track has 15 rows, so of 34
    // entries row 0 gives offset 0 and row 33 gives 33 * 14 / 33 = 14, the last track row.
    in.put(col, top + 1 + selected() * (track - 1) / std::max(1, n - 1), kThumb, colour::Input);
  }
  if (!entries.empty()) {
    const Entry& e = current();
    std::string status = std::string("Enter startet: "_cp) + e.program;
    if (!e.argument.empty()) status += " " + e.argument;
    in.text(1, kListTop + kListRows, status, colour::Text);
  }
}

}  // namespace chooser
