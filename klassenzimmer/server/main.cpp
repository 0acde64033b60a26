/*
 * Starts the program: a request for help or the version is answered at once, and everything else
 * goes to kz::runCommand. main keeps no state and catches nothing; the number runCommand returns
 * becomes the exit code of the process. The help is one constant in German, the language of the
 * teachers' pages.
 */
#include "klassenzimmer/server/cli.h"
#include "platform/runtime/help.h"

namespace {
// Only answerHelpOrVersion is given this text, runCommand is not. A command, an option, a default
// such as port 8080 or the meaning of an exit code that changes there has to be changed here by
// hand. Adjacent string literals are joined into one, so each line inside a block needs its own
// \n, and only the comma after a block ends the field: losing one would merge two fields.
const pc::ProgramHelp kHelp = {
    "klassenzimmer",
    "klassenzimmer BEFEHL [--data ORDNER | --db postgresql://...]",
    "Dr. Wobbel Klassenzimmer: der Server einer Schule. Er sammelt den Lernstand jedes Kindes\n"
    "von jedem Gerät (Rechner und Tablets), die auch ohne Netz weiter aufzeichnen, und zeigt\n"
    "ihn der Klasse. Er liefert die Browser-Ausgabe unter / und die Synchronisation unter /v1/.\n"
    "Die Daten liegen in ORDNER/klassenzimmer.sqlite (sonst im Datenordner des Benutzers,\n"
    "~/.local/share/wobbel) oder in einer PostgreSQL-Datenbank, die mehrere Server teilen können.\n"
    "Er antwortet nur Geräten im eigenen Netz (Loopback, private und link-lokale Adressen).",
    "  serve [--port N]            den Server starten (Port 8080; --port 0: ein freier), dazu\n"
    "                              --site, --tls-cert mit --tls-key, --allow-remote und\n"
    "                              --address\n"
    "  --address http://NAME:PORT  die Adresse auf den Beitrittskarten (sonst die, unter der\n"
    "                              die Lehrkraft die Seite öffnet)\n"
    "  class add NAME [--teacher NAME]   eine Klasse anlegen\n"
    "  child add KLASSE NAME       ein Kind anlegen; gibt seinen Beitrittscode aus\n"
    "  child revoke KLASSE NAME    den Code sperren (seine Geräte synchronisieren nicht mehr)\n"
    "                              und einen neuen ausgeben\n"
    "  child remove KLASSE NAME [--yes]  das Kind mit allem Aufgezeichneten löschen, auch auf\n"
    "                              seinen Geräten (fragt nach dem Namen, außer mit --yes)\n"
    "  teacher add NAME            eine Lehrkraft anlegen; das Passwort auf der Standardeingabe\n"
    "  group add|remove KLASSE GRUPPE  eine Gruppe der Klasse anlegen oder löschen\n"
    "  group join|leave KLASSE GRUPPE NAME  ein Kind in die Gruppe aufnehmen, herausnehmen\n"
    "  group list KLASSE           die Gruppen mit ihren Kindern\n"
    "  plan add KLASSE VON BIS THEMEN  ein Wochenplan: die Themen des Trainers (trainer\n"
    "                              --list, etwa 111,112) vom Tag VON bis BIS (JJJJ-MM-TT) für\n"
    "                              die Klasse, mit --group GRUPPE für eine Gruppe, mit --child\n"
    "                              NAME für ein Kind; gibt seine Nummer aus\n"
    "  plan list KLASSE            die Wochenpläne der Klasse\n"
    "  plan remove KLASSE NUMMER   einen Wochenplan löschen\n"
    "  report --class KLASSE [--csv]  der Lernstand der Klasse, als Tabelle oder CSV\n"
    "  export --child KLASSE NAME  alles über das Kind als JSON\n"
    "  devices                     die Geräte: ihre Kinder, ihre letzte Synchronisation und\n"
    "                              eine Uhr, die falsch geht\n"
    "  purge                       Schuljahresende: alle Kinder löschen (fragt nach „LÖSCHEN“)\n"
    "  --site ORDNER               die Browser-Ausgabe aus ORDNER (sonst die installierte\n"
    "                              in share/wobbel/web oder die von scripts/web gebaute)\n"
    "  --tls-cert DATEI --tls-key DATEI  HTTPS mit dem Zertifikat der Schule und seinem\n"
    "                              Schlüssel (nötig, damit Tablets ohne Netz weiterüben)\n"
    "  --allow-remote              auch Geräten außerhalb des eigenen Netzes antworten\n"
    "  --data ORDNER               die SQLite-Datenbank in ORDNER\n"
    "  --db postgresql://...       eine PostgreSQL-Datenbank",
    {{0, "erledigt; der Server ist beendet"},
     {1, "abgelehnt (unbekannte Klasse oder unbekanntes Kind, schon vorhanden, nicht bestätigt)"},
     {2, "falscher Aufruf"},
     {3, "die Datenbank lässt sich nicht öffnen, oder der Port ist belegt"}},
    0};
}  // namespace

int main(int argc, char** argv) {
  // Comes before runCommand, so asking for help starts no command, and the process ends with 0.
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  // argv[0], the program's own name, is left out: "klassenzimmer class add 3a" arrives as the
  // three strings class, add and 3a. Called without arguments, the program passes on an empty
  // vector, and it is up to runCommand to answer that.
  return kz::runCommand(std::vector<std::string>(argv + 1, argv + argc));
}
