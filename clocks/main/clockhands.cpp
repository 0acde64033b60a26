/*
 * Starts the hand-setting exercise: answers a help or version request first, otherwise opens the
 * program window and runs clockhandsMain inside it.
 */
#include "clocks/clockhands.h"

#include "lernstand/recorder.h"
#include "platform/runtime/help.h"
#include "platform/runtime/host.h"

namespace {
const pc::ProgramHelp kHelp = {
    "clockhands",
    "clockhands",
    "Dr. Wobbel Uhr: Zeiger einstellen. Das Kind stellt die Zeiger einer laufenden Uhr auf eine\n"
    "Uhrzeit, die in Worten genannt wird: F1 und F2 bewegen den Stundenzeiger, F5 und F6 den\n"
    "Minutenzeiger in Schritten von fünf Minuten, F7 und F8 um eine Minute; Enter lässt die\n"
    "Einstellung prüfen, Esc beendet.",
    "",
    {{0, "beendet mit Esc oder durch Schließen des Fensters"}},
    pc::kScreenSettings | pc::kSpeakerSetting | pc::kRecordSettings};
}  // namespace

int main(int argc, char** argv) {
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  return pc::runProgram({"clockhands", pc::VideoKind::Window, "Uhrzeiger stellen"}, [] {
    // Comes before the exercise because judge reports every setting to the recorder.
    lernstand::beginRun();
    return clocks::clockhandsMain();
  });
}
