// The printer in the browser: every document goes to the page's print tray, a page per form
// feed, from where the browser's print dialog prints it or saves it as PDF.
#include "platform/printer/outputs.h"
#include "platform/web/page.h"

namespace pc {

namespace {
class TrayOutput : public PrinterOutput {
 public:
  bool write(std::string_view cp437, std::string&) override {
    pages_.feed(
        cp437,
        [](std::string_view text) {
          const std::string utf8 = textFileForm(text);
          wobbel_tray_text(utf8.data(), static_cast<int>(utf8.size()));
        },
        [] { wobbel_tray_page(); });
    return true;
  }
  bool finish(std::string&) override {
    wobbel_tray_done();
    return true;
  }

 private:
  PageSplitter pages_;
};
}  // namespace

// There are no printers or files to print to in a browser: each destination is the tray.
std::unique_ptr<PrinterOutput> makePdfOutput(const std::string&) {
  return std::make_unique<TrayOutput>();
}
std::unique_ptr<PrinterOutput> makeLpOutput(const std::string&) {
  return std::make_unique<TrayOutput>();
}
std::unique_ptr<PrinterOutput> makeDefaultOutput() { return std::make_unique<TrayOutput>(); }

// The tray takes text: a report is printed there as text, and the browser saves it as PDF.
bool takesPdf(const PrinterDestination&) { return false; }
PdfPrinted printPdf(const PrinterDestination&, const std::string&,
                    const std::function<bool(const std::string&, std::string&)>&) {
  PdfPrinted result;
  result.error = "das Druckfach nimmt kein PDF";
  return result;
}

}  // namespace pc
