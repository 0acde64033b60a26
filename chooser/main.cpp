#include "chooser/chooser.h"
#include "platform/runtime/help.h"
#include "platform/runtime/host.h"

namespace {
const pc::ProgramHelp kHelp = {
    "mathe",
    "mathe",
    "Dr. Wobbel Mathe: das Menü aller Lernprogramme. Zeigt jedes Thema des Rechentrainers\n"
    "nach Klassen geordnet, dazu die Uhrenprogramme und die Ratespiele, und startet, was\n"
    "gewählt wird. Pfeiltasten oder Maus wählen, Enter startet, Esc beendet.\n"
    "Die Programme werden neben mathe gesucht, sonst über PATH. Die Einstellungen gelten\n"
    "auch für die Programme, die mathe startet, außer PC_KEYS und PC_SNAPSHOT.",
    "",
    {{0, "beendet mit Esc oder durch Schließen des Fensters"}},
    pc::kScreenSettings | pc::kSpeakerSetting | pc::kPrinterSetting};
}  // namespace

int main(int argc, char** argv) {
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  return pc::runProgram({"mathe", pc::VideoKind::Terminal}, [] { return chooser::chooserMain(); });
}
