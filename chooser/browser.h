#pragma once
// The chooser's one view: a row of group tabs over a scrolling list of the group's entries.
#include <vector>

#include "chooser/catalogue.h"
#include "platform/tui/tui.h"

namespace chooser {

class Browser : public pc::tui::View {
 public:
  enum class Action { None, Start, Quit };
  static constexpr int kListTop = 2, kListRows = 17;

  Browser(pc::tui::Rect bounds, std::vector<Group> groups);

  // A key; Start asks for current() to be run.
  Action key(pc::Key k);
  // A click relative to the view: a tab chooses its group, an entry starts, the scroll
  // arrows turn a page.
  Action clickAt(int col, int row);
  void draw(pc::tui::Canvas& c, bool focused) const override;

  const Entry& current() const;
  int group() const { return group_; }
  int selected() const { return selected_[static_cast<std::size_t>(group_)]; }
  int firstShown() const { return first_[static_cast<std::size_t>(group_)]; }
  // The columns of group g's tab (left included, right not).
  std::pair<int, int> tabSpan(int g) const;
  const std::vector<Group>& groups() const { return groups_; }

 private:
  int entryCount() const;
  void select(int index);
  void switchGroup(int step);
  bool scrolls() const { return entryCount() > kListRows; }

  std::vector<Group> groups_;
  int group_ = 0;
  std::vector<int> selected_, first_;  // per group
};

}  // namespace chooser
