// The printer as a PDF: A4 pages of 80 columns in a monospaced font, one page per form feed.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/cp437/cp437.h"
#include "platform/printer/outputs.h"
#include "platform/runtime/whole_file.h"

namespace pc {

namespace {

constexpr double kPageW = 595.276, kPageH = 841.89;  // A4 in points
constexpr double kMarginX = 36, kMarginTop = 42, kMarginBottom = 36;
constexpr int kColumns = 80;
constexpr double kLineH = 12;  // six lines to the inch, as on a printer
constexpr int kLines = static_cast<int>((kPageH - kMarginTop - kMarginBottom) / kLineH);
constexpr unsigned char kHorizontalLine = 196;

std::string utf8Of(char32_t u) {
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

// The pages of printed bytes drawn into a PDF written to a file descriptor.
class PdfPages {
 public:
  PdfPages(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PdfPages() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
  }
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  bool write(std::string_view cp437, std::string& error) {
    bool ok = true;
    pages_.feed(
        cp437, [&](std::string_view text) { ok = ok && printText(text, error); },
        [&] { ok = ok && open(error) && endPage(error); });
    return ok;
  }

  bool finish(std::string& error) {
    if (!surface_) return true;
    bool ok = true;
    if (pageUsed_) ok = endPage(error);
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    ok = ok && checked(error);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return ok;
  }

 private:
  static cairo_status_t writeBytes(void* self, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<PdfPages*>(self);
    std::string error;
    if (writeAll(out->fd_, {reinterpret_cast<const char*>(data), length}, error))
      return CAIRO_STATUS_SUCCESS;
    out->writeError_ = errno;
    return CAIRO_STATUS_WRITE_ERROR;
  }

  static bool failed(std::string reason, std::string& error) {
    error = std::move(reason);
    return false;
  }

  bool checked(std::string& error) {
    if (cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS) return true;
    return failed(path_ + " lässt sich nicht schreiben: " +
                      (writeError_ ? std::strerror(writeError_)
                                   : cairo_status_to_string(cairo_surface_status(surface_))),
                  error);
  }

  // The document begins at the first character or form feed.
  bool open(std::string& error) {
    if (surface_) return true;
    surface_ = cairo_pdf_surface_create_for_stream(&PdfPages::writeBytes, this, kPageW, kPageH);
    cr_ = cairo_create(surface_);
    cairo_select_font_face(cr_, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The font size that makes 80 advances fill the width between the margins.
    cairo_set_font_size(cr_, 10);
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, "0", &ext);
    colW_ = (kPageW - 2 * kMarginX) / kColumns;
    fontSize_ = ext.x_advance > 0 ? 10 * colW_ / ext.x_advance : 10;
    cairo_set_font_size(cr_, fontSize_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    return checked(error);
  }

  bool printText(std::string_view text, std::string& error) {
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == '\r') {
        col_ = 0;
      } else if (c == '\n') {
        if (!newLine(error)) return false;
      } else if (c == '\t') {
        col_ = (col_ / 8 + 1) * 8;
      } else if (c >= 32 && c != 127) {
        if (!open(error)) return false;
        if (col_ >= kColumns) {  // the printer wraps at the end of its line
          if (!newLine(error)) return false;
        }
        put(c);
        ++col_;
      }
    }
    return true;
  }

  void put(unsigned char c) {
    pageUsed_ = true;
    const double x = kMarginX + col_ * colW_;
    const double baseline = kMarginTop + (line_ + 1) * kLineH - 3;
    if (c == kHorizontalLine) {
      // Drawn, not taken from the font, so a row of them is one unbroken rule.
      const double y = baseline - 0.3 * fontSize_;
      cairo_set_line_width(cr_, 0.06 * fontSize_);
      cairo_move_to(cr_, x, y);
      cairo_line_to(cr_, x + colW_, y);
      cairo_stroke(cr_);
      return;
    }
    if (c == ' ') return;
    cairo_move_to(cr_, x, baseline);
    cairo_show_text(cr_, utf8Of(cp437ToUnicode(c)).c_str());
  }

  bool newLine(std::string& error) {
    col_ = 0;
    if (++line_ < kLines) return true;
    if (!surface_) {  // only blank lines so far: nothing to put on paper yet
      line_ = 0;
      return true;
    }
    return endPage(error);  // the sheet is full: on to the next
  }

  bool endPage(std::string& error) {
    cairo_show_page(cr_);
    pageUsed_ = false;
    line_ = 0;
    col_ = 0;
    return checked(error);
  }

  int fd_;
  std::string path_;
  int writeError_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  double colW_ = 0, fontSize_ = 10;
  int line_ = 0, col_ = 0;
  bool pageUsed_ = false;  // something is drawn on the page since the last form feed
  PageSplitter pages_;
};

// A printed document is on the disk as a whole PDF as soon as its form feed is printed: every
// document so far is drawn anew into a temporary file that then replaces the old one. So the
// file is always readable, even when the program is killed, and a full disk leaves the last
// whole one.
class PdfOutput : public PrinterOutput {
 public:
  explicit PdfOutput(std::string path) : path_(std::move(path)) {}
  ~PdfOutput() override {
    std::string ignored;
    finish(ignored);
  }
  PdfOutput(const PdfOutput&) = delete;
  PdfOutput& operator=(const PdfOutput&) = delete;

  bool write(std::string_view cp437, std::string& error) override {
    printed_.append(cp437);
    unsaved_ = true;
    return cp437.find('\f') == std::string_view::npos || intoPipe() || save(error);
  }

  bool finish(std::string& error) override { return !unsaved_ || save(error); }

 private:
  // A run that prints nothing (or blanks only) leaves no file.
  bool save(std::string& error) {
    unsaved_ = false;
    const bool marks = std::any_of(printed_.begin(), printed_.end(), [](char ch) {
      const auto c = static_cast<unsigned char>(ch);
      return c == '\f' || (c > 32 && c != 127);
    });
    if (!marks) return true;
    if (path_.empty()) {
      error = "kein Dateiname für die PDF-Datei";
      return false;
    }
    const auto draw = [&](int fd, std::string& e) {
      PdfPages pages(fd, path_);
      return pages.write(printed_, e) && pages.finish(e);
    };
    if (intoPipe()) return sendOnce(draw, error);
    return writeWholeFile(path_, draw, error);
  }

  // A named pipe or a device takes the PDF as one stream, once, at the end; it is opened
  // without waiting for a reader.
  bool intoPipe() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  }
  bool sendOnce(const FileWriter& draw, std::string& error) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = path_ + (errno == ENXIO
                           ? std::string(": kein Programm liest, was gedruckt wird")
                           : " lässt sich nicht öffnen: " + std::string(std::strerror(errno)));
      return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool ok = draw(fd, error);
    ::close(fd);
    return ok;
  }

  std::string path_;
  std::string printed_;  // every byte printed in this run
  bool unsaved_ = false;
};

}  // namespace

std::unique_ptr<PrinterOutput> makePdfOutput(const std::string& path) {
  return std::make_unique<PdfOutput>(path);
}

bool takesPdf(const PrinterDestination& d) {
  using Kind = PrinterDestination::Kind;
  return d.kind == Kind::Pdf || d.kind == Kind::Lp || d.kind == Kind::Default;
}

PdfPrinted printPdf(const PrinterDestination& d, const std::string& name,
                    const std::function<bool(const std::string& path, std::string& error)>& make) {
  using Kind = PrinterDestination::Kind;
  PdfPrinted result;
  if (d.kind == Kind::Lp) return printPdfWithLp(d.target, make);
  if (d.kind == Kind::Default) {
    if (cupsHasDefaultPrinter()) return printPdfWithLp("", make);
    if (!makePrinterFolder(result.error)) return result;
    result.where = newPdfPath(name);
  } else if (d.kind == Kind::Pdf) {
    result.where = d.target;
  } else {
    result.error = "ein Textdrucker nimmt kein PDF";
    return result;
  }
  result.ok = make(result.where, result.error);
  if (result.ok && d.kind == Kind::Default) announcePdf(result.where);
  return result;
}

}  // namespace pc
