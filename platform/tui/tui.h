#pragma once
// A small windowed text-mode toolkit on the 80 x 25 text page: a desktop with a menu-bar
// coloured top and bottom row, framed windows with title and shadow, and modal dialogs
// made of static texts, input lines and buttons. Texts are code page 437; a "~" pair in a
// button title marks its hot-key letter ("O~K~").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keyboard/keys.h"
#include "platform/video/backend.h"
#include "platform/video/screen.h"

namespace pc::tui {

// A rectangle of text cells (left, top, right, bottom), right and bottom not included.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(int col, int row) const {
    return col >= left && col < right && row >= top && row < bottom;
  }
};

// The commands a dialog closes with.
enum Command : int { cmNone = 0, cmOK = 10, cmCancel = 11, cmYes = 12, cmNo = 13 };

// A key (DOS style) or a mouse click on a screen cell (counted from 0).
struct Event {
  enum class Kind { Key, Click } kind = Kind::Key;
  Key key;
  int col = 0, row = 0;
  static Event ofKey(Key k) { return {Kind::Key, k, 0, 0}; }
  static Event click(int col, int row) { return {Kind::Click, {}, col, row}; }
};

// The next key from the keyboard, extended keys as one event, or a mouse click (reported
// while an Application exists, where the terminal or window can).
Event readEvent();

namespace colour {
inline constexpr std::uint8_t Desktop = 0x71, MenuBar = 0x70, Frame = 0x7F, Interior = 0x70,
                              Text = 0x70, Title = 0x7F, Shadow = 0x08, Input = 0x1F,
                              InputSelected = 0x2F, InputArrow = 0x1A, Button = 0x20,
                              ButtonDefault = 0x2B, ButtonFocused = 0x2F, ButtonHot = 0x2E,
                              ButtonShadow = 0x70;
}

// Drawing on the text page at an origin, clipped to the screen.
class Canvas {
 public:
  Canvas(TextPage& page, int originCol, int originRow)
      : page_(page), col_(originCol), row_(originRow) {}
  void put(int col, int row, std::uint8_t ch, std::uint8_t attr);
  void text(int col, int row, std::string_view cp437, std::uint8_t attr);
  void fill(const Rect& r, std::uint8_t ch, std::uint8_t attr);
  int originCol() const { return col_; }
  int originRow() const { return row_; }

 private:
  TextPage& page_;
  int col_, row_;
};

// The lines of a text broken at blanks (or "\n") to fit width; a word longer than the
// width is cut.
std::vector<std::string> wrapText(std::string_view text, int width);

class View {
 public:
  explicit View(Rect bounds) : bounds_(bounds) {}
  virtual ~View() = default;
  virtual void draw(Canvas& c, bool focused) const = 0;
  virtual bool focusable() const { return false; }
  virtual void focusGained() {}
  // A key for the focused view; true when it was used.
  virtual bool handleKey(Key) { return false; }
  // A click inside the view (relative to it).
  virtual void click(int, int) {}
  // The cursor position while focused (relative to the view), or false for none.
  virtual bool cursor(int&, int&) const { return false; }
  const Rect& bounds() const { return bounds_; }

 private:
  Rect bounds_;
};

class StaticText : public View {
 public:
  StaticText(Rect bounds, std::string text, bool centred = false)
      : View(bounds), text_(std::move(text)), centred_(centred) {}
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& text() const { return text_; }
  void draw(Canvas& c, bool focused) const override;

 private:
  std::string text_;
  bool centred_;
};

class InputLine : public View {
 public:
  InputLine(Rect bounds, std::string value, std::size_t maxLength);
  const std::string& value() const { return value_; }
  void draw(Canvas& c, bool focused) const override;
  bool focusable() const override { return true; }
  void focusGained() override;  // the whole text is selected: typing replaces it
  bool handleKey(Key k) override;
  void click(int col, int row) override;
  bool cursor(int& col, int& row) const override;
  std::size_t maxLength() const { return maxLength_; }
  // The characters typing puts into the line (code page 437).
  static bool accepts(std::uint8_t c) { return c >= 32 && c != 127; }

 private:
  void keepCursorVisible();
  std::string value_;
  std::size_t maxLength_;
  std::size_t cursor_ = 0, first_ = 0;
  bool selected_ = false, overwrite_ = false;
};

class Button : public View {
 public:
  Button(Rect bounds, std::string title, int command, bool isDefault = false);
  void draw(Canvas& c, bool focused) const override;
  bool focusable() const override { return true; }
  int command() const { return command_; }
  bool isDefault() const { return default_; }
  // The hot-key letter in upper case, or 0.
  char hotKey() const { return hot_; }

 private:
  std::string title_;
  int command_;
  bool default_;
  char hot_ = 0;
};

// A framed window with a title and a shadow, holding views positioned relative to it.
class Window {
 public:
  Window(Rect bounds, std::string title) : bounds_(bounds), title_(std::move(title)) {}
  virtual ~Window() = default;
  // Centred on the desktop (between the top and bottom rows).
  static Rect centred(int width, int height);

  template <class V, class... Args>
  V& insert(Args&&... args) {
    auto v = std::make_unique<V>(std::forward<Args>(args)...);
    V& ref = *v;
    views_.push_back(std::move(v));
    return ref;
  }
  void draw(TextPage& page) const;
  // The cursor on screen for the focused view; false when it shows none.
  bool cursor(int& col, int& row) const;
  const Rect& bounds() const { return bounds_; }
  const std::string& title() const { return title_; }

 protected:
  Rect bounds_;
  std::string title_;
  std::vector<std::unique_ptr<View>> views_;
  int focus_ = -1;  // index of the focused view
};

// A modal window: runs until a button, Enter (the default button), Esc (cancel) or a
// click on a button closes it.
class Dialog : public Window {
 public:
  using Window::Window;
  // Shows the dialog on the application's desktop and returns the closing command.
  int execute();
  // One event; the command that closes the dialog, or cmNone.
  int handleEvent(const Event& e);
  // The first view that takes the focus; where that is a button, the default button.
  void focusFirst();
  View* focused() const {
    return focus_ >= 0 ? views_[static_cast<std::size_t>(focus_)].get() : nullptr;
  }
  // The input line with the focus, as a text field on the screen; nullopt for none.
  std::optional<TextField> textField() const;

 private:
  void moveFocus(int step);
};

// The application: the desktop and the windows on it, bottom to top. There is one while
// a toolkit program runs.
class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  static Application* current();

  void setTopLine(std::string cp437, bool centred);
  void setBottomLine(std::string cp437);
  void addWindow(const Window& w);
  void removeWindow(const Window& w);
  // Draws the whole screen into the text page.
  void redraw();
  // Redraws and shows the screen at once (a terminal or window is updated before the next key).
  void show();

 private:
  std::string top_, bottom_;
  bool topCentred_ = false;
  std::vector<const Window*> windows_;
  Application* previous_;
};

enum class MessageKind { Warning, Error, Information, Confirmation };
namespace buttons {
inline constexpr unsigned Yes = 1, No = 2, OK = 4, Cancel = 8;
}
// The standard 40 x 9 message box: title by kind, the text centred, the buttons asked for.
int messageBox(std::string_view cp437, MessageKind kind, unsigned buttonSet);
// The dialog messageBox shows (for tests and callers that handle the events themselves);
// a wider one is as high as its text needs. The default button (Enter) is the first, or the
// one whose command defaultCommand names (cmNo, where "Ja" would destroy something).
std::unique_ptr<Dialog> makeMessageBox(std::string_view cp437, MessageKind kind, unsigned buttonSet,
                                       int width = 40, int defaultCommand = cmNone);

// A window that stays on the desktop while the program works; its one centred text can be
// changed and is shown at once.
class ProgressWindow : public Window {
 public:
  ProgressWindow(int width, int height, std::string title, Rect textArea);
  ~ProgressWindow() override;
  void setText(std::string cp437);
  const std::string& text() const { return text_->text(); }

 private:
  StaticText* text_;
};

}  // namespace pc::tui
