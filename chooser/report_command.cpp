/*
 * Runs mathe --report without a screen: arguments, then settings, then a headless session, then
 * the store, read for one child and written as text, CSV or PDF. A stage that fails ends the run
 * with a message on stderr and its exit code: 2 for settings that cannot be used, kReportFailed
 * for the rest. Text and CSV go to stdout, so messages stay out of them.
 */
#include "chooser/report_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "chooser/catalogue.h"
#include "chooser/record.h"
#include "lernstand/recorder.h"
#include "lernstand/report.h"
#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"
#include "platform/runtime/message.h"

namespace chooser {

namespace {

constexpr int kReportFailed = 4;

}  // namespace

bool wantsReport(int argc, char** argv) {
  // --csv and --pdf ask for a report even without --report; --child and --days alone do not.
  for (int i = 1; i < argc; ++i)
    for (const char* option : {"--report", "--csv", "--pdf"})
      if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

namespace {

struct Options {
  std::string child, pdf;
  int days = 0;  // 0: everything
  bool csv = false;
};

int failed(const std::string& utf8) {
  std::fprintf(stderr, "mathe: %s\n", utf8.c_str());
  return kReportFailed;
}

// False with the message when the arguments are not those of a report.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it, so that the loop does not
    // read it as an option.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = a + " braucht einen Wert.";
        return false;
      }
      into = argv[++i];
      return true;
    };
    std::string days;
    if (a == "--report") continue;
    if (a == "--csv") {
      o.csv = true;
    } else if (a == "--child") {
      if (!value(o.child)) return false;
    } else if (a == "--pdf") {
      if (!value(o.pdf)) return false;
    } else if (a == "--days") {
      if (!value(days)) return false;
      char* end = nullptr;
      const long n = std::strtol(days.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "7x" is refused by the test of *end.
      // An empty value needs its own test because *end is the terminator there too. The upper
      // limit also keeps n within int for the cast below.
      if (days.empty() || *end != '\0' || n < 1 || n > 100000) {
        error = "--days braucht eine ganze Zahl ab 1, nicht '" + days + "'.";
        return false;
      }
      o.days = static_cast<int>(n);
    } else {
      error = "unbekanntes Argument '" + a + "' (siehe mathe --help).";
      return false;
    }
  }
  if (o.csv && !o.pdf.empty()) {
    error = "--csv und --pdf gehen nur einzeln.";
    return false;
  }
  return true;
}

std::string names(const std::vector<lernstand::Child>& children) {
  std::string out;
  for (const auto& c : children) out += (out.empty() ? "" : ", ") + c.name;
  return out;
}

}  // namespace

int reportMain(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parseOptions(argc, argv, o, error)) return failed(error);
  pc::Settings settings;
  try {
    settings = pc::Settings::fromEnvironment();
  } catch (const pc::SettingsError& e) {
    std::fprintf(stderr, "mathe: %s\n", e.message.c_str());
    return 2;
  }
  // A report shows no screen: only the clock and the record's place come from the settings.
  pc::Settings quiet;
  quiet.video = pc::VideoKind::Headless;
  quiet.clock = settings.clock;
  // Declared outside the try block so that the session lasts while the report is made below.
  std::unique_ptr<pc::Session> session;
  try {
    session =
        std::make_unique<pc::Session>(pc::ProgramInfo{"mathe", pc::VideoKind::Headless}, quiet);
  } catch (const pc::SettingsError& e) {  // a clock that cannot be read
    std::fprintf(stderr, "mathe: %s\n", e.message.c_str());
    return 2;
  }
  try {
    auto store = lernstand::openStore(lernstand::OpenMode::Existing);
    // The name comes from settings, not from quiet, which was given only its video kind and clock.
    const std::string name = o.child.empty() ? settings.child : o.child;
    const auto child = lernstand::chosenChild(*store, name);
    if (!child) {
      const auto children = store->children();
      if (children.empty()) return failed("Es ist noch nichts aufgezeichnet.");
      return failed("Kein Kind namens „" + name + "“. Eingerichtet: " + names(children) + ".");
    }
    const std::string today = lernstand::dayOf(lernstand::now());
    // Today counts as one of the days: --days 7 goes back 6. Without --days from is empty, which
    // stands for everything.
    const std::string from = o.days ? lernstand::addDays(today, -(o.days - 1)) : "";
    const lernstand::Report r =
        lernstand::makeReport(reportTitles(menuGroups()), child->name,
                              store->summary(child->id, from, from), today, from);
    if (!o.pdf.empty()) {
      if (!lernstand::writePdfReport(r, o.pdf, error))
        return failed(pc::withDetail("Der Bericht ließ sich nicht schreiben", error));
      return 0;
    }
    const std::string out = o.csv ? lernstand::reportCsv(r) : lernstand::reportText(r);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Flushing here lets a failed write of buffered output reach the exit code.
    return std::fflush(stdout) == 0 ? 0 : kReportFailed;
  } catch (const lernstand::StoreError& e) {
    // problemText() gives code page 437, while failed() expects UTF-8.
    return failed(pc::toUtf8(problemText(e)));
  }
}

}  // namespace chooser
