/*
 * Asks for the code from a child's card and the server's address, and links the child to its class
 * through Record::join. joinClassDialog runs rounds of askCodeAndAddress: what was typed stays in
 * typed and the reason for the last failure in problem, so the next round opens with both. Once
 * the dialog is up, only a successful join or a cancel ends the rounds. Dialog text is in code
 * page 437 while the join takes and returns UTF-8, so strings are converted both ways. A
 * StoreError is not caught here; LernstandPage::runDialog reports it.
 */
#include "chooser/join_dialog.h"

#include <algorithm>

#include "chooser/class_servers.h"
#include "chooser/dialogs.h"
#include "chooser/record.h"
#include "lernstand/report.h"
#include "platform/cp437/cp437.h"

using pc::operator""_cp;

namespace chooser {

namespace tui = pc::tui;
using tui::Rect;

namespace {

constexpr int kWidth = 66, kLabel = 3, kField = 25, kAddressLength = 120, kCodeLength = 16;
constexpr std::size_t kOthersShown = 3, kMessageLines = 3;

// Takes spaces off both ends but not from within: " AB 12 " becomes "AB 12". A text of nothing but
// spaces comes back empty, which joinClassDialog treats as nothing typed.
std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// What the parent typed (code page 437).
struct Typed {
  std::string code, address;
};

// What the dialog says above the fields: for whom, and the link there is already.
std::string whoJoins(const std::string& child, const std::optional<lernstand::ClassLink>& link) {
  if (!link) return child + " mit der Klasse auf dem Server der Schule verbinden:";
  return child + " ist schon mit der Klasse " + pc::toCp437(link->className) + " auf " +
         pc::toCp437(link->server) + " verbunden" +
         (link->lastSync.empty() ? std::string()
                                 : std::string(" (zuletzt übertragen: "_cp) +
                                       lernstand::germanMoment(link->lastSync) + ")") +
         ". Mit einem Code neu verbinden:";
}

// One round of the dialog: true for "Verbinden", with what was typed in typed.
bool askCodeAndAddress(const std::string& about, const std::vector<std::string>& found,
                       const std::string& problem, Typed& typed) {
  const auto aboutLines = tui::wrapText(about, kWidth - 6);
  const auto problemLines = tui::wrapText(problem, kWidth - 6);
  std::vector<std::string> others;
  // Starts at 1 because joinClassDialog has already offered found[0] in the address field.
  for (std::size_t i = 1; i < found.size() && others.size() < kOthersShown; ++i)
    others.push_back(found[i]);
  // The 10 added below covers the frame, the two fields, the blank rows and the buttons. One line
  // of about and nothing more gives height 11: the code on row 3, the address on row 5, the
  // buttons on rows 8 and 9. The buttons are placed from height, not from y, so a row added to the
  // layout must be counted here too.
  const int rows = static_cast<int>(aboutLines.size() + others.size() +
                                    std::min(problemLines.size(), kMessageLines));
  const int height = rows + 10;
  tui::Dialog d(tui::Window::centred(kWidth, height), "Mit der Klasse verbinden");
  int y = 1;
  for (const std::string& line : aboutLines) {
    d.insert<tui::StaticText>(Rect{kLabel, y, kWidth - 3, y + 1}, line);
    ++y;
  }
  ++y;
  // The code first: the address is mostly filled in already.
  d.insert<tui::StaticText>(Rect{kLabel, y, kField - 1, y + 1}, "Code von der Karte:");
  auto& code = d.insert<tui::InputLine>(Rect{kField, y, kField + 14, y + 1}, typed.code,
                                        static_cast<std::size_t>(kCodeLength));
  y += 2;
  d.insert<tui::StaticText>(Rect{kLabel, y, kField - 1, y + 1}, "Adresse des Servers:");
  auto& address = d.insert<tui::InputLine>(Rect{kField, y, kWidth - 3, y + 1}, typed.address,
                                           static_cast<std::size_t>(kAddressLength));
  ++y;
  if (!others.empty())
    d.insert<tui::StaticText>(Rect{kLabel, y, kField - 1, y + 1}, "Auch im Netz:");
  for (const std::string& url : others) {
    d.insert<tui::StaticText>(Rect{kField, y, kWidth - 3, y + 1}, url);
    ++y;
  }
  ++y;
  for (std::size_t i = 0; i < problemLines.size() && i < kMessageLines; ++i) {
    d.insert<tui::StaticText>(Rect{kLabel, y, kWidth - 3, y + 1}, problemLines[i]);
    ++y;
  }
  const int buttons = height - 3;
  d.insert<tui::Button>(Rect{14, buttons, 29, buttons + 2}, std::string("~V~erbinden"), tui::cmOK,
                        true);
  d.insert<tui::Button>(Rect{36, buttons, 48, buttons + 2}, std::string("Abbruch"), tui::cmCancel);
  // typed is written only after "Verbinden"; a cancel leaves it as it was.
  if (d.execute() != tui::cmOK) return false;
  typed = {trimmed(code.value()), trimmed(address.value())};
  return true;
}

}  // namespace

// Makes LernstandPage::commands offer the letter V, which leads to joinClassDialog.
bool classJoinBuilt() { return true; }

void joinClassDialog(Record& record) {
  if (record.switchedOffHere()) {
    tell(std::string("Mit PC_LERNSTAND=off wird nichts aufgezeichnet, darum auch nichts "
                     "verbunden."_cp),
         tui::MessageKind::Information);
    return;
  }
  const std::string child = pc::toCp437(record.child().name);
  const std::optional<lernstand::ClassLink> link = record.classLink();
  Typed typed;
  std::vector<std::string> found;
  if (link) {
    typed.address = pc::toCp437(link->server);
  } else {
    // Stays up while findClassServers runs and goes with the end of this block, before the dialog
    // opens. A linked child needs no search: its server is in the link.
    tui::ProgressWindow searching(50, 5, "Mit der Klasse verbinden", Rect{2, 2, 48, 3});
    searching.setText("Suche den Server der Schule im Netz...");
    found = findClassServers();
    if (!found.empty()) typed.address = found.front();
  }
  std::string problem;
  while (askCodeAndAddress(whoJoins(child, link), found, problem, typed)) {
    // With both fields empty the code is asked for first. No join is tried until both are filled
    // in.
    if (typed.code.empty() || typed.address.empty()) {
      problem = typed.code.empty() ? "Bitte den Code von der Karte eintippen."
                                   : "Bitte die Adresse des Servers eintragen, zum Beispiel "
                                     "http://schule.lan:8080";
      continue;
    }
    JoinOutcome done;
    {
      // The inner block takes this window down before tell or the next round puts up its own.
      tui::ProgressWindow waiting(60, 5, "Mit der Klasse verbinden", Rect{2, 2, 58, 3});
      waiting.setText("Verbinde mit " + typed.address + " ...");
      done = record.join(pc::toUtf8(typed.address), pc::toUtf8(typed.code));
    }
    if (done.exit == 0) {
      tell(pc::toCp437(done.message), tui::MessageKind::Information);
      return;
    }
    // If the message is empty, problem[0] is the terminating null, which the range test below
    // passes over. Only the letters a to z are raised.
    problem = pc::toCp437(done.message);
    // The shell's message follows "mathe: "; here it begins the sentence.
    if (problem[0] >= 'a' && problem[0] <= 'z') problem[0] = static_cast<char>(problem[0] - 32);
  }
}

}  // namespace chooser
