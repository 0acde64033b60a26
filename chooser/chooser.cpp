#include "chooser/chooser.h"

#include <cstddef>
#include <ctime>
#include <optional>

#include "chooser/browser.h"
#include "chooser/dialogs.h"
#include "chooser/launch.h"
#include "chooser/lernstand_page.h"
#include "chooser/record.h"
#include "chooser/wochenplan_page.h"
#include "lernstand/recorder.h"
#include "platform/clock/scan_numbers.h"
#include "platform/cp437/cp437.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/host.h"
#include "platform/tui/tui.h"

using pc::operator""_cp;

namespace chooser {

namespace tui = pc::tui;

namespace {
void complain(const std::string& cp437) {
  tui::messageBox(cp437, tui::MessageKind::Error, tui::buttons::OK);
}

void start(const Entry& e) {
  const std::string path = findProgram(e.program);
  if (path.empty()) {
    complain(std::string("Das Programm "_cp) + e.program +
             std::string(" wurde nicht gefunden."_cp));
    return;
  }
  std::vector<std::string> args;
  if (!e.argument.empty()) args.push_back(e.argument);
  pc::host().trace().line("start", e.program, e.argument);
  const ChildResult r = runChild(path, args, e.graphics);
  if (!r.started) {
    complain(std::string("Das Programm "_cp) + e.program +
             std::string(" ließ sich nicht starten."_cp));
  } else if (e.graphics && r.exitCode == 1) {
    // Exit code 1 of a graphics program: no window (no display, as over ssh).
    complain(e.program + std::string(" konnte kein Fenster öffnen."_cp));
  } else if (r.exitCode != 0 && r.exitCode != 128 + 2) {  // Ctrl+C ended it on purpose
    complain(e.program + std::string(" wurde mit dem Fehler "_cp) + std::to_string(r.exitCode) +
             std::string(" beendet."_cp));
  }
}
// A record that cannot be read is never used; the parent may put it aside for a new one.
void offerNewRecord(Record& record) {
  if (!record.canStartAfresh()) return;
  const std::string question =
      record.problem() +
      std::string(" Einen neuen Lernstand beginnen? Die alte Datei bleibt daneben erhalten."_cp);
  if (tell(question, tui::MessageKind::Warning, tui::buttons::Yes | tui::buttons::No, tui::cmNo) !=
      tui::cmYes)
    return;
  const std::string aside = record.startAfresh();
  if (record.usable())
    tell(std::string("Die alte Datei heißt jetzt "_cp) + pc::toCp437(aside) + ".",
         tui::MessageKind::Information);
}

// Seconds from one moment of the record ("YYYY-MM-DD HH:MM:SS") to another; nullopt when
// either cannot be read.
std::optional<long long> secondsBetween(const std::string& from, const std::string& to) {
  auto read = [](const std::string& at) -> std::optional<long long> {
    std::tm tm{};
    if (pc::scanNumbers(at, "%d-%d-%d %d:%d:%d",
                        {&tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec})
            .numbers != 6)
      return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<long long>(timegm(&tm));
  };
  const auto a = read(from), b = read(to);
  if (!a || !b) return std::nullopt;
  return *b - *a;
}

// Within this time of the last run the same child most likely goes on practising.
constexpr long long kGoingOnSeconds = 10 * 60;

// "Wer übt heute?" when more than one child is set up and PC_CHILD named none. The child who
// practised last is preselected only when the last run ended a moment ago; later nobody is,
// so that a sibling pressing Enter does not practise in another's name.
void askWhoPractisesToday(Record& record) {
  if (!record.usable() || !pc::host().settings().child.empty()) return;
  try {
    const auto children = record.children();
    if (children.size() < 2) return;
    std::optional<std::size_t> last;
    const auto since = secondsBetween(record.lastRunEnd(), lernstand::now());
    if (since && *since >= 0 && *since <= kGoingOnSeconds)
      for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].id == record.child().id) last = i;
    if (auto chosen = askWhoPractises(children, last)) record.choose(children[*chosen]);
  } catch (const lernstand::StoreError& e) {
    record.fail(e);
  }
}

bool linkedToClass(Record& record) {
  if (!record.usable()) return false;
  try {
    return record.classLink().has_value();
  } catch (const lernstand::StoreError& e) {
    record.fail(e);
    return false;
  }
}

// The top line names who practises, once chosen; so does the window's title.
void showWhoPractises(tui::Application& app, const Record& record) {
  const std::string& name = record.usable() ? record.child().name : pc::host().settings().child;
  std::string line = std::string("Dr. Wobbel - Mathe, Uhr und Ratespiele"_cp);
  if (!name.empty()) line += " - " + pc::toCp437(name);
  app.setTopLine(line, true);
  pc::host().setChild(name);
}
}  // namespace

int chooserMain() {
  std::vector<Group> groups = menuGroups();
  Record record;
  record.open();
  tui::Application app;
  app.setTopLine(std::string("Dr. Wobbel - Mathe, Uhr und Ratespiele"_cp), true);
  app.setBottomLine(std::string(" \x1B\x1A Gruppe   \x18\x19 Thema   Enter Starten   Esc Ende"));
  tui::Window window({0, 1, 78, 23}, std::string("Was möchtest du heute üben?"_cp));
  Browser& browser = window.insert<Browser>(tui::Rect{1, 1, 77, 22}, std::move(groups));
  LernstandPage lernstand(record, browser.groups());
  browser.addPage("Lernstand", lernstand);
  app.addWindow(window);
  pc::reportMouse(true);
  offerNewRecord(record);
  askWhoPractisesToday(record);
  // A child of a class gets the tab with the teacher's plan, shown first when there is one.
  WochenplanPage plan(record, browser.groups());
  bool planTab = false;
  auto addPlanTab = [&] {
    browser.addPageBefore(lernstand, "Wochenplan", plan);
    plan.refresh();
    planTab = true;
  };
  if (linkedToClass(record)) {
    addPlanTab();
    if (!plan.rows().empty()) browser.showPage(plan);
  }
  for (;;) {
    if (!planTab && lernstand.linked()) addPlanTab();  // joined on the tab just now
    showWhoPractises(app, record);
    app.show();
    const int c = pc::readKey();
    Browser::Action action;
    if (c == 0) {
      const int s = pc::readKey();
      if (s == pc::scan::MouseClick) {
        const pc::MouseClick at = pc::lastClick();
        action = browser.clickAt(at.col - 1 - window.bounds().left - browser.bounds().left,
                                 at.row - 1 - window.bounds().top - browser.bounds().top);
      } else {
        action = browser.key(pc::extendedKey(s));
      }
    } else {
      action = browser.key(pc::charKey(c));
    }
    if (action == Browser::Action::Quit) return 0;
    if (action == Browser::Action::Start) {
      start(browser.current());
      if (Page* p = browser.page()) p->opened();  // what was just practised
    }
  }
}

}  // namespace chooser
