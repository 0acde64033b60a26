#pragma once
// The chooser's one view: a row of group tabs over a scrolling list of the group's entries,
// or over a page of its own (the Lernstand).
#include <optional>
#include <vector>

#include "chooser/catalogue.h"
#include "platform/tui/tui.h"

namespace chooser {

enum class Action { None, Start, Quit };

// Drawing at an offset on a canvas: what a view does relative to its own corner.
struct Placed {
  pc::tui::Canvas& c;
  int dx, dy;
  void put(int x, int y, std::uint8_t ch, std::uint8_t a) { c.put(x + dx, y + dy, ch, a); }
  void text(int x, int y, std::string_view t, std::uint8_t a) { c.text(x + dx, y + dy, t, a); }
  void fill(pc::tui::Rect r, std::uint8_t ch, std::uint8_t a) {
    c.fill({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}, ch, a);
  }
};

// A list's cursor keys: the row Up, Down, PgUp and PgDn (by page rows), Home and End move the
// selection to among count rows, not yet kept within them; nullopt for another key.
std::optional<int> rowAfterKey(pc::Key k, int selected, int count, int page);
// The first row in sight of a list of count rows, rows of them in sight, once the selected
// row is brought into sight.
int firstInSight(int selected, int first, int count, int rows);

// A tab's own content below the tab row, in place of a list.
class Page {
 public:
  virtual ~Page() = default;
  // Its tab was chosen.
  virtual void opened() {}
  // Rows from Browser::kListTop to the status row, width columns.
  virtual void draw(Placed& in, int width) const = 0;
  virtual Action key(pc::Key k) = 0;
  // A click relative to the browser's view.
  virtual Action clickAt(int col, int row) = 0;
  // What Start runs; nullptr when nothing is chosen.
  virtual const Entry* current() const = 0;
};

class Browser : public pc::tui::View {
 public:
  using Action = chooser::Action;
  static constexpr int kListTop = 2, kListRows = 17;

  Browser(pc::tui::Rect bounds, std::vector<Group> groups);
  // A tab after the groups with a page of its own; the page outlives the browser.
  void addPage(std::string tab, Page& page);
  // A page's tab put in front of the tab of before (a page added before).
  void addPageBefore(const Page& before, std::string tab, Page& page);
  // Shows the page's tab (one added before).
  void showPage(const Page& page);

  // A key; Start asks for current() to be run.
  Action key(pc::Key k);
  // A click relative to the view: a tab chooses its group, an entry starts, the scroll
  // arrows turn a page.
  Action clickAt(int col, int row);
  void draw(pc::tui::Canvas& c, bool focused) const override;

  const Entry& current() const;
  // The tab shown: a group, or a page after them.
  int group() const { return group_; }
  int selected() const { return onPage() ? 0 : selected_[static_cast<std::size_t>(group_)]; }
  int firstShown() const { return onPage() ? 0 : first_[static_cast<std::size_t>(group_)]; }
  // The columns where a click chooses tab g (left included, right not).
  std::pair<int, int> tabSpan(int g) const;
  const std::vector<Group>& groups() const { return groups_; }
  Page* page() const { return onPage() ? pages_[pageIndex()].page : nullptr; }

 private:
  struct PageTab {
    std::string tab;
    Page* page;
  };
  int tabCount() const { return static_cast<int>(groups_.size() + pages_.size()); }
  const std::string& tabName(int g) const;
  bool onPage() const { return group_ >= static_cast<int>(groups_.size()); }
  std::size_t pageIndex() const { return static_cast<std::size_t>(group_) - groups_.size(); }
  int textColumn(int g) const;
  int entryCount() const;
  void select(int index);
  void showTab(int g);
  void switchGroup(int step);
  // Scrolls the tab row so that the chosen tab shows whole.
  void keepTabInSight();
  bool scrolls() const { return entryCount() > kListRows; }

  std::vector<Group> groups_;
  std::vector<PageTab> pages_;
  int group_ = 0;
  int tabScroll_ = 0;                  // columns of the tab row scrolled out to the left
  std::vector<int> selected_, first_;  // per group
};

}  // namespace chooser
