#pragma once
// An A4 PDF made in memory with cairo, and a file written whole or not at all.
#include <cairo.h>

#include <string>
#include <string_view>

namespace sheets {

inline constexpr double kPageWidth = 595.276, kPageHeight = 841.89;  // A4 in points

class PdfDocument {
 public:
  explicit PdfDocument(const std::string& title);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  cairo_t* cr() { return cr_; }
  // Ends the page drawn so far; what is drawn next goes onto a new one.
  void endPage() { cairo_show_page(cr_); }
  // Completes the document (the page drawn last included): its bytes in pdf, or false with
  // the reason.
  bool finish(std::string& pdf, std::string& error);

  // Text helpers on the current font. align: 0 left of x, 0.5 centred, 1 right of x.
  void font(const char* family, double size, bool bold = false);
  double width(const std::string& utf8);
  void text(double x, double y, const std::string& utf8, double align = 0);
  // The text at size, or as much smaller (down to half) as it takes to fit maxWidth; still
  // too wide, it is cut and ends in "…".
  void fittedText(const char* family, double size, bool bold, double x, double y,
                  const std::string& utf8, double maxWidth);
  void line(double x1, double y1, double x2, double y2, double width);
  void grey(double level) { cairo_set_source_rgb(cr_, level, level, level); }

 private:
  static cairo_status_t append(void* self, const unsigned char* data, unsigned int length);

  std::string bytes_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Writes bytes to path whole: a temporary file beside it, every write checked, flushed to the
// disk, renamed over the old one, the folder synced. On failure the temporary file is gone,
// the old file is as it was, and error says why (German).
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace sheets
