#include "platform/video/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437/cp437.h"
#include "platform/runtime/message.h"
#include "platform/video/snapshot.h"

#ifdef WOBBEL_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#endif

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

#ifdef WOBBEL_X11
// The window on X11. Xlib's own handler of a failed request prints the error and ends the
// program, and once the window has been destroyed from outside (xdotool windowclose, a
// crashing window manager) every request on it fails; that is taken as the window's close.
struct X11Window {
  Display* display = nullptr;
  ::Window id = 0;
  bool destroyed = false;
  XErrorHandler previous = nullptr;
};
X11Window x11;

int onX11Error(Display* display, XErrorEvent* error) {
  if (x11.id != 0 && (error->resourceid == x11.id || x11.destroyed)) {
    x11.destroyed = true;
    return 0;
  }
  return x11.previous ? x11.previous(display, error) : 0;
}

void attachX11(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  x11.display = info.info.x11.display;
  x11.id = info.info.x11.window;
  x11.destroyed = false;
  x11.previous = XSetErrorHandler(onX11Error);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // for the window's DestroyNotify
}

// After the window is freed: its last errors are taken here, before SDL puts back the
// handler it found when it closes the display.
void detachX11() {
  if (!x11.display) return;
  XSync(x11.display, False);
  XSetErrorHandler(x11.previous);
  x11 = {};
}

bool destroyedFromOutside() { return x11.destroyed; }

// The characters of utf8 below limit, a dash for each of the others.
std::string narrowed(const std::string& utf8, char32_t limit) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = detail::decodeUtf8(utf8, i);
    out += c < limit ? static_cast<char>(c) : '-';
  }
  return out;
}

// SDL converts the title by the C library's locale, which the programs leave at "C": a name
// beyond ASCII ("Uhr lesen – Mia") came out garbled, and SDL kept the converted copy of every
// such title. SDL is given the title's ASCII form, and it is set here as UTF-8 (_NET_WM_NAME),
// and as Latin-1 for older window managers (WM_NAME), a dash for the characters it lacks.
std::string titleForSdl(const std::string& utf8, bool onX11) {
  return onX11 ? narrowed(utf8, 128) : utf8;
}
bool titleSetHere() { return x11.display != nullptr; }

void setX11Title(const std::string& utf8) {
  if (!x11.display || x11.destroyed) return;
  const std::string latin1 = narrowed(utf8, 256);
  const auto bytes = [](const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
  };
  XChangeProperty(x11.display, x11.id, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes(latin1),
                  static_cast<int>(latin1.size()));
  XChangeProperty(x11.display, x11.id, XInternAtom(x11.display, "_NET_WM_NAME", False),
                  XInternAtom(x11.display, "UTF8_STRING", False), 8, PropModeReplace, bytes(utf8),
                  static_cast<int>(utf8.size()));
  XFlush(x11.display);
}

bool isOurDestroyNotify(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == x11.id;
}
#else
std::string titleForSdl(const std::string& utf8, bool) { return utf8; }
bool titleSetHere() { return false; }
void setX11Title(const std::string&) {}
void attachX11(SDL_Window*) {}
void detachX11() {}
bool destroyedFromOutside() { return false; }
bool isOurDestroyNotify(const SDL_Event&) { return false; }
#endif

// On X11 a wait for events is one wait on the server's connection, where SDL's own wait
// reads it about fifteen times: a running clock rests a hundred times a second.
bool waitsOnConnection() {
#ifdef WOBBEL_X11
  return x11.display != nullptr;
#else
  return false;
#endif
}

// Waits up to timeoutMs for an event; false when none can have come.
bool waitForEvent(int timeoutMs) {
#ifdef WOBBEL_X11
  if (x11.display) {
    pollfd connection{ConnectionNumber(x11.display), POLLIN, 0};
    return poll(&connection, 1, timeoutMs) != 0;
  }
#endif
  return SDL_WaitEventTimeout(nullptr, timeoutMs) != 0;
}
}  // namespace

ViewRect fitPicture(int outW, int outH, int picW, int picH, Fit fit) {
  if (outW <= 0 || outH <= 0 || picW <= 0 || picH <= 0) return {};
  const int scale = std::min(outW / picW, outH / picH);
  int w, h;
  if (fit == Fit::Whole && scale >= 1) {
    w = picW * scale;
    h = picH * scale;
  } else if (outW * picH <= outH * picW) {  // narrower than the picture's shape
    w = outW;
    h = std::min(outH, (2 * outW * picH + picW) / (2 * picW));
  } else {
    h = outH;
    w = std::min(outW, (2 * outH * picW + picH) / (2 * picH));
  }
  return {(outW - w) / 2, (outH - h) / 2, w, h};
}

std::vector<Tap> sharpTaps(int in, int out) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(0, out)));
  if (in <= 0 || out <= 0) return taps;
  const int k = std::max(1, out / in);
  const std::int64_t mid = std::int64_t{in} * k;  // the picture after the whole factor
  for (int o = 0; o < out; ++o) {
    // The centre of output pixel o in the pixels of the middle picture, in units of
    // 1 / (2 out): (2o + 1) mid / (2 out) - 1/2.
    const std::int64_t at = (2 * std::int64_t{o} + 1) * mid - out;
    Tap& t = taps[static_cast<std::size_t>(o)];
    if (at <= 0) {
      t = {0, 0, 0};
      continue;
    }
    const std::int64_t m = at / (2 * out), rest = at % (2 * out);
    const std::int64_t next = std::min(m + 1, mid - 1);
    t.first = static_cast<int>(m / k);
    t.second = static_cast<int>(next / k);
    t.share = t.first == t.second ? 0 : static_cast<int>((rest * 256 + out) / (2 * out));
    if (t.share == 0) t.second = t.first;
    if (t.share >= 256) t = {t.second, t.second, 0};
  }
  return taps;
}

WindowSize newWindowSize(int areaW, int areaH, int asked, Fit fit) {
  constexpr int kMostH = 3 * Framebuffer::kHeight;
  // The largest size of exactly 4:3 (a height divisible by 3) that the area holds.
  int h = std::min({areaH, areaW * 3 / 4, asked > 0 ? asked * Framebuffer::kHeight : kMostH});
  if (fit == Fit::Whole) h = h / Framebuffer::kHeight * Framebuffer::kHeight;
  h = std::max(h - h % 3, Framebuffer::kHeight / 2);
  WindowSize size{h / 3 * 4, h, false};
  size.tooLarge = asked > 0 && size.h < asked * Framebuffer::kHeight;
  return size;
}

std::uint64_t frameIntervalMs(int refreshRate) {
  if (refreshRate <= 0) refreshRate = 60;
  // Rounded up: a shorter interval would let two frames into one of the display's.
  return static_cast<std::uint64_t>((1000 + refreshRate - 1) / refreshRate);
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

SdlWindow::SdlWindow(int scale, Fit fit, bool fullScreen)
    : scale_(std::max(0, scale)), fit_(fit), startFullScreen_(fullScreen) {}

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

  const std::string& shown = title_.empty() ? title : title_;
  window_ = SDL_CreateWindow(titleForSdl(shown, driver == "x11").c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, kPageW, kPageH,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!window_) {
    error = withDetail("Das Fenster lässt sich nicht öffnen", SDL_GetError());
    return false;
  }
  placeWindow(title);
  SDL_SetWindowMinimumSize(window_, kPageW / 2, kPageH / 2);
  if (!SDL_GetWindowSurface(window_)) {
    error = withDetail("In das Fenster lässt sich nicht zeichnen", SDL_GetError());
    return false;
  }
  if (driver == "x11") attachX11(window_);
  setX11Title(shown);
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0)
    frameMs_ = frameIntervalMs(mode.refresh_rate);
  SDL_StartTextInput();
  dirty_ = true;
  return true;
}

// As large as the work area allows, less the window's frame where the system says how large
// that is; shown only then, centred.
void SdlWindow::placeWindow(const std::string& program) {
  SDL_Rect area{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
    area = {0, 0, 3 * kPageW, 3 * kPageH};
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    area.w -= left + right;
    area.h -= top + bottom;
  }
  const WindowSize size = newWindowSize(area.w, area.h, scale_, fit_);
  if (size.tooLarge)
    std::fprintf(
        stderr, "%s: %s\n", program.c_str(),
        withDetail("Der Bildschirm ist für PC_SCALE=" + std::to_string(scale_) +
                       " zu klein, das Fenster wird " + std::to_string(size.w) + " x " +
                       std::to_string(size.h) + " Pixel groß",
                   "Arbeitsfläche " + std::to_string(area.w) + " x " + std::to_string(area.h))
            .c_str());
  SDL_SetWindowSize(window_, size.w, size.h);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  if (startFullScreen_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowWindow(window_);
}

void SdlWindow::setTitle(const std::string& utf8) {
  title_ = utf8;
  if (!window_) return;
  SDL_SetWindowTitle(window_, titleForSdl(utf8, titleSetHere()).c_str());
  setX11Title(utf8);
}

void SdlWindow::close() {
  // A window destroyed from outside is still SDL's to free; the server's complaints about
  // that are ignored.
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  screen_ = nullptr;
  detachX11();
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
  eventsMayWait_ = true;
}

bool SdlWindow::wantsFrame(const Screen& s, std::uint64_t now) const {
  if (dirty_ || s.generation != seenGeneration_) return true;
  return s.mode == ScreenMode::Text && s.text.cursorVisible && cursorPhaseOn(now) != shownCursorOn_;
}

void SdlWindow::present(const Screen& screen) {
  screen_ = &screen;
  if (!window_ || destroyedFromOutside()) return;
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
  eventsMayWait_ = true;  // drawing talks to the display, which may bring events along
  if (s.mode == ScreenMode::Graphics) {
    draw(s.graphics.pixels);
  } else {
    std::vector<std::uint8_t> text = textPageColours(s.text);
    const TextPage& t = s.text;
    if (cursorOn && t.cursorCol >= 1 && t.cursorCol <= TextPage::kCols && t.cursorRow >= 1 &&
        t.cursorRow <= TextPage::kRows) {
      // The underline cursor in the colour of the text under it.
      const std::uint8_t c = t.at(t.cursorCol, t.cursorRow).attr & 15;
      for (int y = 14; y < 16; ++y)
        std::fill_n(text.begin() + ((t.cursorRow - 1) * 16 + y) * kTextW + (t.cursorCol - 1) * 8, 8,
                    c);
    }
    draw(text);
    shownText_ = s.text;
  }
  shownMode_ = s.mode;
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

namespace {
std::uint32_t* rowOf(SDL_Surface* s, int y) {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * s->pitch);
}

std::uint32_t packed(const SDL_PixelFormat* f, unsigned r, unsigned g, unsigned b) {
  return (r << f->Rshift) | (g << f->Gshift) | (b << f->Bshift) | f->Amask;
}

// The output pixels [first, end) on one axis that show the source pixels [from, to).
std::pair<int, int> outputsOf(const std::vector<Tap>& taps, int from, int to) {
  int first = static_cast<int>(taps.size()), end = 0;
  for (int o = 0; o < static_cast<int>(taps.size()); ++o) {
    const Tap& t = taps[static_cast<std::size_t>(o)];
    if (t.second >= from && t.first < to) {
      first = std::min(first, o);
      end = o + 1;
    }
  }
  return {first, std::max(first, end)};
}

// The output pixels [x0, x1) x [y0, y1) of the view: each the mix of the up to four page
// pixels that its taps name.
void drawSharp(const std::vector<std::uint8_t>& page, const ViewRect& view,
               const std::vector<Tap>& columns, const std::vector<Tap>& rows, const SDL_Rect& part,
               SDL_Surface* target) {
  const SDL_PixelFormat* f = target->format;
  std::array<std::uint32_t, 16> pure;
  for (std::size_t i = 0; i < pure.size(); ++i)
    pure[i] = packed(f, kPalette[i].r, kPalette[i].g, kPalette[i].b);
  for (int oy = part.y; oy < part.y + part.h; ++oy) {
    const Tap& r = rows[static_cast<std::size_t>(oy)];
    const std::uint8_t* a = page.data() + static_cast<std::ptrdiff_t>(r.first) * kPageW;
    const std::uint8_t* b = page.data() + static_cast<std::ptrdiff_t>(r.second) * kPageW;
    std::uint32_t* out = rowOf(target, view.y + oy) + view.x;
    for (int ox = part.x; ox < part.x + part.w; ++ox) {
      const Tap& c = columns[static_cast<std::size_t>(ox)];
      if (r.share == 0 && c.share == 0) {
        out[ox] = pure[a[c.first] & 15];
        continue;
      }
      const Rgb& p00 = kPalette[a[c.first] & 15];
      const Rgb& p01 = kPalette[a[c.second] & 15];
      const Rgb& p10 = kPalette[b[c.first] & 15];
      const Rgb& p11 = kPalette[b[c.second] & 15];
      const unsigned cs = static_cast<unsigned>(c.share), rs = static_cast<unsigned>(r.share);
      auto mix = [&](unsigned v00, unsigned v01, unsigned v10, unsigned v11) {
        const unsigned upper = v00 * (256 - cs) + v01 * cs, lower = v10 * (256 - cs) + v11 * cs;
        return (upper * (256 - rs) + lower * rs + 32768) >> 16;
      };
      out[ox] = packed(f, mix(p00.r, p01.r, p10.r, p11.r), mix(p00.g, p01.g, p10.g, p11.g),
                       mix(p00.b, p01.b, p10.b, p11.b));
    }
  }
}

// The source pixels [from, to) that cover each output pixel of a reduction of `in` pixels to
// `out`, with their shares: in units where an output pixel is `in` wide and a source pixel
// `out`, so every output pixel's shares add up to `in`.
struct Share {
  int source, weight;
};
std::vector<std::vector<Share>> reductionShares(int in, int out) {
  std::vector<std::vector<Share>> shares(static_cast<std::size_t>(out));
  for (int o = 0; o < out; ++o) {
    const int begin = o * in, end = (o + 1) * in;
    for (int i = begin / out; i * out < end; ++i)
      shares[static_cast<std::size_t>(o)].push_back(
          {i, std::min(end, (i + 1) * out) - std::max(begin, i * out)});
  }
  return shares;
}

// A picture smaller than the page: each output pixel the average of the page pixels under it,
// so that a line one pixel wide stays visible, lighter.
void drawReduced(const std::vector<std::uint8_t>& page, int pageH, const ViewRect& view,
                 SDL_Surface* target) {
  const auto columns = reductionShares(kPageW, view.w);
  const auto rows = reductionShares(pageH, view.h);
  const std::uint32_t total =
      static_cast<std::uint32_t>(kPageW) * static_cast<std::uint32_t>(pageH);
  std::vector<std::array<std::uint32_t, 3>> sum(static_cast<std::size_t>(view.w));
  for (int oy = 0; oy < view.h; ++oy) {
    std::fill(sum.begin(), sum.end(), std::array<std::uint32_t, 3>{});
    for (const Share& row : rows[static_cast<std::size_t>(oy)]) {
      const std::uint8_t* in = page.data() + static_cast<std::ptrdiff_t>(row.source) * kPageW;
      for (int ox = 0; ox < view.w; ++ox)
        for (const Share& col : columns[static_cast<std::size_t>(ox)]) {
          const Rgb& c = kPalette[in[col.source] & 15];
          const auto w = static_cast<std::uint32_t>(row.weight * col.weight);
          auto& acc = sum[static_cast<std::size_t>(ox)];
          acc[0] += c.r * w;
          acc[1] += c.g * w;
          acc[2] += c.b * w;
        }
    }
    std::uint32_t* out = rowOf(target, view.y + oy) + view.x;
    for (int ox = 0; ox < view.w; ++ox) {
      const auto& acc = sum[static_cast<std::size_t>(ox)];
      auto mean = [&](int i) {
        return static_cast<Uint8>((acc[static_cast<std::size_t>(i)] + total / 2) / total);
      };
      out[ox] = SDL_MapRGB(target->format, mean(0), mean(1), mean(2));
    }
  }
}

// The bands of rows that differ between two pages, each with the columns that differ in it.
std::vector<SDL_Rect> changedBands(const std::vector<std::uint8_t>& page,
                                   const std::vector<std::uint8_t>& shown, int pageH) {
  std::vector<SDL_Rect> bands;
  bool open = false;
  for (int y = 0; y < pageH; ++y) {
    const std::uint8_t* a = page.data() + static_cast<std::ptrdiff_t>(y) * kPageW;
    const std::uint8_t* b = shown.data() + static_cast<std::ptrdiff_t>(y) * kPageW;
    if (std::memcmp(a, b, kPageW) == 0) {
      open = false;
      continue;
    }
    int first = 0, last = kPageW - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    if (!open) bands.push_back({first, y, last + 1 - first, 0});
    SDL_Rect& band = bands.back();
    const int right = std::max(band.x + band.w, last + 1);
    band.x = std::min(band.x, first);
    band.w = right - band.x;
    band.h = y + 1 - band.y;
    open = true;
  }
  return bands;
}
}  // namespace

void SdlWindow::draw(const std::vector<std::uint8_t>& page) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // anew after every resize
  if (!surface) return;
  const int pageH = static_cast<int>(page.size()) / kPageW;
  const ViewRect view = fitPicture(surface->w, surface->h, kPageW, pageH, fit_);
  const bool enlarged = view.w >= kPageW && view.h >= pageH;
  if (enlarged && (view != tapsView_ || pageH != tapsPageH_)) {
    columnTaps_ = sharpTaps(kPageW, view.w);
    rowTaps_ = sharpTaps(pageH, view.h);
    tapsView_ = view;
    tapsPageH_ = pageH;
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
  // Mostly a few rows change (a clock's hands and readout): only those are drawn and sent.
  const bool partial =
      !dirty_ && !shadow && enlarged && view == shownView_ && page.size() == shownPixels_.size();
  std::vector<SDL_Rect> parts;
  if (partial) {
    for (const SDL_Rect& band : changedBands(page, shownPixels_, pageH)) {
      const auto [x0, x1] = outputsOf(columnTaps_, band.x, band.x + band.w);
      const auto [y0, y1] = outputsOf(rowTaps_, band.y, band.y + band.h);
      if (x1 > x0 && y1 > y0) parts.push_back({x0, y0, x1 - x0, y1 - y0});
    }
  } else {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    if (enlarged) parts.push_back({0, 0, view.w, view.h});
  }
  if (view.w > 0 && view.h > 0 && SDL_LockSurface(target) == 0) {
    if (enlarged)
      for (const SDL_Rect& part : parts) drawSharp(page, view, columnTaps_, rowTaps_, part, target);
    else
      drawReduced(page, pageH, view, target);
    SDL_UnlockSurface(target);
  }
  if (shadow) {
    SDL_BlitSurface(shadow, nullptr, surface, nullptr);
    SDL_FreeSurface(shadow);
  }
  if (partial) {
    for (SDL_Rect& part : parts) part = {view.x + part.x, view.y + part.y, part.w, part.h};
    if (!parts.empty())
      SDL_UpdateWindowSurfaceRects(window_, parts.data(), static_cast<int>(parts.size()));
  } else {
    SDL_UpdateWindowSurface(window_);
  }
  shownPixels_ = page;
  shownView_ = view;
}

void SdlWindow::pump(int timeoutMs, std::vector<InputEvent>& out) {
  if (!window_) return;
  const std::uint64_t deadline =
      SDL_GetTicks64() + static_cast<std::uint64_t>(std::max(0, timeoutMs));
  for (;;) {
    std::uint64_t now = SDL_GetTicks64();
    // SDL reads the display's connection again and again for each look at its queue, so it
    // is looked at only when something may have come: after a wake by the connection, after
    // drawing (which talks to the display), when asked for what is there, and now and then
    // for SDL's own timers (a change of focus settles after 200 ms).
    if (eventsMayWait_ || timeoutMs == 0 || now >= lookedAt_ + 100) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) handle(e, out);
      if (destroyedFromOutside()) quit(out);
      eventsMayWait_ = !waitsOnConnection();
      lookedAt_ = now;
    }
    const bool live = screen_ && !destroyedFromOutside();
    if (live && now >= nextFrameAt_ && wantsFrame(*screen_, now)) {
      showFrame(*screen_, now);
      continue;
    }
    if (!out.empty() || now >= deadline) return;
    std::uint64_t wakeAt = deadline;
    if (live) {
      // A frame that is due waits for its display frame; a blinking cursor wakes for its turn.
      if (wantsFrame(*screen_, now))
        wakeAt = std::min(wakeAt, nextFrameAt_);
      else if (screen_->mode == ScreenMode::Text && screen_->text.cursorVisible)
        wakeAt = std::min(wakeAt, std::max((now / kBlinkMs + 1) * kBlinkMs, nextFrameAt_));
    }
    eventsMayWait_ = waitForEvent(static_cast<int>(wakeAt - now));
  }
}

void SdlWindow::quit(std::vector<InputEvent>& out) {
  if (!quitSent_) out.push_back({InputEvent::Kind::Quit, {}});
  quitSent_ = true;
}

void SdlWindow::suspend() {
  if (!window_) return;
  wasFullScreen_ = fullScreen();
  SDL_HideWindow(window_);
}

// Back as it was left: a window manager may take a hidden window out of full screen.
void SdlWindow::resume() {
  if (!window_) return;
  SDL_ShowWindow(window_);
  if (wasFullScreen_ != fullScreen())
    SDL_SetWindowFullscreen(window_, wasFullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_RaiseWindow(window_);
  dirty_ = true;
  eventsMayWait_ = true;
}

void SdlWindow::mouseEvent(int x, int y, std::vector<InputEvent>& out) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const ViewRect view = fitPicture(w, h, kTextW, kTextH, fit_);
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
      quit(out);
      break;
    case SDL_SYSWMEVENT:
      if (isOurDestroyNotify(e)) quit(out);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit(out);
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
