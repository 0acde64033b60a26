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
constexpr std::uint8_t kTabActive = 0x1F, kEntrySelected = 0x2F;
constexpr int kPage = Browser::kListRows - 1;
}  // namespace

Browser::Browser(Rect bounds, std::vector<Group> groups)
    : View(bounds),
      groups_(std::move(groups)),
      selected_(groups_.size(), 0),
      first_(groups_.size(), 0) {}

const Entry& Browser::current() const {
  return groups_[static_cast<std::size_t>(group_)].entries[static_cast<std::size_t>(selected())];
}

int Browser::entryCount() const {
  return static_cast<int>(groups_[static_cast<std::size_t>(group_)].entries.size());
}

std::pair<int, int> Browser::tabSpan(int g) const {
  int left = 0;
  for (int i = 0; i < g; ++i)
    left += static_cast<int>(groups_[static_cast<std::size_t>(i)].tab.size()) + 2;
  return {left, left + static_cast<int>(groups_[static_cast<std::size_t>(g)].tab.size()) + 2};
}

void Browser::select(int index) {
  const int n = entryCount();
  if (n == 0) return;
  index = std::clamp(index, 0, n - 1);
  auto g = static_cast<std::size_t>(group_);
  selected_[g] = index;
  // Keep the selection in sight.
  if (index < first_[g]) first_[g] = index;
  if (index >= first_[g] + kListRows) first_[g] = index - kListRows + 1;
}

void Browser::switchGroup(int step) {
  const int n = static_cast<int>(groups_.size());
  group_ = ((group_ + step) % n + n) % n;
}

Browser::Action Browser::key(Key k) {
  using namespace pc;
  if (k == charKey(key::Esc)) return Action::Quit;
  if (k == charKey(key::Enter)) return entryCount() > 0 ? Action::Start : Action::None;
  if (k == charKey(key::Tab) || k == extendedKey(scan::Right))
    switchGroup(1);
  else if (k == extendedKey(scan::ShiftTab) || k == extendedKey(scan::Left))
    switchGroup(-1);
  else if (k == extendedKey(scan::Up))
    select(selected() - 1);
  else if (k == extendedKey(scan::Down))
    select(selected() + 1);
  else if (k == extendedKey(scan::PgUp))
    select(selected() - kPage);
  else if (k == extendedKey(scan::PgDn))
    select(selected() + kPage);
  else if (k == extendedKey(scan::Home))
    select(0);
  else if (k == extendedKey(scan::End))
    select(entryCount() - 1);
  return Action::None;
}

Browser::Action Browser::clickAt(int col, int row) {
  if (row == 0) {
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
      auto [left, right] = tabSpan(g);
      if (col >= left && col < right) group_ = g;
    }
    return Action::None;
  }
  if (row < kListTop || row >= kListTop + kListRows) return Action::None;
  if (scrolls() && col == bounds().width() - 1) {
    if (row == kListTop)
      select(selected() - kPage);
    else if (row == kListTop + kListRows - 1)
      select(selected() + kPage);
    return Action::None;
  }
  const int index = firstShown() + row - kListTop;
  if (index >= entryCount()) return Action::None;
  select(index);
  return Action::Start;
}

void Browser::draw(Canvas& c, bool) const {
  const Rect& b = bounds();
  const int width = b.width();
  // Everything below is placed relative to the view.
  struct {
    Canvas& c;
    int dx, dy;
    void put(int x, int y, std::uint8_t ch, std::uint8_t a) { c.put(x + dx, y + dy, ch, a); }
    void text(int x, int y, std::string_view t, std::uint8_t a) { c.text(x + dx, y + dy, t, a); }
    void fill(Rect r, std::uint8_t ch, std::uint8_t a) {
      c.fill({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}, ch, a);
    }
  } in{c, b.left, b.top};
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
    auto [left, right] = tabSpan(g);
    const std::string& tab = groups_[static_cast<std::size_t>(g)].tab;
    const std::uint8_t attr = g == group_ ? kTabActive : colour::Text;
    in.fill({left, 0, right, 1}, ' ', attr);
    in.text(left + 1, 0, tab, attr);
  }
  in.fill({0, 1, width, 2}, kLine, colour::Text);

  const auto& entries = groups_[static_cast<std::size_t>(group_)].entries;
  const int textWidth = width - 2;
  for (int r = 0; r < kListRows; ++r) {
    const int index = firstShown() + r;
    if (index >= static_cast<int>(entries.size())) break;
    const Entry& e = entries[static_cast<std::size_t>(index)];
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
