#pragma once
// The printer's destinations behind the channel.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/printer/printer.h"

namespace pc {

class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  // False with the reason when the destination fails; the channel then stops using it.
  virtual bool write(std::string_view cp437, std::string& error) = 0;
  // Completes the document; false with the reason when that fails.
  virtual bool finish(std::string& error) = 0;
  // What is printed from now on (Printer::nameDocument); false with the reason when the
  // document before it could not be completed.
  virtual bool nameDocument(const std::string&, std::string&) { return true; }
};

std::unique_ptr<PrinterOutput> makeRawOutput(const std::string& path);
std::unique_ptr<PrinterOutput> makeTextOutput(const std::string& path);
std::unique_ptr<PrinterOutput> makePdfOutput(const std::string& path);
std::unique_ptr<PrinterOutput> makeLpOutput(const std::string& printerName);
// Asks CUPS for a default printer now and decides at the first byte printed.
std::unique_ptr<PrinterOutput> makeDefaultOutput();

// A finished PDF made by make at a temporary path, printed as one `lp` job and removed.
PdfPrinted printPdfWithLp(const std::string& printerName,
                          const std::function<bool(const std::string&, std::string&)>& make);
// Whether CUPS names a default printer (lpstat -d).
bool cupsHasDefaultPrinter();
// Makes the printer folder; false with the reason.
bool makePrinterFolder(std::string& error);
// A new file in the printer folder for what name says: "NAME 2026-03-04 10-00.pdf", with
// " (2)" and on when that is taken.
std::string newPdfPath(const std::string& name);
// Tells the desktop (a notification, where the session has a service for them) that the PDF
// is ready; never waits for it.
void announcePdf(const std::string& path);

// Printed text as a text file has it: code page 437 to UTF-8, CR LF to LF (a CR alone, which
// only moves the printer head, is dropped), form feeds kept.
std::string textFileForm(std::string_view cp437);

// Splits printed bytes into pages. The program ends the line after a form feed so that the
// printer head goes home; on a fresh page that line end is no empty line.
class PageSplitter {
 public:
  template <class OnText, class OnFormFeed>
  void feed(std::string_view bytes, OnText onText, OnFormFeed onFormFeed) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (skip_ != 0 && ((c == '\r' && skip_ == 1) || c == '\n')) {
        skip_ = c == '\r' ? 2 : 0;
        start = i + 1;
        continue;
      }
      skip_ = 0;
      if (c == '\f') {
        if (i > start) onText(bytes.substr(start, i - start));
        onFormFeed();
        skip_ = 1;
        start = i + 1;
      }
    }
    if (bytes.size() > start) onText(bytes.substr(start));
  }

 private:
  int skip_ = 0;  // 1: right after a form feed; 2: after its CR
};

}  // namespace pc
