// The rectangle of the X screen that is not black, from a screenshot of the root window:
// prints "X Y WIDTH HEIGHT" (nothing drawn yet: "0 0 0 0"). For fill_screen.sh. With a file
// name, the screenshot goes there too, as a binary PPM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "screen_extent: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes a;
  XGetWindowAttributes(display, root, &a);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image) return 1;
  int left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (argc > 1)
    if (std::FILE* out = std::fopen(argv[1], "wb")) {
      std::fprintf(out, "P6\n%d %d\n255\n", a.width, a.height);
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          std::fputc(static_cast<int>((p >> 16) & 0xFF), out);
          std::fputc(static_cast<int>((p >> 8) & 0xFF), out);
          std::fputc(static_cast<int>(p & 0xFF), out);
        }
      std::fclose(out);
    }
  if (right < 0)
    std::printf("0 0 0 0\n");
  else
    std::printf("%d %d %d %d\n", left, top, right - left + 1, bottom - top + 1);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
