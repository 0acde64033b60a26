#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/runtime/host.h"
#include "platform/video/sdl_window.h"

namespace {

using pc::InputEvent;
using pc::Key;
using pc::ViewRect;

TEST(WindowLayout, EachPageAtTheLargestWholeScaleThatFitsOrReducedToItsShape) {
  struct Case {
    int w, h, pageW, pageH;
    ViewRect view;
  } cases[] = {
      {1280, 960, 640, 480, {0, 0, 1280, 960}},
      {1920, 1080, 640, 480, {320, 60, 1280, 960}},
      {800, 600, 640, 480, {80, 60, 640, 480}},
      {1000, 480, 640, 480, {180, 0, 640, 480}},
      {1279, 2000, 640, 480, {319, 760, 640, 480}},  // one pixel short of twice: once, not 1.99
      {3840, 2160, 640, 480, {640, 120, 2560, 1920}},
      {320, 240, 640, 480, {0, 0, 320, 240}},  // smaller than the page: reduced, 4:3 kept
      {320, 480, 640, 480, {0, 120, 320, 240}},
      {639, 2000, 640, 480, {0, 760, 639, 479}},
      {1280, 960, 640, 400, {0, 80, 1280, 800}},  // the text page has a shape of its own
      {1280, 850, 640, 400, {0, 25, 1280, 800}},
      {1920, 1080, 640, 400, {320, 140, 1280, 800}},
      {800, 600, 640, 400, {80, 100, 640, 400}},
      {600, 600, 640, 400, {0, 112, 600, 375}},
      {0, 0, 640, 480, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::fitPicture(c.w, c.h, c.pageW, c.pageH, pc::Fit::Whole), c.view)
        << c.w << "x" << c.h << " for " << c.pageW << "x" << c.pageH;
}

TEST(WindowLayout, EachPageFillsTheWindowAtItsShapeByAnyFactor) {
  struct Case {
    int w, h, pageW, pageH;
    ViewRect view;
  } cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {1280, 800, 640, 480, {106, 0, 1067, 800}},  // 1066.7 wide, rounded
      {1366, 768, 640, 480, {171, 0, 1024, 768}},
      {1920, 1080, 640, 480, {240, 0, 1440, 1080}},
      {1000, 1000, 640, 480, {0, 125, 1000, 750}},  // bars above and below
      {1440, 900, 640, 480, {120, 0, 1200, 900}},
      {320, 240, 640, 480, {0, 0, 320, 240}},
      {1280, 800, 640, 400, {0, 0, 1280, 800}},  // the text page is 16:10
      {1366, 768, 640, 400, {68, 0, 1229, 768}},
      {1000, 1000, 640, 400, {0, 187, 1000, 625}},
      {0, 0, 640, 480, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::fitPicture(c.w, c.h, c.pageW, c.pageH, pc::Fit::Fill), c.view)
        << c.w << "x" << c.h << " for " << c.pageW << "x" << c.pageH;
    // The shape kept within the rounding of one pixel.
    if (c.view.h > 0) {
      EXPECT_LE(std::abs(c.view.w * c.pageH - c.view.h * c.pageW), c.pageW) << c.w << "x" << c.h;
    }
  }
}

// Whole factors repeat each pixel; the rest of the way, less than twice, blends only the two
// neighbours at an edge, over at most two output pixels.
TEST(WindowLayout, SharpTapsRepeatByTheWholeFactorAndBlendOnlyAtEdges) {
  for (auto [in, out] : {std::pair{640, 640},
                         {640, 1280},
                         {480, 1440},
                         {480, 800},
                         {640, 1024},
                         {480, 1080},
                         {640, 1440}}) {
    const auto taps = pc::sharpTaps(in, out);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(out));
    const int k = out / in;
    std::vector<int> pure(static_cast<std::size_t>(in)), blended(static_cast<std::size_t>(in));
    for (int o = 0; o < out; ++o) {
      const pc::Tap& t = taps[static_cast<std::size_t>(o)];
      if (out % in == 0) {
        EXPECT_EQ(t, (pc::Tap{o / k, o / k, 0})) << in << " to " << out << " at " << o;
        continue;
      }
      if (t.share == 0) {
        EXPECT_EQ(t.second, t.first);
        ++pure[static_cast<std::size_t>(t.first)];
      } else {
        EXPECT_EQ(t.second, t.first + 1) << in << " to " << out << " at " << o;
        EXPECT_LT(t.share, 256);
        ++blended[static_cast<std::size_t>(t.first)];
      }
      if (o > 0) {
        EXPECT_GE(t.first, taps[static_cast<std::size_t>(o - 1)].first);  // in order
      }
    }
    if (out % in == 0) continue;
    for (int i = 0; i < in; ++i) {
      EXPECT_LE(blended[static_cast<std::size_t>(i)], 2) << in << " to " << out << " edge " << i;
      if (k > 1) {
        EXPECT_GE(pure[static_cast<std::size_t>(i)], k - 1) << in << " to " << out;
      }
    }
  }
}

TEST(WindowLayout, ANewWindowIsAsLargeAsTheWorkAreaAllowsAtFourToThree) {
  struct Case {
    int areaW, areaH, asked;
    pc::Fit fit;
    pc::WindowSize size;
  } cases[] = {
      {1280, 800, 0, pc::Fit::Fill, {1064, 798, false}},  // 4:3 exactly, within the area
      {1366, 728, 0, pc::Fit::Fill, {968, 726, false}},
      {1920, 1050, 0, pc::Fit::Fill, {1400, 1050, false}},
      {3840, 2100, 0, pc::Fit::Fill, {1920, 1440, false}},  // never more than three times
      {1000, 1000, 0, pc::Fit::Fill, {1000, 750, false}},   // as wide as the area
      {1280, 800, 0, pc::Fit::Whole, {640, 480, false}},    // whole multiples only
      {1920, 1050, 0, pc::Fit::Whole, {1280, 960, false}},
      {1920, 1050, 2, pc::Fit::Fill, {1280, 960, false}},  // PC_SCALE=2
      {1280, 800, 2, pc::Fit::Fill, {1064, 798, true}},    // cannot be held: the largest
      {1280, 800, 2, pc::Fit::Whole, {640, 480, true}},
      {3840, 2100, 4, pc::Fit::Fill, {2560, 1920, false}},  // asked for: more than three
      {1280, 800, 1, pc::Fit::Fill, {640, 480, false}},
      {300, 200, 1, pc::Fit::Fill, {320, 240, true}},  // the smallest window there is
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::newWindowSize(c.areaW, c.areaH, c.asked, c.fit), c.size)
        << c.areaW << "x" << c.areaH << " asked " << c.asked;
}

TEST(WindowLayout, TheFrameIntervalIsNeverShorterThanTheDisplaysFrame) {
  struct Case {
    int hz;
    std::uint64_t ms;
  } cases[] = {{60, 17}, {75, 14}, {50, 20}, {144, 7}, {120, 9}, {0, 17}, {1000, 1}};
  for (const auto& c : cases) EXPECT_EQ(pc::frameIntervalMs(c.hz), c.ms) << c.hz << " Hz";
}

TEST(WindowKeys, KeyEventsBecomeDosKeys) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    std::optional<Key> key;
  } cases[] = {
      {SDLK_RETURN, 0, pc::charKey(13)},
      {SDLK_KP_ENTER, KMOD_NUM, pc::charKey(13)},
      {SDLK_ESCAPE, 0, pc::charKey(27)},
      {SDLK_BACKSPACE, 0, pc::charKey(8)},
      {SDLK_TAB, 0, pc::charKey(9)},
      {SDLK_TAB, KMOD_LSHIFT, pc::extendedKey(15)},
      {SDLK_UP, 0, pc::extendedKey(72)},
      {SDLK_LEFT, 0, pc::extendedKey(75)},
      {SDLK_RIGHT, 0, pc::extendedKey(77)},
      {SDLK_DOWN, 0, pc::extendedKey(80)},
      {SDLK_HOME, 0, pc::extendedKey(71)},
      {SDLK_END, 0, pc::extendedKey(79)},
      {SDLK_PAGEUP, 0, pc::extendedKey(73)},
      {SDLK_PAGEDOWN, 0, pc::extendedKey(81)},
      {SDLK_INSERT, 0, pc::extendedKey(82)},
      {SDLK_DELETE, 0, pc::extendedKey(83)},
      {SDLK_F1, 0, pc::extendedKey(59)},
      {SDLK_F5, 0, pc::extendedKey(63)},
      {SDLK_F10, 0, pc::extendedKey(68)},
      {SDLK_F12, 0, pc::extendedKey(134)},
      {SDLK_KP_8, 0, pc::extendedKey(72)},  // keypad without Num Lock: the cursor block
      {SDLK_KP_8, KMOD_NUM, std::nullopt},  // with Num Lock the digit comes as text
      {SDLK_a, 0, std::nullopt},            // characters come as text
      {SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::keyForSdl(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym);
}

TEST(WindowKeys, TextInputBecomesCodePage437) {
  std::vector<InputEvent> out;
  pc::keysFromText("ßüöäzy Ü€\x7f", out);  // the euro sign has no code page 437 form
  std::vector<int> codes;
  for (const auto& e : out) codes.push_back(e.key.code);
  EXPECT_EQ(codes, (std::vector<int>{225, 129, 148, 132, 'z', 'y', ' ', 154}));
}

// A real SDL window on the offscreen driver, the same code path as on a display; the picture
// scaled to fill it, or (PC_SCALE=whole) by whole factors.
template <pc::Fit kFit>
class OffscreenWindowOf : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    ASSERT_TRUE(window.open("test", error)) << error;
    resize(1280, 960);  // the offscreen display is too small for the scale asked for
  }
  void resize(int w, int h) {
    SDL_SetWindowSize(window.sdlWindow(), w, h);
    std::vector<InputEvent> out;
    window.pump(0, out);
  }
  void TearDown() override {
    window.close();
    unsetenv("SDL_VIDEODRIVER");
  }
  std::uint32_t pixelAt(int x, int y) {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(window.capture(px, w, h));
    return px.at(static_cast<std::size_t>(y * w + x)) & 0xFFFFFFu;
  }
  void nextFrame() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }
  std::vector<InputEvent> pumpPushed(const SDL_Event& e) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
    std::vector<InputEvent> out;
    window.pump(0, out);
    return out;
  }

  pc::SdlWindow window{2, kFit};
  pc::Screen screen;
};
using OffscreenWindow = OffscreenWindowOf<pc::Fit::Fill>;
using WholeScaleWindow = OffscreenWindowOf<pc::Fit::Whole>;

constexpr std::uint32_t kRed = 0xAA0000, kYellow = 0xFFFF55, kBlack = 0;

TEST_F(WholeScaleWindow, GraphicsPageScaledTwiceWithBlackBorders) {
  screen.mode = pc::ScreenMode::Graphics;
  screen.graphics.set(0, 0, 4);
  screen.graphics.set(639, 479, 14);
  screen.touch();
  window.present(screen);
  EXPECT_EQ(window.framesShown(), 1);
  EXPECT_EQ(pixelAt(1, 1), kRed);
  EXPECT_EQ(pixelAt(2, 2), kBlack);
  EXPECT_EQ(pixelAt(1278, 958), kYellow);

  nextFrame();
  resize(1600, 1000);
  std::vector<InputEvent> out;
  window.pump(50, out);
  EXPECT_EQ(window.framesShown(), 2);  // redrawn for the new size
  EXPECT_EQ(pixelAt(159, 20), kBlack);
  EXPECT_EQ(pixelAt(160, 20), kRed);
}

// A checkerboard of single pixels in yellow and blue, in windows of the common shapes: the
// picture fills the height or the width at 4:3, black beyond it; at whole factors every pixel
// is a square of the factor's size, no column or row doubled; between whole factors each
// pixel is its own colour or a blend of it with a neighbour.
TEST_F(OffscreenWindow, APixelCheckerboardFillsEveryWindowShapeEvenly) {
  constexpr std::uint32_t kBlue = 0x0000AA;
  screen.mode = pc::ScreenMode::Graphics;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) screen.graphics.set(x, y, (x + y) % 2 ? 14 : 1);
  struct Case {
    int w, h;
    ViewRect view;
  } cases[] = {{640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
               {1280, 800, {106, 0, 1067, 800}},   {1366, 768, {171, 0, 1024, 768}},
               {1920, 1080, {240, 0, 1440, 1080}}, {1000, 1000, {0, 125, 1000, 750}}};
  for (const auto& c : cases) {
    resize(c.w, c.h);
    screen.touch();
    nextFrame();
    window.present(screen);
    std::vector<InputEvent> out;
    window.pump(50, out);
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(window.capture(px, w, h));
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * w + x)] & 0xFFFFFFu; };
    const ViewRect& v = c.view;
    int outside = 0, wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
        if (!inside) {
          outside += at(x, y) != kBlack;
          continue;
        }
        const int k = v.w / 640;
        const std::uint32_t p = at(x, y);
        if (v.w % 640 == 0) {
          const int sx = (x - v.x) / k, sy = (y - v.y) / k;
          wrong += p != ((sx + sy) % 2 ? kYellow : kBlue);
        } else {
          // A mix of yellow (FF FF 55) and blue (00 00 AA): red and green equal, blue between.
          const std::uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
          wrong += r != g || b < 0x55 || b > 0xAA;
        }
      }
    EXPECT_EQ(outside, 0) << c.w << "x" << c.h;
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    // The picture's corners are its own, not the bars'.
    EXPECT_NE(at(v.x, v.y), kBlack) << c.w << "x" << c.h;
    EXPECT_NE(at(v.x + v.w - 1, v.y + v.h - 1), kBlack) << c.w << "x" << c.h;
  }
}

TEST_F(OffscreenWindow, AtMostOneFramePerDisplayFrameAndNoneForTheSamePicture) {
  resize(640, 480);  // drawn in far less than a frame
  screen.mode = pc::ScreenMode::Graphics;
  // The second picture must come within the first one's display frame. On a busy machine the
  // two presents may lie a frame apart; then both are tried again a frame later.
  int shown = 0;
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 50) << "never two presents within one display frame";
    const auto start = std::chrono::steady_clock::now();
    screen.graphics.set(10, 10, 1 + attempt % 2);  // a picture unlike the one shown
    screen.touch();
    window.present(screen);
    ASSERT_EQ(window.framesShown(), shown + 1);
    screen.graphics.set(10, 10, 4);
    screen.touch();
    window.present(screen);  // too early: kept for its frame
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(10)) break;
    shown = window.framesShown();
    nextFrame();
  }
  EXPECT_EQ(window.framesShown(), shown + 1);
  std::vector<InputEvent> out;
  window.pump(100, out);  // the frame comes while waiting for input
  EXPECT_EQ(window.framesShown(), shown + 2);
  EXPECT_EQ(pixelAt(10, 10), kRed);

  nextFrame();
  screen.graphics.set(10, 10, 4);  // drawn again, the same picture
  screen.touch();
  window.present(screen);
  window.pump(50, out);
  EXPECT_EQ(window.framesShown(), shown + 2);
  window.present(screen);  // nothing changed at all
  EXPECT_EQ(window.framesShown(), shown + 2);
  EXPECT_TRUE(out.empty());
}

// Between whole factors an output pixel blends its neighbours: drawing only what changed must
// give the very picture that drawing everything anew gives.
TEST_F(OffscreenWindow, ChangedPartsBetweenWholeFactorsLookAsIfAllWereDrawnAnew) {
  resize(1366, 768);
  screen.mode = pc::ScreenMode::Graphics;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) screen.graphics.set(x, y, (x * 7 + y * 3) % 16);
  screen.touch();
  window.present(screen);
  for (int i = 0; i < 200; ++i) screen.graphics.set(300 + i, 100 + i / 2, 15);
  screen.graphics.set(639, 7, 0);
  screen.graphics.set(0, 479, 15);
  screen.graphics.set(320, 240, 4);
  screen.touch();
  nextFrame();
  window.present(screen);
  std::vector<InputEvent> out;
  window.pump(50, out);
  std::vector<std::uint32_t> partial, whole;
  int w = 0, h = 0;
  ASSERT_TRUE(window.capture(partial, w, h));
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  exposed.window.windowID = SDL_GetWindowID(window.sdlWindow());
  pumpPushed(exposed);
  nextFrame();
  window.pump(50, out);
  const int frames = window.framesShown();
  EXPECT_EQ(frames, 3);  // the first, the changed parts, all anew
  ASSERT_TRUE(window.capture(whole, w, h));
  ASSERT_EQ(partial.size(), whole.size());
  int differ = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) differ += partial[i] != whole[i];
  EXPECT_EQ(differ, 0);
}

TEST_F(OffscreenWindow, ChangedRowsRedrawnAndTheRestKept) {
  screen.mode = pc::ScreenMode::Graphics;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) screen.graphics.set(x, y, (x * 7 + y * 3) % 16);
  screen.touch();
  window.present(screen);
  ASSERT_EQ(window.framesShown(), 1);
  // A hand across many rows, and single pixels at the far edges.
  for (int i = 0; i < 200; ++i) screen.graphics.set(300 + i, 100 + i / 2, 15);
  screen.graphics.set(639, 7, 0);
  screen.graphics.set(0, 479, 15);
  screen.graphics.set(320, 240, 4);
  screen.touch();
  window.present(screen);
  std::vector<InputEvent> out;
  window.pump(100, out);
  ASSERT_EQ(window.framesShown(), 2);
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(window.capture(px, w, h));
  ASSERT_EQ(w, 1280);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const pc::Rgb c = pc::kPalette[screen.graphics.at(x / 2, y / 2)];
      const std::uint32_t want = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
      wrong += (px[static_cast<std::size_t>(y * w + x)] & 0xFFFFFFu) != want;
    }
  EXPECT_EQ(wrong, 0);
}

// Smaller than the page the picture is reduced by averaging: a line one pixel thick stays.
TEST_F(OffscreenWindow, NoLineVanishesInAWindowSmallerThanThePage) {
  resize(400, 300);
  constexpr std::uint32_t kBlue = 0x0000AA;
  for (bool vertical : {true, false}) {
    screen.mode = pc::ScreenMode::Graphics;
    std::fill(screen.graphics.pixels.begin(), screen.graphics.pixels.end(), 1);
    std::vector<int> lines;
    for (int p = 9; p < (vertical ? 640 : 480); p += 3) lines.push_back(p);
    for (int p : lines)
      for (int q = 0; q < (vertical ? 480 : 640); ++q)
        vertical ? screen.graphics.set(p, q, 14) : screen.graphics.set(q, p, 14);
    screen.touch();
    window.present(screen);
    std::vector<InputEvent> out;
    window.pump(100, out);
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(window.capture(px, w, h));
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 300);
    for (int p : lines) {
      // The pixels of the reduced picture that the line falls on, across the middle.
      const int from = p * 400 / 640, to = ((p + 1) * 400 - 1) / 640;
      bool seen = false;
      for (int o = from; o <= to; ++o) {
        const std::size_t at = vertical ? static_cast<std::size_t>(150 * w + o)
                                        : static_cast<std::size_t>(o * w + 200);
        seen = seen || (px[at] & 0xFFFFFFu) != kBlue;
      }
      EXPECT_TRUE(seen) << (vertical ? "column " : "row ") << p;
    }
  }
}

TEST_F(OffscreenWindow, TextPageDrawnWithItsFontAndABlinkingCursor) {
  screen.mode = pc::ScreenMode::Text;
  for (auto& c : screen.text.cells) c = pc::TextCell{219, 0x1E};  // full blocks, yellow on blue
  screen.text.cursorVisible = false;
  screen.touch();
  window.present(screen);
  EXPECT_EQ(pixelAt(0, 79), kBlack);  // the band above the 640 x 400 page
  EXPECT_EQ(pixelAt(0, 80), kYellow);
  EXPECT_EQ(pixelAt(1279, 879), kYellow);
  EXPECT_EQ(pixelAt(0, 880), kBlack);

  std::vector<InputEvent> out;
  const int before = window.framesShown();
  window.pump(600, out);
  EXPECT_EQ(window.framesShown(), before);  // no cursor: nothing to blink

  screen.text.cursorVisible = true;
  screen.touch();
  window.present(screen);
  const int shown = window.framesShown();
  window.pump(600, out);
  EXPECT_GE(window.framesShown() - shown, 2);  // on and off at least once each
}

TEST_F(OffscreenWindow, KeysFromTextAndKeyEventsInOrder) {
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "ß");
  SDL_PushEvent(&text);
  SDL_Event f5{};
  f5.type = SDL_KEYDOWN;
  f5.key.keysym.sym = SDLK_F5;
  f5.key.keysym.scancode = SDL_SCANCODE_F5;
  SDL_PushEvent(&f5);
  std::vector<InputEvent> out;
  window.pump(0, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].key, pc::charKey(225));
  EXPECT_EQ(out[1].key, pc::extendedKey(63));
  EXPECT_TRUE(window.keyHeld());

  SDL_Event up = f5;
  up.type = SDL_KEYUP;
  EXPECT_TRUE(pumpPushed(up).empty());
  EXPECT_FALSE(window.keyHeld());
}

TEST_F(OffscreenWindow, F11AndAltEnterToggleFullScreenWithoutAKey) {
  SDL_Event f11{};
  f11.type = SDL_KEYDOWN;
  f11.key.keysym.sym = SDLK_F11;
  EXPECT_TRUE(pumpPushed(f11).empty());
  EXPECT_TRUE(window.fullScreen());
  SDL_Event altEnter{};
  altEnter.type = SDL_KEYDOWN;
  altEnter.key.keysym.sym = SDLK_RETURN;
  altEnter.key.keysym.mod = KMOD_LALT;
  EXPECT_TRUE(pumpPushed(altEnter).empty());
  EXPECT_FALSE(window.fullScreen());
}

// Hidden while another program runs, the window comes back as it was left, whatever the
// system did with it meanwhile.
TEST_F(OffscreenWindow, FullScreenOrNotAsLeftAfterAnotherProgram) {
  for (bool full : {true, false}) {
    SDL_SetWindowFullscreen(window.sdlWindow(), full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window.suspend();
    SDL_SetWindowFullscreen(window.sdlWindow(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    window.resume();
    EXPECT_EQ(window.fullScreen(), full);
  }
}

TEST_F(OffscreenWindow, LeftClicksOnTheTextPageGiveItsCellOnceAskedFor) {
  // 1280 x 960 shows the text page at twice its 640 x 400 pixels, 80 pixels from the top.
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 16 * 4 + 1;
  click.button.y = 80 + 32 * 2 + 31;
  EXPECT_TRUE(pumpPushed(click).empty());
  window.reportMouse(true);
  struct Case {
    int x, y, col, row;
  };
  for (const Case& c : {Case{65, 175, 5, 3}, Case{0, 80, 1, 1}, Case{1279, 879, 80, 25}}) {
    click.button.x = c.x;
    click.button.y = c.y;
    const auto out = pumpPushed(click);
    ASSERT_EQ(out.size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(out[0].kind, InputEvent::Kind::MouseDown);
    EXPECT_EQ(out[0].col, c.col);
    EXPECT_EQ(out[0].row, c.row);
  }
  // Above the page, and with the right button, nothing.
  click.button.y = 79;
  EXPECT_TRUE(pumpPushed(click).empty());
  click.button.y = 100;
  click.button.button = SDL_BUTTON_RIGHT;
  EXPECT_TRUE(pumpPushed(click).empty());
}

TEST_F(OffscreenWindow, ClosingGivesOneQuit) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  std::vector<InputEvent> out;
  window.pump(0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, InputEvent::Kind::Quit);
}

// PC_FULLSCREEN=on opens filling the screen; PC_SCALE=N that the screen cannot hold says so
// in German, once, and opens as large as it can; unset, nothing is said.
TEST(Window, OpensAsAskedAndSaysWhenTheScreenIsTooSmall) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  struct Case {
    int scale;
    bool fullScreen;
    bool note;
  } cases[] = {{0, true, false}, {0, false, false}, {1, false, false}, {16, false, true}};
  for (const auto& c : cases) {
    pc::SdlWindow window(c.scale, pc::Fit::Fill, c.fullScreen);
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open("trainer", error)) << error;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window.fullScreen(), c.fullScreen) << c.scale;
    if (c.note) {
      EXPECT_EQ(
          said.rfind("trainer: Der Bildschirm ist für PC_SCALE=16 zu klein, das Fenster wird ", 0),
          0u)
          << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    } else {
      EXPECT_EQ(said, "") << c.scale;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window.sdlWindow(), &w, &h);
    if (c.scale == 1) {
      EXPECT_EQ(w, 640);
      EXPECT_EQ(h, 480);
    }
    if (!c.fullScreen) {
      EXPECT_EQ(w * 3, h * 4) << c.scale;  // 4:3
    }
    window.close();
  }
  unsetenv("SDL_VIDEODRIVER");
}

TEST(Window, NoDisplayFailsWithOneLine) {
  for (const char* v : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(v);
  pc::SdlWindow window(2);
  std::string error;
  EXPECT_FALSE(window.open("test", error));
  window.close();
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(Window, ClosingTheWindowEndsTheProgramWithCodeZeroAfterCleanUp) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("PC_AUDIO", "off", 1);
  bool cleanedUp = false;
  int code = pc::runProgram({"closetest", pc::VideoKind::Window}, [&] {
    pc::host().atShutdown([&] { cleanedUp = true; });
    std::string error;
    if (!pc::host().openVideo(error)) return 9;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pc::readKey();
    return 5;
  });
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("PC_AUDIO");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(cleanedUp);
}

}  // namespace
