#include "chooser/chooser.h"

#include "chooser/browser.h"
#include "chooser/dialogs.h"
#include "chooser/launch.h"
#include "chooser/lernstand_page.h"
#include "chooser/record.h"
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

// "Wer übt heute?" when more than one child is set up and PC_CHILD named none.
void askWhoPractisesToday(Record& record) {
  if (!record.usable() || !pc::host().settings().child.empty()) return;
  try {
    const auto children = record.children();
    if (children.size() < 2) return;
    std::size_t last = 0;
    for (std::size_t i = 0; i < children.size(); ++i)
      if (children[i].id == record.child().id) last = i;
    if (auto chosen = askWhoPractises(children, last)) record.choose(children[*chosen]);
  } catch (const lernstand::StoreError& e) {
    record.fail(e);
  }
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
  for (;;) {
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
