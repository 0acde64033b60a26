/*
 * Checks the menu of the trainer's topics and the other programs, from the groups built out of the
 * real topic list to the browser that shows them. The groups are built once and shared by the
 * tests, while a test that presses keys or clicks makes its own browser, so no selection carries
 * over. Keys and clicks go in as calls, and the tests read back the action, the group, the
 * selection and the scroll position. The helpers for shortening titles, moving by keys and
 * scrolling are also tested on their own with plain numbers.
 */
#include "chooser/browser.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "chooser/catalogue.h"
#include "platform/cp437/cp437.h"
#include "tests/support/headless.h"

using chooser::Browser;
using pc::charKey;
using pc::extendedKey;
namespace scan = pc::scan;

namespace {

std::vector<chooser::Group> realGroups() {
  // The session lasts just as long as the topics are listed; the groups are returned by value and
  // outlive it.
  testing_support::HeadlessSession session;
  return chooser::buildGroups(trainer::listTopics());
}

const std::vector<chooser::Group>& groups() {
  // Built at the first call, so the topics are listed once for the whole test program, and the
  // reference stays valid until it ends.
  static const std::vector<chooser::Group> g = realGroups();
  return g;
}

// The browser as mathe places it: 76 columns, tabs on row 0, the list from row 2.
Browser makeBrowser() { return Browser({1, 1, 77, 22}, groups()); }

TEST(ChooserGroups, EveryTrainerCodeOnceInItsGroupAndTheOtherPrograms) {
  struct Expect {
    std::string tab;
    int first, last;
  };
  const std::vector<Expect> expect = {{"1. Klasse", 201, 234},
                                      {"2. Klasse", 301, 332},
                                      {"3./4. Klasse", 401, 446},
                                      {"Einmaleins", 101, 134},
                                      {"Teilen", 141, 154}};
  // The extra group is the one of the other programs, which comes last. An ASSERT, because the
  // loop below indexes groups() by the rows of expect.
  ASSERT_EQ(groups().size(), expect.size() + 1);
  std::set<int> seen;
  for (std::size_t g = 0; g < expect.size(); ++g) {
    EXPECT_EQ(groups()[g].tab, expect[g].tab);
    for (const auto& e : groups()[g].entries) {
      EXPECT_EQ(e.program, "trainer");
      const int code = std::stoi(e.argument);
      EXPECT_GE(code, expect[g].first);
      EXPECT_LE(code, expect[g].last);
      // insert reports false for a code already seen; the set is declared outside both loops, so a
      // code that appears in two groups is caught too.
      EXPECT_TRUE(seen.insert(code).second) << code;
      EXPECT_FALSE(e.label.empty()) << code;
      EXPECT_NE(e.label.back(), ' ') << code;
    }
  }
  // The five ranges hold 34 + 32 + 46 + 34 + 14 = 160 numbers, so six of them have no topic. A new
  // topic changes this count even when it falls inside a range.
  EXPECT_EQ(seen.size(), 154u);
  std::vector<std::string> others;
  for (const auto& e : groups().back().entries) {
    EXPECT_TRUE(e.argument.empty());
    others.push_back(e.program);
  }
  EXPECT_EQ(others,
            (std::vector<std::string>{"clockhands", "clockset", "clockread", "computerguess100",
                                      "computerguess1000", "playerguess100", "playerguess1000"}));
}

TEST(ChooserGroups, TableTopicsShowTheRowAfterTheTitle) {
  const auto& tables = groups()[3].entries;
  // Guards the access to index 6, the seventh entry.
  ASSERT_GE(tables.size(), 7u);
  EXPECT_EQ(tables[6].argument, "107");
  EXPECT_EQ(tables[6].label, "Das kleine Einmaleins - Die 7er Reihe");
}

TEST(ChooserGroups, TitlesTooLongAreShortenedAtAWordEndKeepingTheirNumber) {
  struct Case {
    const char* title;
    std::size_t width;
    const char* shown;
  };
  const Case cases[] = {
      {"Plus-Aufgaben bis zur 6", 32, "Plus-Aufgaben bis zur 6"},
      {"Rate die Zahl des Computers bis 1000", 32, "Rate die Zahl des... bis 1000"},
      {"Rate die Zahl des Computers bis 100", 32, "Rate die Zahl des... bis 100"},
      {"Der Computer rät deine Zahl bis 1000", 32, "Der Computer rät... bis 1000"},
      {"Das kleine Einmaleins - Die 7er Reihe", 32, "Das kleine... 7er Reihe"},
      {"38+5=?, 43-7=?, Plus- und Minus-Aufgaben mit Übertrag", 32, "38+5=?, 43-7=?, Plus- und..."},
      {"Donaudampfschifffahrtsgesellschaft", 20, "Donaudampfschifff..."},
  };
  for (const Case& c : cases) {
    // The title is shortened in code page 437, where a character is one byte, so size() counts
    // columns even with an umlaut. The result goes back to UTF-8 to be compared with the literals.
    // Without a word end to cut at, 17 letters and the three dots fill the 20 columns.
    const std::string shown = chooser::fittedTitle(pc::toCp437(c.title), c.width);
    EXPECT_EQ(pc::toUtf8(shown), c.shown) << c.title;
    EXPECT_LE(shown.size(), c.width) << c.title;
  }
  // Every topic's title, in the tab's width: cut only at a word end.
  for (const auto& g : groups())
    for (const auto& e : g.entries) {
      const std::string shown = chooser::fittedTitle(e.label, 32);
      EXPECT_LE(shown.size(), 32u) << e.label;
      const auto more = shown.find("...");
      if (more == std::string::npos) {
        EXPECT_EQ(shown, e.label);
      } else {
        const std::string head = shown.substr(0, more);
        EXPECT_EQ(e.label.rfind(head, 0), 0u) << shown;
        // The first character that was dropped. It must be a separator, otherwise the cut went
        // through a word.
        const char next = e.label[head.size()];
        EXPECT_TRUE(next == ' ' || next == ',' || next == '-') << e.label << " -> " << shown;
      }
    }
}

TEST(ChooserBrowser, KeysMoveWithinAndBetweenGroups) {
  struct Case {
    std::vector<pc::Key> keys;
    int group, selected;
  };
  // The first group has 34 entries, rows 0 to 33, so End selects 33. Two PgDn reach 32, which is
  // 16 rows each and not yet the stop at the end. The last case shows that a group keeps its
  // selection while another one is open: row 1 is still selected on coming back.
  const std::vector<Case> cases = {
      {{extendedKey(scan::Down), extendedKey(scan::Down)}, 0, 2},
      {{extendedKey(scan::Up)}, 0, 0},                             // stops at the top
      {{extendedKey(scan::End)}, 0, 33},                           // 234 is the last
      {{extendedKey(scan::End), extendedKey(scan::Down)}, 0, 33},  // stops at the end
      {{extendedKey(scan::PgDn), extendedKey(scan::PgDn)}, 0, 32},
      {{extendedKey(scan::Right), extendedKey(scan::Down)}, 1, 1},
      {{extendedKey(scan::Left)}, 5, 0},  // wraps round
      {{charKey(pc::key::Tab), charKey(pc::key::Tab)}, 2, 0},
      {{extendedKey(scan::Down), extendedKey(scan::Right), extendedKey(scan::Left)}, 0, 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Browser b = makeBrowser();
    for (pc::Key k : cases[i].keys) EXPECT_EQ(b.key(k), Browser::Action::None);
    EXPECT_EQ(b.group(), cases[i].group) << "case " << i;
    EXPECT_EQ(b.selected(), cases[i].selected) << "case " << i;
  }
}

TEST(ChooserBrowser, EnterStartsTheSelectionAndEscQuits) {
  Browser b = makeBrowser();
  b.key(extendedKey(scan::Right));
  b.key(extendedKey(scan::Down));
  EXPECT_EQ(b.key(charKey(pc::key::Enter)), Browser::Action::Start);
  EXPECT_EQ(b.current().program, "trainer");
  // Right opens the second group and Down selects its second entry, so 301 is passed over for 302.
  EXPECT_EQ(b.current().argument, "302");
  EXPECT_EQ(b.key(charKey(pc::key::Esc)), Browser::Action::Quit);
}

TEST(ChooserBrowser, TheListScrollsToKeepTheSelectionInSight) {
  Browser b = makeBrowser();
  // From row 0 this goes one row past the last one in sight, so the list scrolls by exactly one.
  for (int i = 0; i < Browser::kListRows; ++i) b.key(extendedKey(scan::Down));
  EXPECT_EQ(b.selected(), Browser::kListRows);
  EXPECT_EQ(b.firstShown(), 1);
  b.key(extendedKey(scan::Home));
  EXPECT_EQ(b.firstShown(), 0);
}

// The cursor keys and the scrolling that the menu's list and the tabs' tables share.
TEST(ChooserLists, CursorKeysMoveTheSelectionAndScrollingKeepsItInSight) {
  const std::vector<std::pair<pc::Key, std::optional<int>>> keys = {
      {extendedKey(scan::Up), 4},    {extendedKey(scan::Down), 6}, {extendedKey(scan::PgUp), -5},
      {extendedKey(scan::PgDn), 15}, {extendedKey(scan::Home), 0}, {extendedKey(scan::End), 29},
      {charKey(pc::key::Enter), {}}, {charKey('B'), {}},           {extendedKey(scan::Left), {}}};
  // The selection is row 5 of 30 with a page of 10 rows. The result is not limited to the list:
  // PgUp gives 5 - 10 = -5, and a caller has to clamp it. A key that does not move the selection
  // gives no value, which differs from row 0.
  for (const auto& [key, row] : keys)
    EXPECT_EQ(chooser::rowAfterKey(key, 5, 30, 10), row) << key.code;
  struct Case {
    int selected, first, count, firstAfter;
  };
  // With 10 rows in sight, row 20 comes to the bottom when the first row is 20 - 9 = 11. A list
  // cut to 28 rows can start at 28 - 10 = 18 at the latest, and one of 8 rows starts at 0.
  for (const Case& c : std::vector<Case>{
           {12, 5, 30, 5},    // in sight: stays
           {3, 5, 30, 3},     // above: comes to the top
           {20, 5, 30, 11},   // below: comes to the bottom
           {14, 5, 30, 5},    // the last row in sight
           {15, 5, 30, 6},    // one past it
           {27, 25, 28, 18},  // the list got shorter: no empty rows below its end
           {3, 25, 8, 0},     // shorter than the rows in sight: from its first row
       })
    EXPECT_EQ(chooser::firstInSight(c.selected, c.first, c.count, 10), c.firstAfter)
        << c.selected << " " << c.first << " " << c.count;
}

TEST(ChooserBrowser, ClicksChooseTabsStartEntriesAndTurnPages) {
  Browser b = makeBrowser();
  const auto [left, right] = b.tabSpan(5);
  EXPECT_EQ(b.clickAt(left, 0), Browser::Action::None);
  EXPECT_EQ(b.group(), 5);
  // The span's end is exclusive, so right - 1 is the tab's last column.
  EXPECT_EQ(b.clickAt(right - 1, 0), Browser::Action::None);
  EXPECT_EQ(b.group(), 5);
  // Row 4 counts from zero: the fifth of the seven programs. A single click both selects and
  // starts.
  EXPECT_EQ(b.clickAt(10, Browser::kListTop + 4), Browser::Action::Start);
  EXPECT_EQ(b.current().program, "computerguess1000");
  // Below the last of the seven entries nothing starts.
  EXPECT_EQ(b.clickAt(10, Browser::kListTop + 7), Browser::Action::None);

  // Back to the first group, which is long enough to scroll; the seven programs would leave the
  // bar nothing to do.
  b.clickAt(b.tabSpan(0).first, 0);
  const int arrows = 75;  // the scroll bar in the view's last column
  // On the bar the same rows turn pages instead of starting an entry. A click at the bottom moves
  // the selection kListRows - 1 rows down from row 0, and one at the top brings it back.
  EXPECT_EQ(b.clickAt(arrows, Browser::kListTop + Browser::kListRows - 1), Browser::Action::None);
  EXPECT_EQ(b.selected(), Browser::kListRows - 1);
  EXPECT_EQ(b.clickAt(arrows, Browser::kListTop), Browser::Action::None);
  EXPECT_EQ(b.selected(), 0);
}

}  // namespace
