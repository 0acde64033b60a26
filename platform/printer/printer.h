#pragma once
// The printer channel (LPT1): the bytes the program prints, sent to the destination that
// PC_LPT1 names. A failing destination is reported once on standard error and never ends
// or stalls the run.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

struct PrinterDestination {
  enum class Kind {
    Raw,      // file:PATH or a bare path: the bytes as sent, appended
    Text,     // text:PATH: UTF-8 with LF line ends, form feeds kept, appended
    Pdf,      // pdf:PATH: one A4 page per form feed
    Lp,       // lp or lp:PRINTER: every form-feed-delimited document as a CUPS job
    Default,  // unset: the default CUPS printer, else a PDF per run in the data directory
  };
  Kind kind = Kind::Default;
  std::string target;  // the path, or the printer name (empty: the default printer)
  bool operator==(const PrinterDestination&) const = default;
};

PrinterDestination parsePrinterDestination(const std::string& setting);

// Where PDFs go when no printer is set: "Dr. Wobbel" in the user's documents folder, where a
// parent looks; empty without a home.
std::string defaultPrinterFolder();

class PrinterOutput;

class Printer {
 public:
  // programName prefixes the error report.
  Printer(const PrinterDestination& destination, std::string programName);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Bytes as the program sends them: code page 437, CR LF line ends, form feeds (12).
  void printText(std::string_view cp437);
  // What is printed from now on ("Rechenblatt 305", UTF-8): without a printer each document
  // is a PDF of its own under that name and the time.
  void nameDocument(const std::string& name);
  // Completes the document (the last page, the last job). Called when the program ends.
  void finish();
  bool failed() const { return failed_; }

 private:
  void fail(const std::string& reason);

  std::string name_;
  std::unique_ptr<PrinterOutput> out_;
  bool failed_ = false;
  bool finished_ = false;
};

// A finished PDF (a report with pictures) sent where the destination points: a pdf: file is
// replaced by it, lp and the default CUPS printer print it as one job, and without a printer
// it is kept in the printer folder as "NAME 2026-03-04 10-00.pdf", readable by its owner only. make
// writes the PDF to the path it is given. Text destinations (file:, text:) take no PDF: the caller
// prints text there.
bool takesPdf(const PrinterDestination& d);
struct PdfPrinted {
  bool ok = false;
  std::string where;  // the file, or the CUPS printer ("" for the default one)
  bool cups = false;
  std::string error;
};
PdfPrinted printPdf(const PrinterDestination& d, const std::string& name,
                    const std::function<bool(const std::string& path, std::string& error)>& make);

// The running program's printer channel, opened on first use from PC_LPT1 and finished when
// the program ends.
Printer& printer();

}  // namespace pc
