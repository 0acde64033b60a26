/*
 * Runs text-mode dialogs by redrawing the text page in full and feeding one event at a time to the
 * focused view. Dialog::execute adds its window to the current Application, then repeats redraw,
 * read and handle until a command other than cmNone comes back. Drawing goes from the Application
 * through its windows, bottom to top, to their views by way of a Canvas, whose coordinates count
 * from 0 while those of the page count from 1. The Application holds plain pointers to windows, so
 * a window must leave its list before it is destroyed.
 */
#include "platform/tui/tui.h"

#include <algorithm>

#include "platform/cp437/cp437.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/host.h"
#include "platform/text/console.h"

namespace pc::tui {

namespace {

// The innermost live Application. Its previous_ links to the one before, so nested applications
// must end in reverse order.
Application* gApp = nullptr;

constexpr int kDesktopTop = 1, kDesktopRows = TextPage::kRows - 2;  // rows between the bars
constexpr std::uint8_t kDesktopPattern = 0xB0;                      // light shade
constexpr std::uint8_t kFrameH = 0xCD, kFrameV = 0xBA, kFrameTL = 0xC9, kFrameTR = 0xBB,
                       kFrameBL = 0xC8, kFrameBR = 0xBC;
constexpr std::uint8_t kArrowLeft = 0x11, kArrowRight = 0x10, kShadowLow = 0xDC, kShadowHigh = 0xDF;

// The letter of an Alt+letter key from its scan code, or 0.
char altLetter(std::uint8_t scan) {
  // Neighbouring keys have consecutive scan codes, so the offset from a row's start picks the
  // letter: scan 31 gives 15 in the first row, past its ten letters, then 1 in the second, which
  // is 'S'.
  constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr int starts[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r) {
    int i = scan - starts[r];
    if (i >= 0 && i < static_cast<int>(rows[r].size())) return rows[r][static_cast<std::size_t>(i)];
  }
  return 0;
}

char upperAscii(std::uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

}  // namespace

Event readEvent() {
  int c = pc::readKey();
  // A 0 announces a second code, which must be read here or it would pass for the next key. A
  // click arrives the same way, with its cell kept by lastClick.
  if (c != 0) return Event::ofKey(charKey(c));
  int s = pc::readKey();
  if (s == scan::MouseClick) {
    MouseClick at = pc::lastClick();
    return Event::click(at.col - 1, at.row - 1);
  }
  return Event::ofKey(extendedKey(s));
}

void Canvas::put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  int x = col_ + col, y = row_ + row;
  // Clips cell by cell, so text() and fill() may run past the edges of the screen.
  if (x < 0 || y < 0 || x >= TextPage::kCols || y >= TextPage::kRows) return;
  page_.at(x + 1, y + 1) = TextCell{ch, attr};
}

void Canvas::text(int col, int row, std::string_view cp437, std::uint8_t attr) {
  for (std::size_t i = 0; i < cp437.size(); ++i)
    put(col + static_cast<int>(i), row, static_cast<std::uint8_t>(cp437[i]), attr);
}

void Canvas::fill(const Rect& r, std::uint8_t ch, std::uint8_t attr) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) put(x, y, ch, attr);
}

// Takes one line per round, starting at s. With width 5, "ab cdefgh" gives "ab" (cut at the
// blank), "cdefg" (no blank, cut at the width) and "h".
std::vector<std::string> wrapText(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  const auto w = static_cast<std::size_t>(width);
  std::size_t s = 0;
  const std::size_t n = text.size();
  while (s < n) {
    std::size_t nl = text.find('\n', s);
    std::size_t end = std::min(n, s + w);
    // A newline exactly at the width counts for this line too; left for the next round, it would
    // add an empty line.
    if (nl != std::string_view::npos && nl <= end) {
      lines.emplace_back(text.substr(s, nl - s));
      s = nl + 1;
      continue;
    }
    if (end == n) {
      lines.emplace_back(text.substr(s));
      break;
    }
    std::size_t cut = end;
    if (text[end] != ' ') {
      // The search can also find a blank before s. Cutting there would move s back and the loop
      // would not end.
      std::size_t blank = text.rfind(' ', end - 1);
      if (blank != std::string_view::npos && blank > s) cut = blank;
    }
    std::string line(text.substr(s, cut - s));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    // Blanks at a wrap are swallowed, while those after a newline stay as an indent.
    s = cut;
    while (s < n && text[s] == ' ') ++s;
  }
  return lines;
}

// Static text.

void StaticText::draw(Canvas& c, bool) const {
  const Rect& b = bounds();
  c.fill(b, ' ', colour::Text);
  // Wrapped anew on each draw, so setText has nothing else to update. Lines beyond the height are
  // dropped.
  auto lines = wrapText(text_, b.width());
  for (int i = 0; i < static_cast<int>(lines.size()) && i < b.height(); ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    // An odd spare cell goes to the right: a line of 7 in 10 columns gets a pad of 1.
    int pad = centred_ ? (b.width() - static_cast<int>(line.size())) / 2 : 0;
    c.text(b.left + pad, b.top + i, line, colour::Text);
  }
}

// Input line: the text between a margin cell at each end, which shows an arrow when the
// text goes on beyond the visible part.

InputLine::InputLine(Rect bounds, std::string value, std::size_t maxLength)
    : View(bounds), value_(std::move(value)), maxLength_(maxLength) {
  if (value_.size() > maxLength_) value_.resize(maxLength_);
  cursor_ = value_.size();
  keepCursorVisible();
}

void InputLine::focusGained() {
  selected_ = !value_.empty();
  cursor_ = value_.size();
  keepCursorVisible();
}

// Keeps first_ <= cursor_ <= first_ + visible, which the subtraction in cursor() relies on. The
// cursor may stand just behind the last visible character, on the right margin cell: with width 12
// and cursor_ 15, first_ becomes 5 and the cursor column 11.
void InputLine::keepCursorVisible() {
  const int visible = std::max(1, bounds().width() - 2);
  if (first_ > cursor_) first_ = cursor_;
  if (cursor_ > first_ + static_cast<std::size_t>(visible))
    first_ = cursor_ - static_cast<std::size_t>(visible);
}

void InputLine::draw(Canvas& c, bool focused) const {
  const Rect& b = bounds();
  const std::uint8_t a = focused && selected_ ? colour::InputSelected : colour::Input;
  c.fill(b, ' ', colour::Input);
  const auto visible = static_cast<std::size_t>(std::max(0, b.width() - 2));
  std::string_view shown =
      std::string_view(value_).substr(std::min(first_, value_.size()), visible);
  c.text(b.left + 1, b.top, shown, a);
  if (first_ > 0) c.put(b.left, b.top, kArrowLeft, colour::InputArrow);
  if (value_.size() > first_ + visible) c.put(b.right - 1, b.top, kArrowRight, colour::InputArrow);
}

bool InputLine::handleKey(Key k) {
  // The selection is the whole value or nothing. The result tells Delete and Backspace whether the
  // selection was removed, so that they don't erase a further character.
  auto dropSelection = [&] {
    if (!selected_) return false;
    value_.clear();
    cursor_ = first_ = 0;
    selected_ = false;
    return true;
  };
  if (k.extended()) {
    switch (k.scan) {
      case scan::Left:
        if (cursor_ > 0) --cursor_;
        break;
      case scan::Right:
        if (cursor_ < value_.size()) ++cursor_;
        break;
      case scan::Home:
        cursor_ = 0;
        break;
      case scan::End:
        cursor_ = value_.size();
        break;
      case scan::Delete:
        if (!dropSelection() && cursor_ < value_.size()) value_.erase(cursor_, 1);
        break;
      case scan::Insert:
        overwrite_ = !overwrite_;
        break;
      default:
        // Leaves the selection alone and lets the dialog try the key as a hot key.
        return false;
    }
    selected_ = false;
    keepCursorVisible();
    return true;
  }
  if (k.code == key::Backspace) {
    if (!dropSelection() && cursor_ > 0) value_.erase(--cursor_, 1);
  } else if (accepts(k.code)) {
    dropSelection();
    // Overwriting also works in a full line, as the length stays the same; at the end of the text
    // it turns into inserting. A character that finds no room is still reported as used, so it
    // can't set off a hot key.
    if (overwrite_ && cursor_ < value_.size()) {
      value_[cursor_++] = static_cast<char>(k.code);
    } else if (value_.size() < maxLength_) {
      value_.insert(cursor_++, 1, static_cast<char>(k.code));
    }
  } else {
    return false;
  }
  selected_ = false;
  keepCursorVisible();
  return true;
}

void InputLine::click(int col, int) {
  selected_ = false;
  // Column 0 is the left margin, so with first_ at 5 a click in column 3 goes to position 7. A
  // click behind the text goes to its end.
  std::size_t at = first_ + static_cast<std::size_t>(std::max(0, col - 1));
  cursor_ = std::min(at, value_.size());
  keepCursorVisible();
}

bool InputLine::cursor(int& col, int& row) const {
  col = 1 + static_cast<int>(cursor_ - first_);
  row = 0;
  return true;
}

// Button: the face on the first row, its shadow to the right and below.

Button::Button(Rect bounds, std::string title, int command, bool isDefault)
    : View(bounds), title_(std::move(title)), command_(command), default_(isDefault) {
  // The letter after the first "~" becomes the hot key: "O~K~" gives 'K'. It is stored in upper
  // case because handleEvent compares it with upper-case letters.
  std::size_t t = title_.find('~');
  if (t != std::string::npos && t + 1 < title_.size())
    hot_ = upperAscii(static_cast<std::uint8_t>(title_[t + 1]));
}

void Button::draw(Canvas& c, bool focused) const {
  const Rect& b = bounds();
  // The last column belongs to the shadow, and handleEvent leaves it out of the clickable part in
  // the same way.
  const int face = b.width() - 1;
  const std::uint8_t a = focused    ? colour::ButtonFocused
                         : default_ ? colour::ButtonDefault
                                    : colour::Button;
  for (int x = 0; x < face; ++x) c.put(b.left + x, b.top, ' ', a);
  // The "~" marks take no cell, so they must not count for centring: "O~K~" has 2 visible
  // characters and starts at column 3 of a face of 9.
  int shown = static_cast<int>(
      std::count_if(title_.begin(), title_.end(), [](char ch) { return ch != '~'; }));
  int x = b.left + std::max(0, (face - shown) / 2);
  bool hot = false;
  for (char ch : title_) {
    if (ch == '~') {
      hot = !hot;
      continue;
    }
    if (x < b.left + face)
      c.put(x, b.top, static_cast<std::uint8_t>(ch), hot ? colour::ButtonHot : a);
    ++x;
  }
  // The lower shadow goes to b.top + 1 whatever the height, so a button needs bounds two rows
  // high.
  c.put(b.right - 1, b.top, kShadowLow, colour::ButtonShadow);
  for (int sx = b.left + 1; sx < b.right; ++sx)
    c.put(sx, b.top + 1, kShadowHigh, colour::ButtonShadow);
}

// Windows.

Rect Window::centred(int width, int height) {
  // With 80 columns and 23 desktop rows, a 40 x 9 window gets left 20 and top 1 + 14 / 2 = 8.
  int left = (TextPage::kCols - width) / 2;
  int top = kDesktopTop + (kDesktopRows - height) / 2;
  return {left, top, left + width, top + height};
}

void Window::draw(TextPage& page) const {
  Canvas screen(page, 0, 0);
  const Rect& b = bounds_;
  // The shadow darkens what lies below, two columns to the right and one row down.
  for (int y = b.top + 1; y <= b.bottom; ++y)
    for (int x = b.left + 2; x < b.right + 2; ++x) {
      // The loops run over the window's area moved by the shadow offset; skipping the window
      // itself leaves two columns at the right and one row below. Only the attribute changes, so
      // the characters underneath stay readable.
      if (x < b.right && y < b.bottom) continue;
      if (x < 0 || y < 0 || x >= TextPage::kCols || y >= TextPage::kRows) continue;
      page.at(x + 1, y + 1).attr = colour::Shadow;
    }
  screen.fill(b, ' ', colour::Interior);
  for (int x = b.left + 1; x < b.right - 1; ++x) {
    screen.put(x, b.top, kFrameH, colour::Frame);
    screen.put(x, b.bottom - 1, kFrameH, colour::Frame);
  }
  for (int y = b.top + 1; y < b.bottom - 1; ++y) {
    screen.put(b.left, y, kFrameV, colour::Frame);
    screen.put(b.right - 1, y, kFrameV, colour::Frame);
  }
  screen.put(b.left, b.top, kFrameTL, colour::Frame);
  screen.put(b.right - 1, b.top, kFrameTR, colour::Frame);
  screen.put(b.left, b.bottom - 1, kFrameBL, colour::Frame);
  screen.put(b.right - 1, b.bottom - 1, kFrameBR, colour::Frame);
  if (!title_.empty()) {
    std::string t = " " + title_ + " ";
    // Leaves the corners and one frame cell beside each of them free; the blanks around the title
    // count as part of it.
    int room = b.width() - 4;
    if (static_cast<int>(t.size()) > room) t.resize(static_cast<std::size_t>(std::max(0, room)));
    screen.text(b.left + (b.width() - static_cast<int>(t.size())) / 2, b.top, t, colour::Title);
  }
  // Views draw relative to the window's corner and after the frame, so a view placed at 0, 0 would
  // cover the frame.
  Canvas inside(page, b.left, b.top);
  for (std::size_t i = 0; i < views_.size(); ++i)
    views_[i]->draw(inside, static_cast<int>(i) == focus_);
}

bool Window::cursor(int& col, int& row) const {
  if (focus_ < 0) return false;
  const View& v = *views_[static_cast<std::size_t>(focus_)];
  if (!v.cursor(col, row)) return false;
  // Turns the view's own position into a screen cell, still counted from 0.
  col += bounds_.left + v.bounds().left;
  row += bounds_.top + v.bounds().top;
  return true;
}

// Dialogs.

void Dialog::focusFirst() {
  // From -1, moveFocus(1) starts its search at the first view.
  focus_ = -1;
  moveFocus(1);
  if (!dynamic_cast<Button*>(focused())) return;
  for (std::size_t i = 0; i < views_.size(); ++i)
    if (auto* b = dynamic_cast<Button*>(views_[i].get()); b && b->isDefault())
      focus_ = static_cast<int>(i);
}

void Dialog::moveFocus(int step) {
  const int n = static_cast<int>(views_.size());
  for (int i = 1; i <= n; ++i) {
    // Adding n before the second % keeps the index from going negative: with 3 views, focus 0 and
    // step -1, -1 becomes 2. The last round reaches the starting view again, so a sole focusable
    // view gets focusGained once more.
    int at = focus_ < 0 ? (step > 0 ? i - 1 : n - i) : ((focus_ + step * i) % n + n) % n;
    if (views_[static_cast<std::size_t>(at)]->focusable()) {
      focus_ = at;
      views_[static_cast<std::size_t>(at)]->focusGained();
      return;
    }
  }
}

int Dialog::handleEvent(const Event& e) {
  if (e.kind == Event::Kind::Click) {
    int col = e.col - bounds_.left, row = e.row - bounds_.top;
    for (std::size_t i = 0; i < views_.size(); ++i) {
      View& v = *views_[i];
      if (!v.focusable() || !v.bounds().contains(col, row)) continue;
      if (auto* b = dynamic_cast<Button*>(&v)) {
        // A click on the face closes the dialog without moving the focus; one on the shadow does
        // nothing.
        if (col < b->bounds().right - 1 && row == b->bounds().top) return b->command();
        return cmNone;
      }
      // Set directly, without focusGained, so that clicking into an input line places the cursor
      // instead of selecting the text.
      focus_ = static_cast<int>(i);
      v.click(col - v.bounds().left, row - v.bounds().top);
      return cmNone;
    }
    return cmNone;
  }
  const Key k = e.key;
  View* f = focused();
  auto* focusedButton = dynamic_cast<Button*>(f);
  // Esc, Enter and Tab are handled before the focused view sees the key. Enter on a focused button
  // takes that button, even when another one is the default.
  if (k == charKey(key::Esc)) return cmCancel;
  if (k == charKey(key::Enter)) {
    if (focusedButton) return focusedButton->command();
    for (const auto& v : views_)
      if (auto* b = dynamic_cast<Button*>(v.get()); b && b->isDefault()) return b->command();
    return cmNone;
  }
  if (k == charKey(key::Tab)) {
    moveFocus(1);
    return cmNone;
  }
  if (k == extendedKey(scan::ShiftTab)) {
    moveFocus(-1);
    return cmNone;
  }
  if (focusedButton && k == charKey(key::Space)) return focusedButton->command();
  if (f && f->handleKey(k)) return cmNone;
  // Hot keys: Alt+letter anywhere, the plain letter where no input line takes it.
  char letter = k.extended() ? altLetter(k.scan) : upperAscii(k.code);
  if (letter)
    for (const auto& v : views_)
      if (auto* b = dynamic_cast<Button*>(v.get()); b && b->hotKey() == letter) return b->command();
  return cmNone;
}

std::optional<TextField> Dialog::textField() const {
  const auto* input = dynamic_cast<const InputLine*>(focused());
  if (!input) return std::nullopt;
  TextField f;
  // The text between the line's margin cells, counted from 1.
  f.col = bounds_.left + input->bounds().left + 2;
  f.row = bounds_.top + input->bounds().top + 1;
  f.width = std::max(0, input->bounds().width() - 2);
  f.maxLength = input->maxLength();
  f.value = input->value();
  // The counter is an int because a byte could never reach 256.
  for (int c = 1; c < 256; ++c)
    if (InputLine::accepts(static_cast<std::uint8_t>(c))) f.accepted += static_cast<char>(c);
  return f;
}

int Dialog::execute() {
  focusFirst();
  Application* app = Application::current();
  if (app) app->addWindow(*this);
  const bool hosted = hasHost();
  int result = cmNone;
  try {
    // The text field is reported anew in each round, since the last event may have moved the focus
    // or changed the value.
    while (result == cmNone) {
      if (app) app->redraw();
      if (hosted) {
        const std::optional<TextField> field = textField();
        pc::showTextField(field ? &*field : nullptr);
      }
      result = handleEvent(readEvent());
    }
  } catch (...) {
    // An exception must not leave the Application with a pointer to a dialog that is about to go
    // out of scope.
    if (hosted) pc::showTextField(nullptr);
    if (app) app->removeWindow(*this);
    throw;
  }
  if (hosted) pc::showTextField(nullptr);
  if (app) {
    app->removeWindow(*this);
    // Repaints what the dialog covered.
    app->redraw();
  }
  return result;
}

// The application.

Application::Application() : previous_(gApp) {
  // previous_ was saved in the initialiser, before this line replaces gApp.
  gApp = this;
  con::textMode();
  pc::reportMouse(true);
  redraw();
}

Application::~Application() {
  gApp = previous_;
  // Mouse reporting stays on while an outer Application remains.
  if (!gApp && hasHost()) pc::reportMouse(false);
}

Application* Application::current() { return gApp; }

void Application::setTopLine(std::string cp437, bool centred) {
  top_ = std::move(cp437);
  topCentred_ = centred;
  redraw();
}

void Application::setBottomLine(std::string cp437) {
  bottom_ = std::move(cp437);
  redraw();
}

// Keeps the address only; the order of adding is the order of stacking.
void Application::addWindow(const Window& w) { windows_.push_back(&w); }

void Application::removeWindow(const Window& w) { std::erase(windows_, &w); }

void Application::redraw() {
  Screen& s = host().screen();
  TextPage& page = s.text;
  Canvas c(page, 0, 0);
  auto bar = [&](int row, std::string_view t, bool centred) {
    c.fill({0, row, TextPage::kCols, row + 1}, ' ', colour::MenuBar);
    std::string_view shown = t.substr(0, TextPage::kCols);
    int pad = centred ? (TextPage::kCols - static_cast<int>(shown.size())) / 2 : 0;
    c.text(pad, row, shown, colour::MenuBar);
  };
  bar(0, top_, topCentred_);
  // The desktop is repainted before the windows, which clears old windows and shadows from the
  // page.
  c.fill({0, kDesktopTop, TextPage::kCols, kDesktopTop + kDesktopRows}, kDesktopPattern,
         colour::Desktop);
  bar(TextPage::kRows - 1, bottom_, false);
  for (const Window* w : windows_) w->draw(page);
  int col = 0, row = 0;
  // Only the topmost window can show the cursor; the empty test must come first because back()
  // needs an element.
  page.cursorVisible = !windows_.empty() && windows_.back()->cursor(col, row);
  if (page.cursorVisible) {
    page.cursorCol = col + 1;
    page.cursorRow = row + 1;
  }
  s.touch();
}

void Application::show() {
  redraw();
  // Pumps without waiting, so a program busy with work can call this between steps.
  if (host().video()) host().pumpEvents(0);
}

// Message boxes.

std::unique_ptr<Dialog> makeMessageBox(std::string_view cp437, MessageKind kind, unsigned buttonSet,
                                       int width, int defaultCommand) {
  // Indexed by MessageKind, so the order must match the enumeration.
  static constexpr std::string_view kTitles[] = {"Warnung", "Fehler", "Information",
                                                 "Bestätigen"_cp};
  constexpr int kButtonWidth = 10, kGap = 2;
  const int kWidth = width;
  // The text area is 5 columns narrower and 5 rows lower than the box, so wrapping at width - 5
  // gives its exact line count: up to 4 lines keep the height at 9, 6 lines make it 11.
  const int kHeight = std::max(9, static_cast<int>(wrapText(cp437, kWidth - 5).size()) + 5);
  auto box = std::make_unique<Dialog>(Window::centred(kWidth, kHeight),
                                      std::string(kTitles[static_cast<int>(kind)]));
  box->insert<StaticText>(Rect{3, 2, kWidth - 2, kHeight - 3}, std::string(cp437), true);
  struct Choice {
    unsigned flag;
    std::string_view title;
    int command;
  };
  // This order sets the order on screen and which button counts as first.
  static constexpr Choice kChoices[] = {{buttons::Yes, "~J~a", cmYes},
                                        {buttons::No, "~N~ein", cmNo},
                                        {buttons::OK, "O~K~", cmOK},
                                        {buttons::Cancel, "Abbruch", cmCancel}};
  int count = 0;
  for (const auto& ch : kChoices) count += (buttonSet & ch.flag) ? 1 : 0;
  // Two buttons take 10 + 2 + 10 = 22 columns, so in a box of 40 the first starts at column 9 and
  // the second at 21.
  int x = (kWidth - (count * kButtonWidth + (count - 1) * kGap)) / 2;
  bool first = true;
  for (const auto& ch : kChoices) {
    if (!(buttonSet & ch.flag)) continue;
    // A defaultCommand that matches none of the chosen buttons leaves the box without a default.
    box->insert<Button>(Rect{x, kHeight - 3, x + kButtonWidth, kHeight - 1}, std::string(ch.title),
                        ch.command,
                        defaultCommand == cmNone ? first : ch.command == defaultCommand);
    first = false;
    x += kButtonWidth + kGap;
  }
  return box;
}

int messageBox(std::string_view cp437, MessageKind kind, unsigned buttonSet) {
  return makeMessageBox(cp437, kind, buttonSet)->execute();
}

// The progress window.

ProgressWindow::ProgressWindow(int width, int height, std::string title, Rect textArea)
    : Window(centred(width, height), std::move(title)) {
  // The window owns the view on the heap, so text_ stays valid if more views are inserted.
  text_ = &insert<StaticText>(textArea, std::string{}, true);
  if (Application* app = Application::current()) {
    app->addWindow(*this);
    app->show();
  }
}

ProgressWindow::~ProgressWindow() {
  if (Application* app = Application::current()) {
    // Must happen here, while the views still exist; the Window part is destroyed after this body.
    app->removeWindow(*this);
    app->redraw();
  }
}

void ProgressWindow::setText(std::string cp437) {
  text_->setText(std::move(cp437));
  if (Application* app = Application::current()) app->show();
}

}  // namespace pc::tui
