/*
 * Tests the text-mode windows and controls without a real screen or keyboard. Key scripts are
 * turned into keys and handed to an input line or a dialog, whose answer is a command, a value or
 * a cursor position. What is drawn lands in the text page of the host and is read back row by row,
 * for which a HeadlessSession must be alive; tests with a desktop create an Application after it.
 * Text on the page and in the controls is in code page 437, so expected values in UTF-8 are
 * converted before they are compared.
 */
#include "platform/tui/tui.h"

#include <gtest/gtest.h>

#include "platform/cp437/cp437.h"
#include "platform/keyboard/key_script.h"
#include "platform/video/snapshot.h"
#include "tests/support/headless.h"

namespace {

using namespace pc::tui;
using pc::operator""_cp;

// The keys of a key script, fed to a view or dialog one by one.
std::vector<pc::Key> keys(const std::string& script) {
  std::vector<pc::Key> out;
  for (const auto& item : pc::parseKeyScript(script)) out.push_back(item.key);
  return out;
}

// A screen row (counted from 0) in code page 437, one byte a cell.
std::string row(int r) {
  // The page counts columns and rows from 1, hence r + 1. Each cell gives one byte, so a position
  // in the string is a screen column counted from 0.
  std::string out;
  for (int col = 1; col <= pc::TextPage::kCols; ++col)
    out += static_cast<char>(pc::host().screen().text.at(col, r + 1).ch);
  return out;
}

TEST(InputLine, EditsLikeADialogField) {
  struct Case {
    const char* start;
    std::size_t max;
    const char* keys;
    const char* value;
  };
  // Gaining the focus selects the whole text, so a first letter or Backspace replaces or clears
  // it, while a cursor key only ends the selection. With ABC, two Lefts move the cursor from 3 to
  // 1, and Backspace then removes the A. Letters beyond the maximum are dropped: AB with a limit
  // of 3 takes only the x of xyz.
  const Case cases[] = {
      {"C:\\WOBBEL", 79, "X", "X"},  // the selected text is replaced
      {"C:\\WOBBEL", 79, "{Backspace}", ""},
      {"ABC", 79, "{End}D", "ABCD"},
      {"ABC", 79, "{Left}{Left}{Backspace}", "BC"},
      {"ABC", 79, "{Home}{Delete}", "BC"},
      {"ABC", 79, "{Home}x", "xABC"},
      {"ABC", 79, "{Home}{Right}{Insert}xy", "Axy"},  // Insert switches to overwriting
      {"ABC", 79, "{End}{Right}{Delete}", "ABC"},
      {"", 5, "abcdefg", "abcde"},
      {"AB", 3, "{End}xyz", "ABx"},
      {"", 10, "Grüße", "Grüße"},
  };
  for (const auto& c : cases) {
    // In code page 437 ü and ß take one byte each, so the limit counts characters.
    InputLine in(Rect{0, 0, 20, 1}, pc::toCp437(c.start), c.max);
    in.focusGained();
    for (auto k : keys(c.keys)) in.handleKey(k);
    EXPECT_EQ(pc::toUtf8(in.value()), c.value) << c.start << " " << c.keys;
  }
}

TEST(InputLine, ScrollsWhenTheTextIsWiderThanTheField) {
  testing_support::HeadlessSession session;
  // The first and last cell of the field are kept for the scroll arrows, which leaves 10 - 2 = 8.
  InputLine in(Rect{0, 0, 10, 1}, "", 79);  // eight visible characters
  in.focusGained();
  for (auto k : keys("ABCDEFGHIJKL")) in.handleKey(k);
  Canvas c(pc::host().screen().text, 0, 0);
  in.draw(c, true);
  // After twelve letters the view starts at E, index 4, and the left arrow shows that text is
  // hidden there. The cursor stands behind the L in cell 1 + 12 - 4 = 9, the cell of the right
  // arrow, which is blank as nothing follows.
  EXPECT_EQ(row(0).substr(0, 10),
            "\x11"
            "EFGHIJKL ");
  int col = 0, r = 0;
  ASSERT_TRUE(in.cursor(col, r));
  EXPECT_EQ(col, 9);
  for (auto k : keys("{Home}")) in.handleKey(k);
  in.draw(c, true);
  EXPECT_EQ(row(0).substr(0, 10), " ABCDEFGH\x10");
}

TEST(WrapText, BreaksAtBlanks) {
  using V = std::vector<std::string>;
  // "Bitte legen" has 11 characters and "Sie" would no longer fit into 12, while "Diskette ein"
  // fills the width exactly.
  EXPECT_EQ(wrapText("Bitte legen Sie die Diskette ein", 12),
            (V{"Bitte legen", "Sie die", "Diskette ein"}));
  // A word longer than the line is cut at the width.
  EXPECT_EQ(wrapText("abcdefghij", 4), (V{"abcd", "efgh", "ij"}));
  EXPECT_EQ(wrapText("eins\nzwei", 20), (V{"eins", "zwei"}));
  // Empty text gives no line at all, not one empty line.
  EXPECT_EQ(wrapText("", 20), V{});
  EXPECT_EQ(wrapText("ab  cd", 3), (V{"ab", "cd"}));
}

// A dialog like the installer's: an input line and the two buttons.
std::unique_ptr<Dialog> sampleDialog(InputLine*& input) {
  // The order of insertion is the order of Tab: input line, OK, Abbruch. The dialog owns its
  // views, so the pointer handed out in input is valid only as long as the dialog lives.
  auto d = std::make_unique<Dialog>(Window::centred(48, 9), "Titel");
  d->insert<StaticText>(Rect{2, 2, 46, 4}, "Text");
  input = &d->insert<InputLine>(Rect{3, 4, 46, 5}, "C:\\X", 79);
  d->insert<Button>(Rect{10, 6, 22, 8}, "O~K~", cmOK, true);
  d->insert<Button>(Rect{26, 6, 38, 8}, "Abbruch", cmCancel);
  d->focusFirst();
  return d;
}

TEST(Dialog, KeysMoveTheFocusAndCloseIt) {
  struct Case {
    const char* keys;
    int command;  // of the last key
  };
  // From the input line one Tab leads to OK, two to Abbruch and three back to the start. Enter
  // presses the focused button, or the default one while the input line has the focus.
  const Case cases[] = {
      {"{Enter}", cmOK},                 // the default button
      {"{Esc}", cmCancel},               // cancel
      {"{Tab}{Tab}{Enter}", cmCancel},   // the focused button
      {"{Tab}{Tab}{Space}", cmCancel},   //
      {"{ShiftTab}{Enter}", cmCancel},   // backwards from the input line: the last button
      {"{Tab}{Tab}{Tab}{Enter}", cmOK},  // round again to the input line, Enter: default
      {"k", cmNone},                     // the input line takes letters
      {"{Tab}{Tab}k", cmOK},             // a hot key where no input line takes it
  };
  for (const auto& c : cases) {
    InputLine* input = nullptr;
    // A new dialog for each case, as the focus and the text carry over from key to key.
    auto d = sampleDialog(input);
    int result = cmNone;
    for (auto k : keys(c.keys)) result = d->handleEvent(Event::ofKey(k));
    EXPECT_EQ(result, c.command) << c.keys;
  }
}

TEST(Dialog, AltLetterPressesTheButtonFromTheInputLine) {
  InputLine* input = nullptr;
  auto d = sampleDialog(input);
  EXPECT_EQ(d->handleEvent(Event::ofKey(pc::extendedKey(0x25))), cmOK);  // Alt+K
}

TEST(Dialog, ClicksPressButtonsAndPlaceTheCursor) {
  InputLine* input = nullptr;
  auto d = sampleDialog(input);
  const Rect b = d->bounds();
  // The button's area is two rows high, 6 and 7, but only row 6 can be pressed.
  EXPECT_EQ(d->handleEvent(Event::click(b.left + 30, b.top + 7)), cmNone)
      << "the shadow is no button";
  // The field starts at column 3 and its text one cell later, so column 6 is 6 - 3 - 1 = 2
  // characters in. The click also ends the selection, or the Y would replace the whole text.
  d->handleEvent(Event::click(b.left + 6, b.top + 4));  // in the input line, after "C:"
  EXPECT_EQ(d->focused(), input);
  d->handleEvent(Event::ofKey(pc::charKey('Y')));
  EXPECT_EQ(input->value(), "C:Y\\X");
  EXPECT_EQ(d->handleEvent(Event::click(b.left + 30, b.top + 6)), cmCancel);
  EXPECT_EQ(d->handleEvent(Event::click(b.left + 10, b.top + 6)), cmOK);
}

// The focused input line as a text field: where its text stands on the screen, its length,
// its text as typed, and the characters it takes; none while a button has the focus.
TEST(Dialog, TellsWhereItsFocusedInputLineIs) {
  testing_support::HeadlessSession session;
  Application app;
  InputLine* input = nullptr;
  auto d = sampleDialog(input);
  for (auto k : keys("{End}{Backspace}Y")) d->handleEvent(Event::ofKey(k));
  std::optional<pc::TextField> f = d->textField();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->value, "C:\\Y");
  EXPECT_EQ(f->maxLength, 79u);
  // The field is 46 - 3 = 43 cells wide, less the two for the arrows.
  EXPECT_EQ(f->width, 41);
  d->draw(pc::host().screen().text);
  // The text field gives its place counted from 1, while row() and substr() count from 0.
  EXPECT_EQ(row(f->row - 1).substr(static_cast<std::size_t>(f->col - 1), 4), "C:\\Y")
      << "the field's first cell holds the text's first character";
  // The codes 32 to 255 are 224 characters; without 127 there are 223.
  EXPECT_EQ(f->accepted.size(), 223u);
  EXPECT_EQ(f->accepted.front(), ' ');
  EXPECT_EQ(f->accepted.find('\x7f'), std::string::npos);
  EXPECT_NE(f->accepted.find("ü"_cp), std::string::npos);
  d->handleEvent(Event::ofKey(keys("{Tab}").front()));
  EXPECT_FALSE(d->textField().has_value());
}

TEST(Dialog, ExecuteDrawsOnTheDesktopAndRemovesItself) {
  testing_support::HeadlessOptions o;
  o.keys = "abc{Enter}";
  testing_support::HeadlessSession session(o);
  Application app;
  app.setTopLine("Oben", true);
  app.setBottomLine("Unten");
  InputLine* input = nullptr;
  auto d = sampleDialog(input);
  // Runs until a key of the script closes the dialog. The letters replace the selected "C:\X", and
  // Enter presses the default button.
  EXPECT_EQ(d->execute(), cmOK);
  EXPECT_EQ(input->value(), "abc");
  EXPECT_EQ(row(0), std::string(38, ' ') + "Oben" + std::string(38, ' '));
  EXPECT_EQ(row(24).substr(0, 6), "Unten ");
  // Row 12 is the middle of the screen, which the centred dialog had covered.
  EXPECT_EQ(row(12), std::string(80, '\xB0')) << "the dialog is gone, the desktop shows";
}

TEST(MessageBox, IsFortyByNineWithTheTitleOfItsKind) {
  testing_support::HeadlessSession session;
  Application app;
  struct Case {
    MessageKind kind;
    unsigned buttonSet;
    const char* title;
    std::vector<const char*> buttons;
  };
  const Case cases[] = {
      {MessageKind::Error, buttons::Cancel, "Fehler", {"Abbruch"}},
      {MessageKind::Information, buttons::OK, "Information", {"OK"}},
      {MessageKind::Warning, buttons::OK | buttons::Cancel, "Warnung", {"OK", "Abbruch"}},
      {MessageKind::Confirmation, buttons::Yes | buttons::No, "Bestätigen", {"Ja", "Nein"}},
  };
  for (const auto& c : cases) {
    auto box = makeMessageBox("Hallo", c.kind, c.buttonSet);
    EXPECT_EQ(box->bounds().width(), 40);
    EXPECT_EQ(box->bounds().height(), 9);
    EXPECT_EQ(box->bounds().left, 20);
    EXPECT_EQ(pc::toUtf8(box->title()), c.title);
    // The box still belongs to the test and the application gets only a reference, so it is taken
    // off again before the end of the pass destroys it.
    app.addWindow(*box);
    app.redraw();
    const int top = box->bounds().top;
    EXPECT_NE(row(top).find(" " + pc::toCp437(c.title) + " "), std::string::npos);
    EXPECT_NE(row(top + 2).find("Hallo"), std::string::npos);
    for (const char* b : c.buttons) EXPECT_NE(row(top + 6).find(b), std::string::npos) << b;
    app.removeWindow(*box);
  }
}

TEST(MessageBox, ButtonsAnswerWithTheirCommands) {
  auto box = makeMessageBox("Weiter?", MessageKind::Confirmation, buttons::Yes | buttons::No);
  box->focusFirst();
  // With no input line to take the letter, a hot key works without Alt, and in either case. The
  // box stays usable after an answer, so the same one serves for all three keys.
  EXPECT_EQ(box->handleEvent(Event::ofKey(pc::charKey('n'))), cmNo);
  EXPECT_EQ(box->handleEvent(Event::ofKey(pc::charKey('J'))), cmYes);
  EXPECT_EQ(box->handleEvent(Event::ofKey(pc::charKey(pc::key::Enter))), cmYes);
}

TEST(MessageBox, NeinCanBeTheDefaultSoThatEnterAloneDestroysNothing) {
  auto box =
      makeMessageBox("Löschen?", MessageKind::Confirmation, buttons::Yes | buttons::No, 40, cmNo);
  box->focusFirst();
  EXPECT_EQ(box->handleEvent(Event::ofKey(pc::charKey(pc::key::Enter))), cmNo);
  // Space presses the focused button, so this shows that the default also has the focus at the
  // start. Esc answers cmCancel even though the box has no such button.
  EXPECT_EQ(box->handleEvent(Event::ofKey(pc::charKey(pc::key::Space))), cmNo);
  EXPECT_EQ(box->handleEvent(Event::ofKey(pc::charKey(pc::key::Esc))), cmCancel);
  // Tab moves on from Nein (the last button) round to Ja.
  box->handleEvent(Event::ofKey(pc::charKey(pc::key::Tab)));
  EXPECT_EQ(box->handleEvent(Event::ofKey(pc::charKey(pc::key::Enter))), cmYes);
}

TEST(ProgressWindow, StaysOnTheDesktopUntilItIsGone) {
  testing_support::HeadlessSession session;
  Application app;
  {
    // The window is on the screen as soon as it is constructed and redraws itself on setText(); no
    // event loop runs here.
    ProgressWindow w(48, 6, "Installation", Rect{2, 2, 46, 4});
    w.setText("Kopiere Mathe");
    const int top = w.bounds().top;
    EXPECT_EQ(w.bounds().left, 16);
    EXPECT_NE(row(top).find(" Installation "), std::string::npos);
    std::string line = row(top + 2);
    std::size_t at = line.find("Kopiere Mathe");
    ASSERT_NE(at, std::string::npos);
    // The text area is 46 - 2 = 44 cells wide and the text has 13 characters: 16 + 2 + 15 = 33,
    // the odd cell going to the right.
    EXPECT_EQ(at, 16 + 2 + (44 - 13) / 2) << "centred";
  }
  // The end of the block destroyed the window, which must also clear it from the desktop. The rows
  // between the top and the bottom line are searched.
  for (int r = 1; r < 24; ++r) EXPECT_EQ(row(r).find("Installation"), std::string::npos);
}

}  // namespace
