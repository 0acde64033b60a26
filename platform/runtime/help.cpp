#include "platform/runtime/help.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace pc {

namespace {
constexpr std::string_view kVersion = "1.0.0";

constexpr std::string_view kSettings =
    "Einstellungen (Umgebungsvariablen):\n"
    "  PC_VIDEO=window|terminal|headless  Fenster, Terminal oder ohne Anzeige\n"
    "  PC_KEYS=SKRIPT      Tasten vorgeben, z. B. \"12{Enter}{wait 500}{Esc}\"\n"
    "  PC_CLOCK=JJJJ-MM-TTThh:mm:ss  simulierte Uhr, die nur nach festen Regeln läuft\n"
    "  PC_TRACE=DATEI      jedes Ereignis als Zeile anhängen\n"
    "  PC_SNAPSHOT=DATEI   Bild des Bildschirms am Ende (PNG, Textbildschirm auch .txt)\n"
    "  PC_LPT1=ZIEL        Drucker: file:PFAD, text:PFAD, pdf:PFAD, lp oder lp:DRUCKER\n"
    "  PC_DRIVES=\"C=/pfad;A=/pfad\"  DOS-Laufwerke\n"
    "  PC_AUDIO=on|off     Lautsprecher ein oder aus\n"
    "  PC_LERNSTAND=on|off aufzeichnen, was geübt wird, oder nicht\n"
    "  PC_CHILD=NAME       das Kind, für das aufgezeichnet wird\n"
    "  PC_SCALE=N          Vergrößerung des Fensters (1 bis 16)\n";

constexpr std::string_view kPlatformExitCodes =
    "  2  eine Einstellung (PC_*) ist fehlerhaft\n"
    "  3  das Tastenskript ist aufgebraucht (nur ohne Anzeige)\n";
}  // namespace

bool answerHelpOrVersion(const ProgramHelp& help, int argc, char** argv) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%.*s %.*s\n", static_cast<int>(help.name.size()), help.name.data(),
                static_cast<int>(kVersion.size()), kVersion.data());
    return true;
  }
  if (std::strcmp(argv[1], "--help") != 0) return false;
  std::string out;
  out += "Aufruf: " + std::string(help.usage) + "\n\n";
  out += std::string(help.purpose) + "\n\n";
  if (!help.arguments.empty()) out += "Argumente:\n" + std::string(help.arguments) + "\n\n";
  if (help.platform) out += std::string(kSettings) + "\n";
  out += "Rückgabewerte:\n";
  out += help.exitCodes;
  if (help.platform) out += kPlatformExitCodes;
  out += "\nWeitere Hilfe: docs/guide.md\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return true;
}

}  // namespace pc
