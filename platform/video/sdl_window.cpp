#include "platform/video/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/cp437/cp437.h"
#include "platform/runtime/message.h"
#include "platform/video/snapshot.h"

namespace pc {

namespace {
constexpr int kPageW = Framebuffer::kWidth, kPageH = Framebuffer::kHeight;
constexpr int kTextW = TextPage::kCols * 8, kTextH = TextPage::kRows * 16;
constexpr std::uint64_t kBlinkMs = 267;  // the VGA cursor: 16 frames on, 16 off at 60 Hz

bool cursorPhaseOn(std::uint64_t now) { return (now / kBlinkMs) % 2 == 0; }

std::uint32_t argb(const Rgb& c) {
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

ViewRect fitPage(int outW, int outH) {
  if (outW <= 0 || outH <= 0) return {};
  int scale = std::min(outW / kPageW, outH / kPageH);
  int w, h;
  if (scale >= 1) {
    w = kPageW * scale;
    h = kPageH * scale;
  } else if (outW * kPageH <= outH * kPageW) {  // narrower than 4:3
    w = outW;
    h = outW * kPageH / kPageW;
  } else {
    h = outH;
    w = outH * kPageW / kPageH;
  }
  return {(outW - w) / 2, (outH - h) / 2, w, h};
}

ViewRect fitTextPage(const ViewRect& page) {
  int h = page.h * kTextH / kPageH;
  return {page.x, page.y + (page.h - h) / 2, page.w, h};
}

std::optional<Key> keyForSdl(std::int32_t keycode, std::uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool numLock = (modifiers & KMOD_NUM) != 0;
  if (keycode >= SDLK_F1 && keycode <= SDLK_F10)
    return extendedKey(scan::F1 + static_cast<int>(keycode - SDLK_F1));
  switch (keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return charKey(key::Enter);
    case SDLK_ESCAPE:
      return charKey(key::Esc);
    case SDLK_BACKSPACE:
      return charKey(key::Backspace);
    case SDLK_TAB:
      return shift ? extendedKey(scan::ShiftTab) : charKey(key::Tab);
    case SDLK_F11:
      return extendedKey(scan::F11);
    case SDLK_F12:
      return extendedKey(scan::F12);
    case SDLK_UP:
      return extendedKey(scan::Up);
    case SDLK_DOWN:
      return extendedKey(scan::Down);
    case SDLK_LEFT:
      return extendedKey(scan::Left);
    case SDLK_RIGHT:
      return extendedKey(scan::Right);
    case SDLK_HOME:
      return extendedKey(scan::Home);
    case SDLK_END:
      return extendedKey(scan::End);
    case SDLK_PAGEUP:
      return extendedKey(scan::PgUp);
    case SDLK_PAGEDOWN:
      return extendedKey(scan::PgDn);
    case SDLK_INSERT:
      return extendedKey(scan::Insert);
    case SDLK_DELETE:
      return extendedKey(scan::Delete);
    default:
      break;
  }
  // Without Num Lock the keypad is the cursor block; with it, its digits come as text.
  if (numLock) return std::nullopt;
  switch (keycode) {
    case SDLK_KP_8:
      return extendedKey(scan::Up);
    case SDLK_KP_2:
      return extendedKey(scan::Down);
    case SDLK_KP_4:
      return extendedKey(scan::Left);
    case SDLK_KP_6:
      return extendedKey(scan::Right);
    case SDLK_KP_7:
      return extendedKey(scan::Home);
    case SDLK_KP_1:
      return extendedKey(scan::End);
    case SDLK_KP_9:
      return extendedKey(scan::PgUp);
    case SDLK_KP_3:
      return extendedKey(scan::PgDn);
    case SDLK_KP_0:
      return extendedKey(scan::Insert);
    case SDLK_KP_PERIOD:
      return extendedKey(scan::Delete);
    default:
      return std::nullopt;
  }
}

void keysFromText(std::string_view utf8, std::vector<InputEvent>& out) {
  for (std::size_t i = 0; i < utf8.size();) {
    int c = unicodeToCp437(detail::decodeUtf8(utf8, i));
    if (c < key::Space || c == 127) continue;  // no such character on the PC, or a control
    out.push_back({InputEvent::Kind::KeyDown, charKey(c)});
  }
}

SdlWindow::SdlWindow(int scale) : scale_(std::max(1, scale)) {}

SdlWindow::~SdlWindow() { close(); }

bool SdlWindow::open(const std::string& title, std::string& error) {
  // SDL would fall back to an invisible offscreen window; without a display say so instead.
  const bool driverChosen = envSet("SDL_VIDEODRIVER");
  if (!driverChosen && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
    error = withDetail("Kein Bildschirm für das Fenster",
                       "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt");
    return false;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The window class (X11) and app id (Wayland) name the program's desktop entry, so that a
  // dock groups the window with it. SDL reads them from the environment as its video starts;
  // they go again at once, so that a program started from this one names its own.
  const std::string appId = std::string(WOBBEL_APP_ID ".") + title;
  std::vector<const char*> setHere;
  for (const char* var : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"})
    if (!envSet(var) && setenv(var, appId.c_str(), 1) == 0) setHere.push_back(var);
  const int init = SDL_InitSubSystem(SDL_INIT_VIDEO);
  for (const char* var : setHere) unsetenv(var);
  if (init != 0) {
    error = withDetail("Das Fenster lässt sich nicht öffnen", SDL_GetError());
    return false;
  }
  videoInit_ = true;
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
    error = withDetail("Kein Bildschirm für das Fenster", "SDL hat nur den Treiber " + driver);
    return false;
  }

  // Where the system has a framebuffer of its own (X11 through shared memory), it is far
  // cheaper than a texture drawn by a software OpenGL, as under Xvfb or in a VM.
  if (driver == "x11" || driver == "offscreen") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  int scale = scale_;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    while (scale > 1 && (kPageW * scale > usable.w || kPageH * scale > usable.h)) --scale;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kPageW * scale, kPageH * scale, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    error = withDetail("Das Fenster lässt sich nicht öffnen", SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kPageW / 2, kPageH / 2);
  if (!SDL_GetWindowSurface(window_)) {
    error = withDetail("In das Fenster lässt sich nicht zeichnen", SDL_GetError());
    return false;
  }
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    frameMs_ = static_cast<std::uint64_t>((1000 + mode.refresh_rate - 1) / mode.refresh_rate);
  SDL_StartTextInput();
  dirty_ = true;
  return true;
}

void SdlWindow::close() {
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  screen_ = nullptr;
  if (videoInit_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoInit_ = false;
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
}

bool SdlWindow::fullScreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SdlWindow::capture(std::vector<std::uint32_t>& pixels, int& width, int& height) {
  SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
  if (!surface || SDL_LockSurface(surface) != 0) return false;
  width = surface->w;
  height = surface->h;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  const int bpp = surface->format->BytesPerPixel;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = static_cast<const std::uint8_t*>(surface->pixels) +
                              static_cast<std::ptrdiff_t>(y) * surface->pitch + x * bpp;
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, p, static_cast<std::size_t>(std::min(bpp, 4)));
      Uint8 r, g, b;
      SDL_GetRGB(pixel, surface->format, &r, &g, &b);
      pixels[static_cast<std::size_t>(y * width + x)] = argb(Rgb{r, g, b});
    }
  SDL_UnlockSurface(surface);
  return true;
}

void SdlWindow::toggleFullScreen() {
  SDL_SetWindowFullscreen(window_, fullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  dirty_ = true;
}

bool SdlWindow::wantsFrame(const Screen& s, std::uint64_t now) const {
  if (dirty_ || s.generation != seenGeneration_) return true;
  return s.mode == ScreenMode::Text && s.text.cursorVisible && cursorPhaseOn(now) != shownCursorOn_;
}

void SdlWindow::present(const Screen& screen) {
  screen_ = &screen;
  if (!window_) return;
  const std::uint64_t now = SDL_GetTicks64();
  if (!wantsFrame(screen, now)) return;
  // Too early: the frame is shown when it comes, by the next present or while pumping.
  if (now >= nextFrameAt_) showFrame(screen, now);
}

void SdlWindow::showFrame(const Screen& s, std::uint64_t now) {
  seenGeneration_ = s.generation;
  nextFrameAt_ = now + frameMs_;
  const bool cursorOn = s.mode == ScreenMode::Text && s.text.cursorVisible && cursorPhaseOn(now);
  // Programs redraw the same picture over and over; only a different one is worth a frame.
  if (!dirty_ && sameAsShown(s, cursorOn)) return;
  draw(s, cursorOn);
  shownMode_ = s.mode;
  if (s.mode == ScreenMode::Graphics)
    shownPixels_ = s.graphics.pixels;
  else
    shownText_ = s.text;
  shownCursorOn_ = cursorOn;
  dirty_ = false;
  ++framesShown_;
}

bool SdlWindow::sameAsShown(const Screen& s, bool cursorOn) const {
  if (s.mode != shownMode_) return false;
  if (s.mode == ScreenMode::Graphics) return s.graphics.pixels == shownPixels_;
  const TextPage& t = s.text;
  return cursorOn == shownCursorOn_ && t.cells == shownText_.cells &&
         (!cursorOn ||
          (t.cursorCol == shownText_.cursorCol && t.cursorRow == shownText_.cursorRow));
}

void SdlWindow::draw(const Screen& s, bool cursorOn) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // anew after every resize
  if (!surface) return;
  std::vector<std::uint8_t> text;
  const std::uint8_t* page = s.graphics.pixels.data();
  int pageH = kPageH;
  ViewRect view = fitPage(surface->w, surface->h);
  if (s.mode == ScreenMode::Text) {
    text = textPageColours(s.text);
    const TextPage& t = s.text;
    if (cursorOn && t.cursorCol >= 1 && t.cursorCol <= TextPage::kCols && t.cursorRow >= 1 &&
        t.cursorRow <= TextPage::kRows) {
      // The underline cursor in the colour of the text under it.
      const std::uint8_t c = t.at(t.cursorCol, t.cursorRow).attr & 15;
      for (int y = 14; y < 16; ++y)
        std::fill_n(text.begin() + ((t.cursorRow - 1) * 16 + y) * kTextW + (t.cursorCol - 1) * 8, 8,
                    c);
    }
    page = text.data();
    pageH = kTextH;
    view = fitTextPage(view);
  }

  // Drawn in 32 bits; a window of another depth gets a converted copy.
  SDL_Surface* target = surface;
  SDL_Surface* shadow = nullptr;
  if (surface->format->BytesPerPixel != 4) {
    shadow =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!shadow) return;
    target = shadow;
  }
  std::array<std::uint32_t, 16> colours;
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = SDL_MapRGB(target->format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  if (view.w > 0 && view.h > 0 && SDL_LockSurface(target) == 0) {
    // Nearest pixel: whole factors repeat every pixel and every row the same number of times.
    std::vector<int> column(static_cast<std::size_t>(view.w));
    for (int x = 0; x < view.w; ++x) column[static_cast<std::size_t>(x)] = x * kPageW / view.w;
    int lastSource = -1;
    std::uint32_t* lastRow = nullptr;
    for (int y = 0; y < view.h; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target->pixels) +
                                                   static_cast<std::ptrdiff_t>(view.y + y) *
                                                       target->pitch) +
                  view.x;
      const int source = y * pageH / view.h;
      if (source == lastSource) {
        std::memcpy(out, lastRow, static_cast<std::size_t>(view.w) * sizeof(std::uint32_t));
        continue;
      }
      const std::uint8_t* in = page + static_cast<std::ptrdiff_t>(source) * kPageW;
      for (int x = 0; x < view.w; ++x)
        out[x] = colours[in[column[static_cast<std::size_t>(x)]] & 15];
      lastSource = source;
      lastRow = out;
    }
    SDL_UnlockSurface(target);
  }
  if (shadow) {
    SDL_BlitSurface(shadow, nullptr, surface, nullptr);
    SDL_FreeSurface(shadow);
  }
  SDL_UpdateWindowSurface(window_);
}

void SdlWindow::pump(int timeoutMs, std::vector<InputEvent>& out) {
  if (!window_) return;
  const std::uint64_t deadline =
      SDL_GetTicks64() + static_cast<std::uint64_t>(std::max(0, timeoutMs));
  for (;;) {
    std::uint64_t now = SDL_GetTicks64();
    std::uint64_t wakeAt = deadline;
    if (screen_) {
      // A frame that is due waits for its display frame; a blinking cursor wakes for its turn.
      if (wantsFrame(*screen_, now))
        wakeAt = std::min(wakeAt, std::max(now, nextFrameAt_));
      else if (screen_->mode == ScreenMode::Text && screen_->text.cursorVisible)
        wakeAt = std::min(wakeAt, std::max((now / kBlinkMs + 1) * kBlinkMs, nextFrameAt_));
    }
    SDL_Event e;
    const bool got = wakeAt > now ? SDL_WaitEventTimeout(&e, static_cast<int>(wakeAt - now)) != 0
                                  : SDL_PollEvent(&e) != 0;
    if (got) {
      handle(e, out);
      while (SDL_PollEvent(&e)) handle(e, out);
    }
    now = SDL_GetTicks64();
    if (screen_ && now >= nextFrameAt_ && wantsFrame(*screen_, now)) showFrame(*screen_, now);
    if (!out.empty() || now >= deadline) return;
  }
}

void SdlWindow::suspend() {
  if (window_) SDL_HideWindow(window_);
}

void SdlWindow::resume() {
  if (!window_) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  dirty_ = true;
}

void SdlWindow::mouseEvent(int x, int y, std::vector<InputEvent>& out) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const ViewRect view = fitTextPage(fitPage(w, h));
  if (view.w <= 0 || view.h <= 0 || x < view.x || y < view.y || x >= view.x + view.w ||
      y >= view.y + view.h)
    return;
  InputEvent e;
  e.kind = InputEvent::Kind::MouseDown;
  e.col = (x - view.x) * TextPage::kCols / view.w + 1;
  e.row = (y - view.y) * TextPage::kRows / view.h + 1;
  out.push_back(e);
}

void SdlWindow::handle(const SDL_Event& e, std::vector<InputEvent>& out) {
  switch (e.type) {
    case SDL_QUIT:
      if (!quitSent_) out.push_back({InputEvent::Kind::Quit, {}});
      quitSent_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          if (!quitSent_) out.push_back({InputEvent::Kind::Quit, {}});
          quitSent_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          heldScancode_ = 0;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      heldScancode_ = k.scancode;
      const bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
      if ((enter && (k.mod & KMOD_ALT)) || k.sym == SDLK_F11) {
        if (!e.key.repeat) toggleFullScreen();
        break;
      }
      if (auto key = keyForSdl(k.sym, k.mod)) out.push_back({InputEvent::Kind::KeyDown, *key});
      break;
    }
    case SDL_KEYUP:
      if (e.key.keysym.scancode == heldScancode_) heldScancode_ = 0;
      break;
    case SDL_TEXTINPUT:
      keysFromText(e.text.text, out);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (mouse_ && e.button.button == SDL_BUTTON_LEFT) mouseEvent(e.button.x, e.button.y, out);
      break;
    default:
      break;
  }
}

}  // namespace pc
