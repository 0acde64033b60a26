// The printer through CUPS: every form-feed-delimited document is one `lp` job. Jobs run
// beside the program; their results are collected later, so a slow or missing printer never
// holds up the run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/printer/outputs.h"
#include "platform/printer/printer.h"
#include "platform/process/helper_program.h"

extern char** environ;

namespace pc {

namespace {

// The notifications sent, collected once they have ended.
std::vector<pid_t>& announcers() {
  static std::vector<pid_t> pids;
  return pids;
}
void reapAnnouncers() {
  auto& pids = announcers();
  for (auto it = pids.begin(); it != pids.end();) {
    if (waitpid(*it, nullptr, WNOHANG) != 0)
      it = pids.erase(it);
    else
      ++it;
  }
}

constexpr int kFinishWaitMs = 5000;  // at the end of the run, for the jobs still being sent

class LpOutput : public PrinterOutput {
 public:
  explicit LpOutput(std::string printerName) : name_(std::move(printerName)) {}

  bool write(std::string_view cp437, std::string& error) override {
    bool ok = collect(error);
    pages_.feed(
        cp437, [&](std::string_view text) { document_.append(text); },
        [&] { ok = ok && submit(error); });
    return ok;
  }

  bool finish(std::string& error) override {
    bool ok = submit(error);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishWaitMs);
    for (auto& job : jobs_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (!job->wait(static_cast<int>(std::max<std::int64_t>(0, left.count())))) {
        if (ok) ok = failed("lp wurde nicht rechtzeitig fertig", error);
      }
    }
    return collect(error) && ok;
  }

 private:
  static bool failed(std::string reason, std::string& error) {
    error = std::move(reason);
    return false;
  }

  // The results of the jobs that have ended; false at the first that failed.
  bool collect(std::string& error) {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (!(*it)->ended()) {
        ++it;
        continue;
      }
      if ((*it)->exitCode() != 0) {
        std::string why = (*it)->firstLine();
        return failed("lp meldet einen Fehler" + (why.empty() ? std::string() : ": " + why), error);
      }
      it = jobs_.erase(it);
    }
    return true;
  }

  bool submit(std::string& error) {
    std::string text = textFileForm(document_);
    document_.clear();
    if (text.find_first_not_of(" \n") == std::string::npos) return true;  // blank: no sheet
    std::vector<std::string> argv = {"lp", "-s"};
    if (!name_.empty()) argv.insert(argv.end(), {"-d", name_});
    auto job = std::make_unique<HelperProgram>();
    if (!job->start(argv, text, error)) return false;
    jobs_.push_back(std::move(job));
    return true;
  }

  std::string name_;
  std::string document_;  // the text since the last form feed
  PageSplitter pages_;
  std::vector<std::unique_ptr<HelperProgram>> jobs_;
};

// lpstat -d names the default as "system default destination: NAME".
bool hasDefaultPrinter(const std::string& lpstatOutput) {
  return lpstatOutput.find("default destination:") != std::string::npos;
}

// CUPS is asked at once, in the background; the answer is needed only at the first byte.
// Without it every document (up to its form feed) becomes a PDF of its own in the printer
// folder, named for what it is, and is announced once it is whole.
class DefaultOutput : public PrinterOutput {
 public:
  DefaultOutput() {
    std::string ignored;
    if (!lpstat_.start({"lpstat", "-d"}, "", ignored)) lpstatMissing_ = true;
  }
  ~DefaultOutput() override {
    std::string ignored;
    finish(ignored);
  }
  DefaultOutput(const DefaultOutput&) = delete;
  DefaultOutput& operator=(const DefaultOutput&) = delete;

  bool write(std::string_view cp437, std::string& error) override {
    if (!decided_ && !decide(error)) return false;
    if (cups_) return cups_->write(cp437, error);
    bool ok = true;
    pages_.feed(
        cp437,
        [&](std::string_view text) {
          if (!ok) return;
          if (!document_) {
            path_ = newPdfPath(name_);
            document_ = makePdfOutput(path_);
          }
          ok = document_->write(text, error);
        },
        [&] { ok = ok && endDocument(error); });
    return ok;
  }

  bool finish(std::string& error) override {
    lpstat_.abandon();
    if (cups_) return cups_->finish(error);
    return endDocument(error);
  }

  // Something else begins (a worksheet within the protocol): what was printed so far is a
  // file of its own.
  bool nameDocument(const std::string& name, std::string& error) override {
    if (name == name_) return true;
    name_ = name;
    return cups_ || endDocument(error);
  }

 private:
  bool decide(std::string& error) {
    decided_ = true;
    const bool cups = !lpstatMissing_ && lpstat_.wait(2000) && hasDefaultPrinter(lpstat_.output());
    lpstat_.abandon();
    if (cups) {
      cups_ = makeLpOutput("");
      return true;
    }
    return makePrinterFolder(error);
  }

  bool endDocument(std::string& error) {
    if (!document_) return true;
    const bool ok = document_->write("\f", error) && document_->finish(error);
    document_.reset();
    std::error_code ec;
    if (ok && std::filesystem::exists(path_, ec)) announcePdf(path_);
    return ok;
  }

  HelperProgram lpstat_;
  bool lpstatMissing_ = false, decided_ = false;
  std::unique_ptr<PrinterOutput> cups_;
  std::string name_ = "Ausdruck";
  PageSplitter pages_;
  std::unique_ptr<PrinterOutput> document_;
  std::string path_;
};

constexpr int kPdfJobWaitMs = 10000;

}  // namespace

PdfPrinted printPdfWithLp(const std::string& printerName,
                          const std::function<bool(const std::string&, std::string&)>& make) {
  PdfPrinted result;
  result.cups = true;
  result.where = printerName;
  std::string path = (std::filesystem::temp_directory_path() / "wobbel-XXXXXX.pdf").string();
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) {
    result.error =
        std::string("eine temporäre Datei lässt sich nicht anlegen: ") + std::strerror(errno);
    return result;
  }
  ::close(fd);
  if (make(path, result.error)) {
    std::vector<std::string> argv = {"lp", "-s"};
    if (!printerName.empty()) argv.insert(argv.end(), {"-d", printerName});
    argv.push_back(path);
    HelperProgram lp;
    if (lp.start(argv, "", result.error)) {
      // lp has copied the file to the spooler once it has ended.
      if (!lp.wait(kPdfJobWaitMs))
        result.error = "lp wurde nicht rechtzeitig fertig";
      else if (lp.exitCode() != 0)
        result.error =
            "lp meldet einen Fehler" + (lp.firstLine().empty() ? "" : ": " + lp.firstLine());
      else
        result.ok = true;
    }
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return result;
}

void announcePdf(const std::string& path) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return;
  const std::string name = std::filesystem::path(path).filename().string();
  // gdbus waits for the answer, the program does not: it runs beside it and is left to end.
  const std::vector<std::string> argv = {
      "gdbus",
      "call",
      "--session",
      "--dest",
      "org.freedesktop.Notifications",
      "--object-path",
      "/org/freedesktop/Notifications",
      "--method",
      "org.freedesktop.Notifications.Notify",
      "Dr. Wobbel",
      "0",
      "document-print",
      "Ausdruck fertig",
      name + "\n" + std::filesystem::path(path).parent_path().string(),
      "[]",
      "{}",
      "5000"};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "gdbus", &actions, nullptr, args.data(), environ) == 0)
    announcers().push_back(pid);
  posix_spawn_file_actions_destroy(&actions);
  reapAnnouncers();
}

bool cupsHasDefaultPrinter() {
  HelperProgram lpstat;
  std::string ignored;
  return lpstat.start({"lpstat", "-d"}, "", ignored) && lpstat.wait(2000) &&
         hasDefaultPrinter(lpstat.output());
}

std::unique_ptr<PrinterOutput> makeLpOutput(const std::string& printerName) {
  return std::make_unique<LpOutput>(printerName);
}

std::unique_ptr<PrinterOutput> makeDefaultOutput() { return std::make_unique<DefaultOutput>(); }

}  // namespace pc
