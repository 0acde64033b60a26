#pragma once
// The graphics library: a BGI-like set of calls that draw into the 640 x 480 page of the
// screen model with colour numbers 0..15. Coordinates are relative to the viewport.
#include <string>
#include <string_view>

namespace pc::gfx {

// Fonts, as numbered by the programs.
inline constexpr int kDefaultFont = 0, kTriplexFont = 1, kSmallFont = 2, kSansSerifFont = 3;
inline constexpr int kHorizDir = 0;
// Justification: horizontal 0 left, 1 centre, 2 right; vertical 0 bottom, 1 centre, 2 top.
inline constexpr int kLeftText = 0, kCenterText = 1, kRightText = 2;
inline constexpr int kBottomText = 0, kTopText = 2;
inline constexpr int kSolidLine = 0;
inline constexpr int kNormWidth = 1, kThickWidth = 3;
inline constexpr int kEmptyFill = 0, kSolidFill = 1;

// The screen drivers a program can carry inside itself.
enum class Driver { Att, Cga, EgaVga, Hercules };
// Makes a built-in driver known to initGraph's detection; false when it cannot be.
bool registerDriver(Driver driver);

// Opens the video backend and switches to the graphics page with every setting at its
// default; false with the reason when the display cannot be opened.
bool initGraph(std::string& error);
// Back to the text page; the BIOS video-mode byte gets the value it had before initGraph.
void closeGraph();
bool graphOpen();

int getMaxX();
int getMaxY();
int getMaxColor();
// Both factors are equal: the pixels are square.
void getAspectRatio(int& x, int& y);

struct ViewportSettings {
  int x1, y1, x2, y2;
  bool clip;
};
// Later drawing is relative to (x1, y1); with clip it is cut at the rectangle. The current
// position moves to the viewport's origin.
void setViewport(int x1, int y1, int x2, int y2, bool clip);
ViewportSettings getViewport();

// Colours above 15 are kept as given and shown as their value mod 16.
void setColor(int colour);
int getColor();
void setBkColor(int colour);
int getBkColor();
// Every pattern but the empty one fills solid; the empty one fills with the background colour.
void setFillStyle(int pattern, int colour);
void setLineStyle(int style, unsigned pattern, int thickness);

void putPixel(int x, int y, int colour);
int getPixel(int x, int y);
// Filled rectangle in the fill colour, corners included, no outline.
void bar(int x1, int y1, int x2, int y2);
void line(int x1, int y1, int x2, int y2);
void circle(int x, int y, int radius);
// Inside in the fill colour, outline in the drawing colour.
void fillEllipse(int x, int y, int rx, int ry);
// The whole screen in the background colour; the current position goes home.
void clearDevice();

void moveTo(int x, int y);
int getX();
int getY();

// Texts are code page 437. Every text drawn is traced.
void setTextStyle(int font, int direction, int size);
void setTextJustify(int horizontal, int vertical);
// At the current position; with left justification the position moves past the text.
void outText(std::string_view text);
void outTextXY(int x, int y, std::string_view text);
int textWidth(std::string_view text);
int textHeight(std::string_view text);
// Pixels from the top of the text's cell down to its highest stroke, in the current style.
int textInkTop(std::string_view text);

// Loads the stroked fonts from files in directory (triplex.jhf, small.jhf, sans.jhf) in place
// of the built-in ones; a missing or unreadable file keeps the built-in font, with one line on
// standard error. An empty directory means the current one.
void loadFonts(const std::string& directory);

}  // namespace pc::gfx
