/*
 * Starts the clock-reading program: a help or version request is answered without opening a
 * window, otherwise clockreadMain runs inside runProgram with the optional font directory.
 */
#include "clocks/clockread.h"

#include <string>

#include "lernstand/recorder.h"
#include "platform/runtime/help.h"
#include "platform/runtime/host.h"

namespace {
const pc::ProgramHelp kHelp = {
    "clockread",
    "clockread [VERZEICHNIS]",
    "Dr. Wobbel Uhr: Uhr lesen. Eine laufende Uhr zeigt die Tageszeit mit Zeigern, als\n"
    "Digitalanzeige und in Worten; Enter springt zu einer anderen Zeit, jede andere Taste beendet.",
    "  VERZEICHNIS  woher die Schriften (triplex.jhf, small.jhf, sans.jhf) geladen werden;\n"
    "               ohne Angabe das aktuelle Verzeichnis, sonst die mitinstallierten",
    {{0, "beendet mit einer Taste oder durch Schließen des Fensters"}}};
}  // namespace

int main(int argc, char** argv) {
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  // Without an argument the text is empty, and startClockGraphics then tries the current directory
  // before the installed fonts.
  std::string driverDirectory = argc > 1 ? argv[1] : "";
  return pc::runProgram({"clockread", pc::VideoKind::Window, "Uhr lesen"}, [&] {
    lernstand::showWhoPractises();
    return clocks::clockreadMain(driverDirectory);
  });
}
