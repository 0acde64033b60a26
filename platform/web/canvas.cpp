/*
 * Turns the program's screen into pixels for the page's canvas and the page's queued input into
 * InputEvents. present only keeps a pointer to the screen and asks for a display frame; the
 * drawing itself happens in pump once that frame is due, or at once in scriptUsedUp. The Screen
 * must therefore outlive its use here, until close or the next present. The generation last seen
 * and a copy of the picture last drawn keep unchanged pictures from being sent again.
 */
#include "platform/web/canvas.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/cp437/cp437.h"
#include "platform/video/snapshot.h"
#include "platform/web/page.h"

namespace pc {

namespace {
constexpr int kW = Framebuffer::kWidth, kH = Framebuffer::kHeight;
// 25 rows of 16 lines take 400 of the 480, leaving a black band of 40 above and below.
constexpr int kTextTop = (kH - TextPage::kRows * 16) / 2;
// A program that never waits still gives the page a turn this often, for frames and input.
constexpr double kLongestBusyMs = 10;
}  // namespace

std::vector<std::uint8_t> canvasPicture(const Screen& s) {
  if (s.mode == ScreenMode::Graphics) return s.graphics.pixels;
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(kW * kH), 0);
  const std::vector<std::uint8_t> text = textPageColours(s.text);
  std::copy(text.begin(), text.end(), picture.begin() + kTextTop * kW);
  return picture;
}

bool CanvasBackend::open(const std::string& title, std::string&) {
  wobbel_video_open(title.c_str());
  open_ = true;
  dirty_ = true;
  return true;
}

void CanvasBackend::close() {
  if (open_) wobbel_video_close();
  open_ = false;
  screen_ = nullptr;
}

void CanvasBackend::present(const Screen& screen) {
  screen_ = &screen;
  if (open_ && wantsFrame(screen)) wobbel_request_frame();
}

void CanvasBackend::showFrame(const Screen& s) {
  seenGeneration_ = s.generation;
  std::vector<std::uint8_t> picture = canvasPicture(s);
  // Programs redraw the same picture over and over; only a different one is worth a frame,
  // and only the rows and columns that changed are put into the canvas.
  int left = kW, right = -1, top = kH, bottom = -1;
  // An empty shown_, as before the first frame, also counts as whole, so the comparison below
  // never indexes past its end.
  const bool whole = dirty_ || shown_.size() != picture.size();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * kW + x);
      if (!whole && picture[i] == shown_[i]) continue;
      // The bounds grow to one rectangle around all changes: pixels (10, 20) and (30, 25) give 21
      // x 6 from (10, 20).
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (right >= 0) {
    rgba_.resize(picture.size() * 4);
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * kW + x);
        const Rgb& c = kPalette[picture[i] & 15];
        rgba_[i * 4] = c.r;
        rgba_[i * 4 + 1] = c.g;
        rgba_[i * 4 + 2] = c.b;
        rgba_[i * 4 + 3] = 255;
      }
    wobbel_draw(rgba_.data(), left, top, right - left + 1, bottom - top + 1);
    shown_ = std::move(picture);
  }
  dirty_ = false;
  const TextPage& t = s.text;
  Cursor cursor;
  // The range check also guards the at call below. A hidden cursor keeps its other fields at 0, so
  // moving it while hidden sends nothing to the page.
  cursor.visible = s.mode == ScreenMode::Text && t.cursorVisible && t.cursorCol >= 1 &&
                   t.cursorCol <= TextPage::kCols && t.cursorRow >= 1 &&
                   t.cursorRow <= TextPage::kRows;
  if (cursor.visible) {
    cursor.col = t.cursorCol;
    cursor.row = t.cursorRow;
    cursor.colour = t.at(t.cursorCol, t.cursorRow).attr & 15;
  }
  if (!(cursor == cursor_)) wobbel_cursor(cursor.visible, cursor.col, cursor.row, cursor.colour);
  cursor_ = cursor;
}

void CanvasBackend::scriptUsedUp(const Screen& screen) {
  // The moment a headless run would end: the page keeps this picture, so it is drawn now.
  if (!open_) return;
  showFrame(screen);
  wobbel_script_used_up();
}

void CanvasBackend::takeEvents(std::vector<InputEvent>& out) {
  int kind = 0, value = 0, col = 0, row = 0;
  char name[16];
  while (wobbel_next_event(&kind, &value, &col, &row, name, sizeof name)) {
    InputEvent e;
    if (kind == 1) {
      const std::optional<Key> k = keyFromName(name);
      if (!k) continue;
      e.key = *k;
    } else if (kind == 2) {
      const int c = unicodeToCp437(static_cast<char32_t>(value));
      if (c < key::Space || c == 127) continue;  // no such character on the PC, or a control
      e.key = charKey(c);
    } else {
      e.kind = InputEvent::Kind::MouseDown;
      e.col = col;
      e.row = row;
    }
    out.push_back(e);
  }
}

void CanvasBackend::rest(int ms) {
  wobbel_sleep(ms);
  // Read after the sleep, so that time spent asleep does not count as busy.
  lastRest_ = emscripten_get_now();
}

void CanvasBackend::pump(int timeoutMs, std::vector<InputEvent>& out) {
  if (!open_) return;
  const double deadline = emscripten_get_now() + std::max(0, timeoutMs);
  for (;;) {
    if (screen_ && wobbel_frame_due() && wantsFrame(*screen_)) showFrame(*screen_);
    takeEvents(out);
    const double now = emscripten_get_now();
    if (!out.empty() || now >= deadline) {
      // Even with a timeout of 0 the page gets its turn: 10 ms after the last rest, rest(0) lets
      // it run and the loop then looks once more for frames and input before returning.
      if (now - lastRest_ < kLongestBusyMs) return;
      rest(0);
      continue;
    }
    // Rounded up: 0.4 ms left becomes 1, where 0 would spin until the deadline.
    rest(static_cast<int>(std::ceil(deadline - now)));
  }
}

bool CanvasBackend::keyHeld() { return wobbel_key_held() != 0; }

void CanvasBackend::reportMouse(bool on) { wobbel_report_mouse(on ? 1 : 0); }

void CanvasBackend::textField(const TextField* f) {
  if (!f) {
    wobbel_text_field(0, 0, 0, 0, 0, "", "");
    return;
  }
  wobbel_text_field(1, f->col, f->row, f->width, static_cast<int>(f->maxLength),
                    toUtf8(f->value).c_str(), toUtf8(f->accepted).c_str());
}

}  // namespace pc
