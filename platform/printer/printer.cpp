/*
 * Carries what the program prints to the destination named by the PC_LPT1 setting. The setting is
 * parsed into a kind and a target, makeOutput picks the matching PrinterOutput, and Printer passes
 * text and document names on to it until the first failure or finish(). Raw and text destinations
 * share one file output that differs only in the conversion. printer() holds a single Printer tied
 * to the current Host, whose shutdown destroys it and so completes the document.
 */
#include "platform/printer/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/cp437/cp437.h"
#include "platform/printer/outputs.h"
#include "platform/runtime/host.h"
#include "platform/runtime/message.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/whole_file.h"

namespace pc {

// Whatever matches no known form is taken as a path: "lp:Flur" gives Lp with target "Flur", while
// "lpx" gives Raw with path "lpx". Matching is case-sensitive. "file:" alone gives Raw with an
// empty target, which is reported at the first write.
PrinterDestination parsePrinterDestination(const std::string& setting) {
  using Kind = PrinterDestination::Kind;
  auto after = [&](std::string_view prefix) { return setting.substr(prefix.size()); };
  if (setting.empty()) return {Kind::Default, ""};
  if (setting.starts_with("file:")) return {Kind::Raw, after("file:")};
  if (setting.starts_with("text:")) return {Kind::Text, after("text:")};
  if (setting.starts_with("pdf:")) return {Kind::Pdf, after("pdf:")};
  if (setting == "lp") return {Kind::Lp, ""};
  if (setting.starts_with("lp:")) return {Kind::Lp, after("lp:")};
  return {Kind::Raw, setting};
}

std::string defaultPrinterFolder() {
  const std::string documents = documentsFolder();
  return documents.empty() ? "" : documents + "/Dr. Wobbel";
}

bool makePrinterFolder(std::string& error) {
  const std::string folder = defaultPrinterFolder();
  if (folder.empty()) {
    error = "kein Heimatverzeichnis (HOME) für die PDF-Dateien";
    return false;
  }
  std::error_code ec;
  // A folder that already exists sets no error, so this can be called before every PDF.
  std::filesystem::create_directories(folder, ec);
  if (!ec) return true;
  error = "der Ordner " + folder + " lässt sich nicht anlegen: " + ec.message();
  return false;
}

// Finds a free name without creating the file: "Blatt 3/4" printed on 4 March 2026 at 10:00 gives
// "Blatt 3-4 2026-03-04 10-00.pdf", and "... 10-00 (2).pdf" if that exists.
std::string newPdfPath(const std::string& name) {
  std::string safe;  // a name from a child or a topic: no folders, no control characters
  // The cast keeps UTF-8 umlauts: where char is signed their bytes are negative, and would pass
  // for control characters below 0x20.
  for (char c : name) safe += c == '/' || static_cast<unsigned char>(c) < 0x20 ? '-' : c;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M", &local);
  const std::string base = defaultPrinterFolder() + "/" + safe + " " + stamp;
  std::error_code ec;
  std::string path = base + ".pdf";
  // The stamp only counts minutes, so documents of the same minute need the number. If exists()
  // itself fails it returns false, which ends the search.
  for (int n = 2; std::filesystem::exists(path, ec); ++n)
    path = base + " (" + std::to_string(n) + ").pdf";
  return path;
}

// Carriage returns go before the conversion, so "A\r\nB" becomes "A\nB"; one without a line feed
// disappears too.
std::string textFileForm(std::string_view cp437) {
  std::string kept;
  kept.reserve(cp437.size());
  for (char c : cp437)
    if (c != '\r') kept += c;
  return toUtf8(kept);
}

namespace {

// Appends to a file, opened at the first byte, so a run that prints nothing leaves no file.
// A named pipe or a device is opened without waiting for a reader: one that has none fails
// at once instead of holding the program up.
class FileOutput : public PrinterOutput {
 public:
  FileOutput(std::string path, bool asText) : path_(std::move(path)), asText_(asText) {}
  ~FileOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  bool write(std::string_view cp437, std::string& error) override {
    if (fd_ < 0) {
      if (path_.empty()) return fail("kein Dateiname für den Drucker", error);
      // O_NONBLOCK is what makes a pipe without a reader fail with ENXIO. It is taken off again
      // after opening, since otherwise a full pipe would fail the write with EAGAIN instead of
      // waiting for the reader. O_APPEND keeps what earlier runs printed.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno == ENXIO)
        return fail(path_ + ": kein Programm liest, was gedruckt wird", error);
      if (fd_ < 0) return fail(path_ + " lässt sich nicht öffnen: " + std::strerror(errno), error);
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    const std::string converted = asText_ ? textFileForm(cp437) : std::string(cp437);
    // Written at once: what is printed is on the disk even if the run ends abruptly.
    std::string why;
    if (!writeAll(fd_, converted, why))
      return fail(path_ + " lässt sich nicht schreiben: " + std::strerror(errno), error);
    return true;
  }

  bool finish(std::string& error) override {
    // Nothing was printed, so no file was opened and there is nothing to complete.
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    // Cleared even when close fails, so that the destructor does not close the same number again.
    fd_ = -1;
    return ok || fail(path_ + " lässt sich nicht schreiben: " + std::strerror(errno), error);
  }

 private:
  static bool fail(std::string reason, std::string& error) {
    error = std::move(reason);
    return false;
  }

  std::string path_;
  bool asText_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<PrinterOutput> makeRawOutput(const std::string& path) {
  return std::make_unique<FileOutput>(path, false);
}

std::unique_ptr<PrinterOutput> makeTextOutput(const std::string& path) {
  return std::make_unique<FileOutput>(path, true);
}

namespace {
// Without a default label the compiler can warn when a new Kind is not handled here.
std::unique_ptr<PrinterOutput> makeOutput(const PrinterDestination& d) {
  using Kind = PrinterDestination::Kind;
  switch (d.kind) {
    case Kind::Raw:
      return makeRawOutput(d.target);
    case Kind::Text:
      return makeTextOutput(d.target);
    case Kind::Pdf:
      return makePdfOutput(d.target);
    case Kind::Lp:
      return makeLpOutput(d.target);
    case Kind::Default:
      break;
  }
  return makeDefaultOutput();
}
}  // namespace

Printer::Printer(const PrinterDestination& destination, std::string programName)
    : name_(std::move(programName)), out_(makeOutput(destination)) {
  // A printer (a pipe, lp) that goes away while the program prints is a failed write, never
  // the end of the program.
  struct sigaction ignore {};
  // This holds for the whole process and stays after the Printer is gone. A write to a closed pipe
  // then returns EPIPE, which comes back as an ordinary error.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

Printer::~Printer() { finish(); }

void Printer::printText(std::string_view cp437) {
  // After a failure further text is dropped silently, which keeps the report to one. Empty text
  // stops here too, so it cannot make an output open its file.
  if (failed_ || finished_ || cp437.empty()) return;
  std::string error;
  if (!out_->write(cp437, error)) fail(error);
}

void Printer::nameDocument(const std::string& name) {
  if (failed_ || finished_) return;
  std::string error;
  if (!out_->nameDocument(name, error)) fail(error);
}

void Printer::finish() {
  if (finished_) return;
  // Set before the output is completed, so the destructor's call after an explicit finish() does
  // nothing.
  finished_ = true;
  std::string error;
  // The output is completed even after a failed write, but a second error is not reported.
  if (!out_->finish(error) && !failed_) fail(error);
}

void Printer::fail(const std::string& reason) {
  failed_ = true;
  std::fprintf(
      stderr, "%s: %s\n", name_.c_str(),
      withDetail("Drucken geht nicht, in diesem Lauf wird nichts mehr gedruckt", reason).c_str());
}

Printer& printer() {
  static Host* owner = nullptr;
  static std::unique_ptr<Printer> current;
  Host& h = host();
  // A new Session brings a new Host with its own settings, so a Printer made for another one is
  // replaced.
  if (!current || owner != &h) {
    current =
        std::make_unique<Printer>(parsePrinterDestination(h.settings().lpt1), h.program().name);
    owner = &h;
    // The Host runs these functions last registered first. The reference returned by printer()
    // must not be used after this one has run.
    h.atShutdown([] {
      current.reset();  // completes the document
      owner = nullptr;
    });
  }
  return *current;
}

}  // namespace pc
