// The join cards: eight to an A4 page, each with the child's name, the class, the join code,
// the server's address and a QR code of the link that joins the tablet that scans it.
#include <qrencode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "klassenzimmer/sheets/pdf_document.h"
#include "klassenzimmer/sheets/sheets.h"
#include "klassenzimmer/sheets/text.h"

namespace sheets {

namespace {

constexpr int kColumns = 2, kRows = 4;
// The cards fill the page without gaps or margins, so a card's corner is a plain multiple of these
// sizes and the cut lines fall exactly on its edges.
constexpr double kCardWidth = kPageWidth / kColumns, kCardHeight = kPageHeight / kRows;
constexpr double kPadding = 18, kQrSize = 118;
constexpr std::size_t kLongestCode = 32;
constexpr int kQuietModules = 4;  // the white border a reader needs around the code

// Bytes of UTF-8 umlauts fail here whether char is signed (negative) or unsigned (above 127).
bool isUrlCharacter(char c) {
  // Printable ASCII without blanks and the characters that end a URL's host and path.
  return c > ' ' && c < 127 && c != '?' && c != '#' && c != '"' && c != '<' && c != '>' &&
         c != '\\' && c != '`' && c != '{' && c != '}' && c != '|' && c != '^';
}

void drawQr(PdfDocument& pdf, const QRcode& qr, double x, double y, double size) {
  // size includes the white border on both sides: a code 29 modules wide drawn at 118 gets modules
  // of 118 / 37, about 3.19.
  const double module = size / (qr.width + 2 * kQuietModules);
  x += kQuietModules * module;
  y += kQuietModules * module;
  cairo_t* cr = pdf.cr();
  pdf.grey(0);
  // Each row's dark runs as one rectangle: no seams between neighbouring modules.
  for (int row = 0; row < qr.width; ++row) {
    // libqrencode stores one byte per module, row by row; only the lowest bit says dark, the
    // others must be masked off.
    const unsigned char* line = qr.data + static_cast<std::ptrdiff_t>(row) * qr.width;
    for (int col = 0; col < qr.width;) {
      if (!(line[col] & 1)) {
        ++col;
        continue;
      }
      const int start = col;
      while (col < qr.width && (line[col] & 1)) ++col;
      cairo_rectangle(cr, x + start * module, y + row * module, (col - start) * module, module);
    }
  }
  // The rectangles above only gather in the path; this one fill paints them all.
  cairo_fill(cr);
}

struct QrDeleter {
  void operator()(QRcode* q) const { QRcode_free(q); }
};

// Draws one card with its top left corner at x0, y0. The code is built before anything is drawn,
// so a failure leaves no half card.
bool drawCard(PdfDocument& pdf, const JoinCard& card, const std::string& address,
              const std::string& link, double x0, double y0, std::string& error) {
  // Version 0 lets the library choose the smallest symbol that holds the link, so the module count
  // varies with the link's length while the printed size stays.
  std::unique_ptr<QRcode, QrDeleter> qr(
      QRcode_encodeString(link.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!qr) {
    error = "Der QR-Code für " + card.child + " lässt sich nicht erzeugen: " + std::strerror(errno);
    return false;
  }
  // Three paddings: left of the text, between text and code, and right of the code.
  const double left = x0 + kPadding, textWidth = kCardWidth - 3 * kPadding - kQrSize;
  pdf.grey(0.45);
  pdf.font("sans-serif", 8);
  pdf.text(left, y0 + kPadding + 8, "Dr. Wobbel · Klassenzimmer");
  pdf.grey(0);
  pdf.fittedText("sans-serif", 20, true, left, y0 + 58, card.child, textWidth);
  pdf.fittedText("sans-serif", 11, false, left, y0 + 78, "Klasse " + card.className, textWidth);
  pdf.grey(0.45);
  pdf.font("sans-serif", 8);
  pdf.text(left, y0 + 108, "Dein Code");
  pdf.grey(0);
  pdf.fittedText("monospace", 20, true, left, y0 + 130, card.code, textWidth);
  pdf.font("sans-serif", 8);
  const double bottom = y0 + kCardHeight - kPadding;
  pdf.text(left, bottom - 34, "Den QR-Code mit dem Tablet scannen,");
  pdf.text(left, bottom - 23, "oder diese Adresse öffnen und den Code eingeben:");
  // This line lies below the QR code, so it may run across the whole card.
  pdf.fittedText("monospace", 9, false, left, bottom - 8, address, kCardWidth - 2 * kPadding);
  drawQr(pdf, *qr, x0 + kCardWidth - kPadding - kQrSize, y0 + kPadding, kQrSize);
  return true;
}

// Dashed lines to cut along, between the cards.
void cutLines(PdfDocument& pdf) {
  const double dash[] = {3, 3};
  cairo_set_dash(pdf.cr(), dash, 2, 0);
  pdf.grey(0.6);
  for (int c = 1; c < kColumns; ++c) pdf.line(c * kCardWidth, 0, c * kCardWidth, kPageHeight, 0.5);
  for (int r = 1; r < kRows; ++r) pdf.line(0, r * kCardHeight, kPageWidth, r * kCardHeight, 0.5);
  // The dash pattern stays set in the cairo context; a count of 0 makes later lines solid again.
  cairo_set_dash(pdf.cr(), dash, 0, 0);
}

std::string withoutTrailingSlashes(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

bool joinLink(const std::string& address, const std::string& code, std::string& link,
              std::string& error) {
  const std::string base = withoutTrailingSlashes(address);
  // The length of the scheme's prefix, which is also where the host begins; 0 means neither
  // scheme.
  const std::size_t scheme = base.rfind("http://", 0) == 0    ? 7
                             : base.rfind("https://", 0) == 0 ? 8
                                                              : 0;
  const std::size_t hostEnd = base.find('/', scheme);
  if (scheme == 0 || base.size() == scheme || hostEnd == scheme ||
      !std::all_of(base.begin(), base.end(), isUrlCharacter)) {
    error = "Ungültige Adresse des Servers \"" + address +
            "\" (erwartet: http://NAME:PORT oder https://NAME)";
    return false;
  }
  // These characters need no escaping in a URL, so the code can be appended as it is.
  if (code.empty() || code.size() > kLongestCode ||
      !std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '-';
      })) {
    error = "Ungültiger Code \"" + code + "\" (erwartet: Buchstaben, Ziffern und -)";
    return false;
  }
  link = base + "/?join=" + code;
  return true;
}

bool renderJoinCards(const JoinCards& c, std::string& pdf, std::string& error) {
  if (c.cards.empty()) {
    error = "Für die Karten ist kein Kind gewählt";
    return false;
  }
  // Every card is checked before the document is begun; links[i] belongs to c.cards[i].
  std::vector<std::string> links;
  for (const JoinCard& card : c.cards) {
    if (!printableText(card.child) || !printableText(card.className)) {
      error = "Ungültiger Name eines Kindes oder einer Klasse für die Karten";
      return false;
    }
    if (!joinLink(c.address, card.code, links.emplace_back(), error)) return false;
  }
  const std::string address = withoutTrailingSlashes(c.address);
  PdfDocument doc("Karten zum Verbinden");
  constexpr std::size_t kPerPage = kColumns * kRows;
  for (std::size_t i = 0; i < c.cards.size(); ++i) {
    // Cards fill a page row by row: i = 13 gives place 5, the right column of the third row on
    // page two.
    const std::size_t place = i % kPerPage;
    const double x = static_cast<double>(place % kColumns) * kCardWidth;
    const double y = static_cast<double>(place / kColumns) * kCardHeight;
    if (!drawCard(doc, c.cards[i], address, links[i], x, y, error)) return false;
    // A page ends when full or after the last card; with exactly eight cards both hold at once, so
    // no blank page follows.
    if (place == kPerPage - 1 || i + 1 == c.cards.size()) {
      cutLines(doc);
      doc.endPage();
    }
  }
  return doc.finish(pdf, error);
}

// The path is touched only once the whole PDF has been rendered in memory.
bool writeJoinCards(const JoinCards& c, const std::string& path, std::string& error) {
  std::string pdf;
  return renderJoinCards(c, pdf, error) && writeWholeFile(path, pdf, error);
}

}  // namespace sheets
