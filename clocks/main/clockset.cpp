/*
 * Starts the program that runs a clock from a typed time: after the check for a help or version
 * request, runProgram opens the window and calls clocksetMain, whose result becomes the exit code.
 */
#include "clocks/clockset.h"

#include "lernstand/recorder.h"
#include "platform/runtime/help.h"
#include "platform/runtime/host.h"

namespace {
const pc::ProgramHelp kHelp = {
    "clockset",
    "clockset",
    "Dr. Wobbel Uhr: Uhr stellen. Das Kind gibt Stunde (0 bis 11) und Minute ein und sieht die\n"
    "Uhr von dieser Zeit an laufen, mit Zeigern, Digitalanzeige und der Zeit in Worten.\n"
    "Enter fragt nach einer anderen Zeit, Esc beendet.",
    "",
    {{0, "beendet mit Esc oder durch Schließen des Fensters"}}};
}  // namespace

int main(int argc, char** argv) {
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  return pc::runProgram({"clockset", pc::VideoKind::Window, "Uhr stellen"}, [] {
    lernstand::showWhoPractises();
    return clocks::clocksetMain();
  });
}
