/*
 * Decides from the arguments what this run of mathe does: answer a question about the program,
 * join a child to its class, print the report or show the menu. The first that applies handles the
 * whole run and its result becomes the exit code. Without any of these arguments, runProgram opens
 * the screen, by default in the terminal, and chooserMain runs in it.
 */
#include "chooser/chooser.h"
#include "chooser/join_command.h"
#include "chooser/report_command.h"
#include "platform/runtime/help.h"
#include "platform/runtime/host.h"

namespace {
// The exit codes are written out by hand: 5 and 6 must stay equal to kJoinRefused and kJoinFailed
// in join_command.h, and the options named here must match what joinMain and reportMain accept.
// The line breaks and indents inside the strings are part of the layout.
const pc::ProgramHelp kHelp = {
    "mathe",
    "mathe [--report [--child NAME] [--days N] [--csv | --pdf DATEI] | --join ADRESSE CODE "
    "[--child NAME]]",
    "Dr. Wobbel Mathe: das Menü aller Lernprogramme. Zeigt jedes Thema des Rechentrainers\n"
    "nach Klassen geordnet, dazu die Uhrenprogramme und die Ratespiele, und startet, was\n"
    "gewählt wird. Pfeiltasten oder Maus wählen, Enter startet, Esc beendet.\n"
    "Die Programme werden neben mathe gesucht, sonst über PATH. Die Einstellungen gelten\n"
    "auch für die Programme, die mathe startet, außer PC_KEYS und PC_SNAPSHOT.\n"
    "Die Seite Lernstand zeigt, was das Kind geübt hat (aufgezeichnet in\n"
    "~/.local/share/wobbel/lernstand.sqlite); --report gibt es ohne Menü aus.",
    "  --report      den Lernstand als Tabelle ausgeben: je Thema Aufgaben, Anteil im ersten\n"
    "                Versuch, zuletzt geübt, und was nochmal geübt werden sollte\n"
    "  --child NAME  für dieses Kind (sonst das zuletzt gewählte)\n"
    "  --days N      nur die letzten N Tage (sonst alles)\n"
    "  --csv         als CSV für eine Tabellenkalkulation: eine Zeile je Thema und Tag\n"
    "  --pdf DATEI   als A4-PDF mit Diagrammen in DATEI\n"
    "  --join ADRESSE CODE  das Kind (--child, sonst das zuletzt gewählte) mit seiner\n"
    "                Klasse auf dem Server ADRESSE (http://schule.lan:8080) verbinden, mit\n"
    "                dem Code von seiner Karte; danach schickt jedes Programm mit, was das\n"
    "                Kind übt (im Menü: V auf der Seite Lernstand)",
    {{0, "beendet mit Esc oder durch Schließen des Fensters; der Bericht ist ausgegeben"},
     {4,
      "der Bericht ließ sich nicht erstellen (falsches Argument, unbekanntes Kind,\n"
      "       kein oder ein unlesbarer Lernstand, Datei nicht schreibbar)"},
     {5,
      "--join: der Server kennt den Code nicht, er ist zurückgezogen, oder es gab zu\n"
      "       viele falsche Codes"},
     {6,
      "--join: keine Verbindung (falsches Argument, der Server antwortet nicht, der\n"
      "       Lernstand ist nicht benutzbar)"}},
    pc::kScreenSettings | pc::kSpeakerSetting | pc::kPrinterSetting | pc::kRecordSettings};
}  // namespace

// The order matters when arguments are mixed. Help and version come first, so asking for them
// never joins or prints anything. --join is looked for at any position and goes before the report,
// so a line with both joins the child and prints no report. Join and report return before
// runProgram, which lets them run from a shell without the menu.
int main(int argc, char** argv) {
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  if (chooser::wantsJoin(argc, argv)) return chooser::joinMain(argc, argv);
  if (chooser::wantsReport(argc, argv)) return chooser::reportMain(argc, argv);
  return pc::runProgram({"mathe", pc::VideoKind::Terminal, "Dr. Wobbel Mathe"},
                        [] { return chooser::chooserMain(); });
}
