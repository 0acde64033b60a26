/*
 * Builds the dialogs around the children of the Lernstand with pc::tui and runs each until a
 * command closes it. The texts shown are code page 437, while names in the record are UTF-8, so
 * they are converted on the way in and out. manageChildren is a loop: it reads the children, shows
 * childrenDialog for one round, carries out the command on the Record and starts again with a
 * fresh list. Names are picked in a NameList, whose index is used directly as the index into the
 * children it was built from. Nothing here catches what the record throws; it reaches the caller.
 */
#include "chooser/dialogs.h"

#include <algorithm>

#include "platform/cp437/cp437.h"

using pc::operator""_cp;

namespace chooser {

namespace tui = pc::tui;
using tui::Rect;

namespace {

// childrenDialog returns these through the same int as tui::cmCancel, so a new command must not
// take a number that tui uses itself.
constexpr int cmChoose = 100, cmAdd = 101, cmRename = 102, cmRemove = 103;
// The selected row has kListSelected while the list has the focus and kListFocused while the focus
// is elsewhere, so the choice stays visible when a button is reached.
constexpr std::uint8_t kListSelected = 0x2F, kListFocused = 0x1F;

// A list of names to choose from with the arrow keys or a click; with none selected at first
// (nullopt) the first key or click selects one.
class NameList : public tui::View {
 public:
  NameList(Rect bounds, std::vector<std::string> names, std::optional<std::size_t> selected)
      : View(bounds),
        names_(std::move(names)),
        selected_(selected ? static_cast<int>(*selected) : -1) {
    keepInSight();
  }
  // Meaningful only after chosen() is true: with nobody selected, the -1 would become a huge
  // index.
  std::size_t selected() const { return static_cast<std::size_t>(selected_); }
  bool chosen() const { return selected_ >= 0; }
  bool focusable() const override { return true; }

  void draw(tui::Canvas& c, bool focused) const override {
    const Rect& b = bounds();
    c.fill(b, ' ', tui::colour::Input);
    for (int r = 0; r < b.height(); ++r) {
      const int i = first_ + r;
      if (i >= static_cast<int>(names_.size())) break;
      const std::uint8_t a =
          i == selected_ ? (focused ? kListSelected : kListFocused) : tui::colour::Input;
      c.fill({b.left, b.top + r, b.right, b.top + r + 1}, ' ', a);
      c.text(b.left + 1, b.top + r, names_[static_cast<std::size_t>(i)], a);
    }
  }

  // Returns false for plain characters and for extended keys without a case here, which marks them
  // as not handled by the list.
  bool handleKey(pc::Key k) override {
    if (!k.extended()) return false;
    const int n = static_cast<int>(names_.size());
    switch (k.scan) {
      case pc::scan::Up:
        // With nobody selected (-1) either arrow lands on the first name: max(0, -2) here and
        // min(n - 1, 0) for Down both give 0.
        selected_ = std::max(0, selected_ - 1);
        break;
      case pc::scan::Down:
        selected_ = std::min(n - 1, selected_ + 1);
        break;
      case pc::scan::Home:
        selected_ = 0;
        break;
      case pc::scan::End:
        selected_ = n - 1;
        break;
      default:
        return false;
    }
    keepInSight();
    return true;
  }

  // row counts from the first visible name, so first_ is added. A click below the last name
  // changes nothing, and a clicked name is already in sight, so no scrolling follows.
  void click(int, int row) override {
    const int i = first_ + row;
    if (i < static_cast<int>(names_.size())) selected_ = i;
  }

 private:
  // Scrolls just far enough to show the selected name. With 12 rows and name 14 selected, first_
  // becomes 14 - 12 + 1 = 3, and names 3 to 14 are shown.
  void keepInSight() {
    if (selected_ < 0) return;
    const int rows = bounds().height();
    if (selected_ < first_) first_ = selected_;
    if (selected_ >= first_ + rows) first_ = selected_ - rows + 1;
  }
  std::vector<std::string> names_;
  int selected_ = 0, first_ = 0;
};

// Keeps the order of children, because callers use the list's index on the children themselves.
std::vector<std::string> shownNames(const std::vector<lernstand::Child>& children) {
  std::vector<std::string> names;
  for (const auto& c : children) names.push_back(pc::toCp437(c.name));
  return names;
}

// Falls back to the first child when the id is not among them.
std::size_t indexOf(const std::vector<lernstand::Child>& children, lernstand::Id id) {
  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i].id == id) return i;
  return 0;
}

// The name typed in a small dialog, or nullopt (Esc, Abbruch, nothing typed).
std::optional<std::string> askName(const std::string& title, const std::string& initial) {
  constexpr int kWidth = 44, kHeight = 9;
  tui::Dialog d(tui::Window::centred(kWidth, kHeight), title);
  d.insert<tui::StaticText>(Rect{3, 2, kWidth - 3, 3}, std::string("Name des Kindes:"));
  auto& input = d.insert<tui::InputLine>(Rect{3, 3, kWidth - 3, 4}, initial, kNameLength);
  d.insert<tui::Button>(Rect{9, 5, 19, 7}, std::string("O~K~"), tui::cmOK, true);
  d.insert<tui::Button>(Rect{23, 5, 35, 7}, std::string("Abbruch"), tui::cmCancel);
  if (d.execute() != tui::cmOK) return std::nullopt;
  // A name of blanks comes back as nullopt, so the caller cannot tell it from Abbruch.
  return cleanName(input.value());
}

// A new name for a child (code page 437 in, UTF-8 out), checked against the others.
std::optional<std::string> newName(Record& record, const std::string& title,
                                   const std::string& initial, lernstand::Id self) {
  // Asks until the name is free or the dialog is given up. A refused name becomes the next initial
  // text, so it can be corrected instead of typed again.
  for (std::string start = initial;;) {
    std::optional<std::string> name = askName(title, start);
    if (!name) return std::nullopt;
    const std::string utf8 = pc::toUtf8(*name);
    const auto children = record.children();
    // The child being renamed is left out of the comparison; otherwise changing just the case of
    // its own name would be refused as taken.
    const bool taken = std::any_of(children.begin(), children.end(), [&](const auto& c) {
      return c.id != self && lernstand::sameName(c.name, utf8);
    });
    if (!taken) return utf8;
    tell(std::string("Es gibt schon ein Kind namens "_cp) + *name + ".", tui::MessageKind::Warning);
    start = *name;
  }
}

// One round of the children's dialog; the command it closed with and the child then chosen.
int childrenDialog(const std::vector<lernstand::Child>& children, std::size_t& selected,
                   const std::string& practising) {
  // The list has 5 to 12 rows and scrolls beyond that. The height also has to hold five buttons of
  // two rows: with 5 children it is max(5, 10) + 4 = 14, with 12 it is 16.
  const int rows = std::clamp(static_cast<int>(children.size()), 5, 12);
  constexpr int kButtons = 5;
  const int width = 56, height = std::max(rows, 2 * kButtons) + 4;
  tui::Dialog d(tui::Window::centred(width, height), std::string("Kinder"));
  d.insert<tui::StaticText>(Rect{3, 1, 33, 2}, std::string("Es übt: "_cp) + practising);
  // selected goes in as a value, never as nullopt, so the list has a selection from the start and
  // list.selected() is valid even after Esc.
  auto& list = d.insert<NameList>(Rect{3, 2, 31, 2 + rows}, shownNames(children), selected);
  struct Choice {
    std::string_view title;
    int command;
  };
  const Choice choices[] = {{"~W~ählen"_cp, cmChoose},
                            {"~N~eu", cmAdd},
                            {"~U~mbenennen", cmRename},
                            {"~E~ntfernen", cmRemove},
                            {"~S~chließen"_cp, tui::cmCancel}};
  int y = 2;
  for (const Choice& c : choices) {
    d.insert<tui::Button>(Rect{35, y, 52, y + 2}, std::string(c.title), c.command,
                          c.command == cmChoose);
    y += 2;
  }
  const int command = d.execute();
  // Handed back whatever the command was, so the next round opens on the same child.
  selected = list.selected();
  return command;
}

}  // namespace

// Blanks go before the cut, so leading ones do not use up the kNameLength characters. In code page
// 437 a character is one byte, so substr cannot split one.
std::optional<std::string> cleanName(std::string_view typed) {
  while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  if (typed.empty()) return std::nullopt;
  return std::string(typed.substr(0, kNameLength));
}

// Compares with cmYes, so every other way of closing the box counts as "Nein".
bool confirm(std::string_view cp437) {
  return tell(cp437, tui::MessageKind::Confirmation, tui::buttons::Yes | tui::buttons::No,
              tui::cmNo) == tui::cmYes;
}

// The box grows with the wrapped prompt: two lines give a height of 10, the input on row 4 and the
// buttons from row 6. Abbruch or Esc returns false without a message; the message is for a wrong
// word.
bool typedConfirmation(std::string_view cp437Prompt, std::string_view cp437Word) {
  constexpr int kWidth = 60;
  const auto lines = tui::wrapText(cp437Prompt, kWidth - 6);
  const int n = static_cast<int>(lines.size()), height = n + 8;
  tui::Dialog d(tui::Window::centred(kWidth, height), std::string("Bestätigen"_cp));
  for (int i = 0; i < n; ++i)
    d.insert<tui::StaticText>(Rect{3, 1 + i, kWidth - 3, 2 + i},
                              lines[static_cast<std::size_t>(i)]);
  auto& input = d.insert<tui::InputLine>(Rect{3, n + 2, kWidth - 3, n + 3}, std::string(), 40);
  d.insert<tui::Button>(Rect{14, n + 4, 26, n + 6}, std::string("O~K~"), tui::cmOK, true);
  d.insert<tui::Button>(Rect{32, n + 4, 44, n + 6}, std::string("Abbruch"), tui::cmCancel);
  if (d.execute() != tui::cmOK) return false;
  std::string_view typed = input.value();
  while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  // Both sides are turned into UTF-8 because sameName also compares the record's names, which are
  // UTF-8.
  if (lernstand::sameName(pc::toUtf8(typed), pc::toUtf8(cp437Word))) return true;
  tell(std::string("Die Eingabe stimmt nicht, darum wurde nichts gelöscht."_cp),
       tui::MessageKind::Information);
  return false;
}

int tell(std::string_view cp437, tui::MessageKind kind, unsigned buttonSet, int defaultCommand) {
  // The standard box while the text fits it; else as wide as the screen allows, so that a
  // file name stays whole.
  constexpr int kStandard = 40, kWidest = 78, kMargins = 5, kStandardLines = 4;
  // A word longer than a line cannot be wrapped whole, so the longest one is measured. The last
  // word has no blank after it: find gives npos, and min turns that into the end of the text.
  std::size_t longestWord = 0;
  for (std::size_t at = 0; at < cp437.size();) {
    const std::size_t end = std::min(cp437.find(' ', at), cp437.size());
    longestWord = std::max(longestWord, end - at);
    at = end + 1;
  }
  // The standard box leaves 40 - 5 = 35 columns for text. A file name of 36 characters, or a text
  // of five lines, switches to the wide box.
  const bool fits = static_cast<int>(longestWord) <= kStandard - kMargins &&
                    tui::wrapText(cp437, kStandard - kMargins).size() <= kStandardLines;
  return tui::makeMessageBox(cp437, kind, buttonSet, fits ? kStandard : kWidest, defaultCommand)
      ->execute();
}

std::optional<std::size_t> askWhoPractises(const std::vector<lernstand::Child>& children,
                                           std::optional<std::size_t> preselected) {
  const int rows = std::clamp(static_cast<int>(children.size()), 2, 12);
  const int width = 40, height = rows + 6;
  tui::Dialog d(tui::Window::centred(width, height), std::string("Wer übt heute?"_cp));
  // Keeps the index inside the list. children must not be empty when somebody is preselected,
  // since size() - 1 would wrap around.
  if (preselected) preselected = std::min(*preselected, children.size() - 1);
  auto& list =
      d.insert<NameList>(Rect{3, 1, width - 3, 1 + rows}, shownNames(children), preselected);
  d.insert<tui::Button>(Rect{(width - 10) / 2, height - 3, (width + 10) / 2, height - 1},
                        std::string("O~K~"), tui::cmOK, true);
  // With nobody selected, OK waits for a name to be chosen.
  for (;;) {
    // The same dialog runs again after an OK without a choice; any other command gives up.
    if (d.execute() != tui::cmOK) return std::nullopt;
    if (list.chosen()) return list.selected();
  }
}

// Needs at least one child in the record, as children.size() - 1 and children[selected] rely on
// it; the branch for a single child keeps the last one from being removed here. Choosing or
// closing ends the loop, while the other commands lead to another round.
void manageChildren(Record& record) {
  std::size_t selected = 0;
  bool first = true;
  for (;;) {
    const auto children = record.children();
    // Just the first round starts on the child who practises; later rounds keep the place in the
    // list.
    if (first) selected = indexOf(children, record.child().id);
    first = false;
    // After a removal the index may point past the end: with the last of three removed, 2 becomes
    // 1.
    selected = std::min(selected, children.size() - 1);
    const int command = childrenDialog(children, selected, pc::toCp437(record.child().name));
    const lernstand::Child& c = children[selected];
    const std::string name = pc::toCp437(c.name);
    switch (command) {
      case cmChoose:
        record.choose(c);
        return;
      case cmAdd:
        if (auto n = newName(record, "Neues Kind", "", 0)) {
          record.add(*n);
          // The old count is the new child's index if it is listed last; the limit at the top of
          // the loop keeps it in range in any case.
          selected = children.size();
        }
        break;
      case cmRename:
        if (auto n = newName(record, "Umbenennen", name, c.id)) record.rename(c.id, *n);
        break;
      case cmRemove:
        // Removing takes two steps, the question and then the typed name; if either fails, the
        // record stays as it is.
        if (children.size() == 1) {
          tell(
              name + std::string(" ist das einzige Kind. \"Alles löschen\" auf der Seite Lernstand "
                                 "löscht, was es geübt hat."_cp),
              tui::MessageKind::Information);
        } else if (confirm(name + " entfernen? Alles, was " + name +
                           std::string(" geübt hat, wird gelöscht."_cp)) &&
                   typedConfirmation(std::string("Zum Entfernen bitte den Namen des Kindes "
                                                 "eintippen: "_cp) +
                                         name,
                                     name)) {
          record.remove(c.id);
        }
        break;
      default:
        return;
    }
  }
}

}  // namespace chooser
