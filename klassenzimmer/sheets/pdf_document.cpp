/*
 * Collects a cairo PDF in memory and, separately, puts a byte string on disk by way of a temporary
 * file. Cairo hands its output to append, which gathers it in bytes_; finish closes the surface
 * and moves those bytes to the caller. The text helpers share the context's current font, so width
 * measures with whatever font was set last. writeWholeFile knows nothing of PDFs: it reports
 * failures through errno and a German message.
 */
#include "klassenzimmer/sheets/pdf_document.h"

#include <cairo-pdf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "klassenzimmer/sheets/text.h"

namespace sheets {

// The member order matters: bytes_ is declared before surface_, so it exists before cairo can call
// append, and surface_ is ready when cr_ is made from it.
PdfDocument::PdfDocument(const std::string& title)
    : surface_(
          cairo_pdf_surface_create_for_stream(&PdfDocument::append, this, kPageWidth, kPageHeight)),
      cr_(cairo_create(surface_)) {
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Dr. Wobbel Klassenzimmer");
}

PdfDocument::~PdfDocument() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

cairo_status_t PdfDocument::append(void* self, const unsigned char* data, unsigned int length) {
  static_cast<PdfDocument*>(self)->bytes_.append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool PdfDocument::finish(std::string& pdf, std::string& error) {
  // Finishing first makes cairo send what it still holds through append, so bytes_ is complete
  // before it is moved out below. Nothing can be drawn afterwards.
  cairo_surface_finish(surface_);
  // A cairo context keeps its first error and ignores later drawing, so this one check covers
  // every drawing call made before.
  const cairo_status_t s = cairo_status(cr_) != CAIRO_STATUS_SUCCESS
                               ? cairo_status(cr_)
                               : cairo_surface_status(surface_);
  if (s != CAIRO_STATUS_SUCCESS) {
    error = std::string("Das PDF lässt sich nicht erzeugen: ") + cairo_status_to_string(s);
    return false;
  }
  pdf = std::move(bytes_);
  return true;
}

void PdfDocument::font(const char* family, double size, bool bold) {
  cairo_select_font_face(cr_, family, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, size);
}

double PdfDocument::width(const std::string& utf8) {
  cairo_text_extents_t e;
  cairo_text_extents(cr_, utf8.c_str(), &e);
  // The advance, not the inked width, so blanks at the end count too.
  return e.x_advance;
}

void PdfDocument::text(double x, double y, const std::string& utf8, double align) {
  // With x 300 and a width of 80, align 0.5 starts the text at 260 and align 1 at 220; y is the
  // baseline.
  cairo_move_to(cr_, x - align * width(utf8), y);
  cairo_show_text(cr_, utf8.c_str());
}

void PdfDocument::fittedText(const char* family, double size, bool bold, double x, double y,
                             const std::string& utf8, double maxWidth) {
  font(family, size, bold);
  const double w = width(utf8);
  if (w <= maxWidth) return text(x, y, utf8);
  // At size 10 and maxWidth 100, a width of 125 gives size 8; a width of 250 would give 4 and is
  // held at 5.
  font(family, std::max(size / 2, size * maxWidth / w), bold);
  std::string shown = utf8;
  // Each round cuts the original text one character shorter, not the already cut one, so there is
  // a single "…". It ends at one character at the latest.
  for (std::size_t n = characters(utf8); n > 1 && width(shown) > maxWidth;)
    shown = cutToColumns(utf8, --n);
  text(x, y, shown);
}

void PdfDocument::line(double x1, double y1, double x2, double y2, double w) {
  cairo_set_line_width(cr_, w);
  cairo_move_to(cr_, x1, y1);
  cairo_line_to(cr_, x2, y2);
  cairo_stroke(cr_);
}

namespace {
// Reads errno, so nothing that may change it can come between the failed call and this one. The
// constant false lets callers return it directly.
bool failed(std::string& error, const std::string& what) {
  error = what + ": " + std::strerror(errno);
  return false;
}
}  // namespace

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  const std::filesystem::path target(path);
  // A path such as "out/" names only a folder.
  if (target.filename().empty()) {
    error = "Kein Dateiname: " + path;
    return false;
  }
  const std::filesystem::path folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  // A hidden name beside the file, made unique by mkostemp.
  std::string temp = (folder / ".").string();
  // "out/liste.pdf" becomes "out/.liste.pdf.XXXXXX". Staying in the same folder keeps the rename
  // within one file system.
  temp += target.filename().string();
  temp += ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failed(error, path + " lässt sich nicht anlegen");
  // Every way out after this point removes the temporary file unless it became the file.
  auto giveUp = [&](const std::string& what) {
    // close and unlink may overwrite errno, which still has to name the first failure.
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    errno = saved;
    return failed(error, what);
  };
  // A PDF for others to read, like any file the programs leave.
  if (::fchmod(fd, 0644) != 0) return giveUp(path + " lässt sich nicht anlegen");
  // write may take only part of the bytes, so each round goes on from done. Empty bytes skip the
  // loop and leave an empty file.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return giveUp(path + " lässt sich nicht schreiben");
    done += static_cast<std::size_t>(n);
  }
  // The contents are flushed before the rename, so that the name does not point to data still
  // waiting to be written.
  if (::fsync(fd) != 0) return giveUp(path + " lässt sich nicht schreiben");
  const int closed = ::close(fd);
  // Keeps giveUp from closing the descriptor a second time.
  fd = -1;
  if (closed != 0) return giveUp(path + " lässt sich nicht schreiben");
  if (::rename(temp.c_str(), path.c_str()) != 0) return giveUp(path + " lässt sich nicht ersetzen");
  // The new name reaches the disk only with its folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = dir >= 0 && ::fsync(dir) == 0;
  const int saved = errno;
  if (dir >= 0) ::close(dir);
  errno = saved;
  return synced || failed(error, path + " ist geschrieben, aber nicht sicher auf dem Datenträger");
}

}  // namespace sheets
