#include "platform/video/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/cp437/cp437.h"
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

const std::array<std::uint32_t, 16>& paletteArgb() {
  static const std::array<std::uint32_t, 16> table = [] {
    std::array<std::uint32_t, 16> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = argb(kPalette[i]);
    return t;
  }();
  return table;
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
    error = "no display for the window (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  videoInit_ = true;
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
    error = "no display for the window (SDL found only its " + driver + " driver)";
    return false;
  }

  int scale = scale_;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    while (scale > 1 && (kPageW * scale > usable.w || kPageH * scale > usable.h)) --scale;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kPageW * scale, kPageH * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kPageW / 2, kPageH / 2);
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_)
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kPageW, kPageH);
  if (!texture_) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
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
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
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

bool SdlWindow::capture(std::vector<std::uint32_t>& argb, int& width, int& height) {
  if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
  // After a present the back buffer's content is undefined: compose the frame once more.
  compose(shownMode_);
  argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                              width * static_cast<int>(sizeof(std::uint32_t))) == 0;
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
  if (!texture_) return;
  const std::uint64_t now = SDL_GetTicks64();
  if (!wantsFrame(screen, now)) return;
  if (now < nextFrameAt_) {
    pending_ = true;  // shown when its frame comes, by the next present or while pumping
    return;
  }
  showFrame(screen, now);
}

void SdlWindow::showFrame(const Screen& s, std::uint64_t now) {
  pending_ = false;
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
  void* raw = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &raw, &pitch) != 0) return;
  auto row = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(raw) +
                                            static_cast<std::ptrdiff_t>(y) * pitch);
  };
  const auto& pal = paletteArgb();
  if (s.mode == ScreenMode::Graphics) {
    const std::uint8_t* px = s.graphics.pixels.data();
    for (int y = 0; y < kPageH; ++y) {
      std::uint32_t* out = row(y);
      for (int x = 0; x < kPageW; ++x) out[x] = pal[*px++ & 15];
    }
  } else {
    const std::vector<std::uint8_t> rgb = renderTextPage(s.text);
    const std::uint8_t* in = rgb.data();
    for (int y = 0; y < kTextH; ++y) {
      std::uint32_t* out = row(y);
      for (int x = 0; x < kTextW; ++x, in += 3) out[x] = argb({in[0], in[1], in[2]});
    }
    const TextPage& t = s.text;
    if (cursorOn && t.cursorCol >= 1 && t.cursorCol <= TextPage::kCols && t.cursorRow >= 1 &&
        t.cursorRow <= TextPage::kRows) {
      // The underline cursor in the colour of the text under it.
      const std::uint32_t c = pal[t.at(t.cursorCol, t.cursorRow).attr & 15];
      for (int y = 14; y < 16; ++y) {
        std::uint32_t* out = row((t.cursorRow - 1) * 16 + y) + (t.cursorCol - 1) * 8;
        std::fill(out, out + 8, c);
      }
    }
  }
  SDL_UnlockTexture(texture_);
  compose(s.mode);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::compose(ScreenMode mode) {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  ViewRect page = fitPage(outW, outH);
  SDL_Rect src{0, 0, kPageW, kPageH};
  if (mode == ScreenMode::Text) {
    page = fitTextPage(page);
    src.h = kTextH;
  }
  const SDL_Rect dst{page.x, page.y, page.w, page.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, &src, &dst);
}

void SdlWindow::pump(int timeoutMs, std::vector<InputEvent>& out) {
  if (!window_) return;
  const std::uint64_t deadline =
      SDL_GetTicks64() + static_cast<std::uint64_t>(std::max(0, timeoutMs));
  for (;;) {
    std::uint64_t now = SDL_GetTicks64();
    std::uint64_t wakeAt = deadline;
    if (screen_) {
      if (pending_ || dirty_) wakeAt = std::min(wakeAt, std::max(now, nextFrameAt_));
      if (screen_->mode == ScreenMode::Text && screen_->text.cursorVisible)
        wakeAt = std::min(wakeAt, (now / kBlinkMs + 1) * kBlinkMs);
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
    default:
      break;
  }
}

}  // namespace pc
