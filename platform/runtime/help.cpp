/*
 * Answers --help and --version from the ProgramHelp a program supplies. The help text joins the
 * program's own words with the settings lines of the groups it reads, a merged list of exit codes
 * and the place of the user guide. The guide is looked for relative to the executable, so the
 * answer depends on where the program is installed and not on the current directory.
 */
#include "platform/runtime/help.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "platform/runtime/build_info.h"

namespace pc {

namespace {
struct SettingLine {
  unsigned group;
  std::string_view text;
};

// Printed in this order, filtered by group. Each text brings its own line end, and continuation
// lines are indented to the column of the descriptions.
constexpr SettingLine kSettings[] = {
    {kScreenSettings, "  PC_VIDEO=window|terminal|headless  Fenster, Terminal oder ohne Anzeige\n"},
    {kScreenSettings,
     "  PC_KEYS=SKRIPT      Tasten vorgeben, z. B. \"12{Enter}{wait 500}{Esc}\"\n"},
    {kScreenSettings,
     "  PC_CLOCK=JJJJ-MM-TTThh:mm:ss  simulierte Uhr, die nur nach festen Regeln läuft\n"},
    {kScreenSettings, "  PC_TRACE=DATEI      jedes Ereignis als Zeile anhängen\n"},
    {kScreenSettings,
     "  PC_SNAPSHOT=DATEI   Bild des Bildschirms am Ende (PNG, Textbildschirm auch .txt)\n"},
    {kPrinterSetting,
     "  PC_LPT1=ZIEL        Drucker: file:PFAD, text:PFAD, pdf:PFAD, lp oder lp:DRUCKER\n"},
    {kDrivesSetting, "  PC_DRIVES=\"C=/pfad;A=/pfad\"  DOS-Laufwerke\n"},
    {kSpeakerSetting, "  PC_AUDIO=on|off     Lautsprecher ein oder aus\n"},
    {kRecordSettings, "  PC_LERNSTAND=on|off  aufzeichnen, was geübt wird, oder nicht\n"},
    {kRecordSettings, "  PC_CHILD=NAME       das Kind, für das aufgezeichnet wird\n"},
    {kScreenSettings,
     "  PC_SCALE=N|whole    Fenster N-mal so groß wie das Bild (1 bis 16); whole: Bild nur in\n"
     "                      ganzen Vielfachen (sonst so groß, wie der Bildschirm erlaubt)\n"},
    {kScreenSettings, "  PC_FULLSCREEN=on    das Fenster füllt von Anfang an den Bildschirm\n"},
};

// From 129 on the codes are 128 plus the signal number: SIGHUP is 1, SIGINT 2 and SIGTERM 15. Code
// 2 is what runProgram returns when the settings cannot be read.
constexpr ExitCode kPlatformExitCodes[] = {
    {1, "kein Terminal, oder das Fenster ließ sich nicht öffnen"},
    {2, "eine Einstellung (PC_*) ist fehlerhaft"},
    {3, "das Tastenskript ist aufgebraucht (nur ohne Anzeige)"},
    {129, "das Terminal wurde geschlossen (SIGHUP, oder die Eingabe ist zu Ende)"},
    {130, "abgebrochen mit Strg+C (SIGINT)"},
    {143, "beendet durch SIGTERM"},
};

// The map sorts by code and joins double meanings. A program that gives 2 as "Datei fehlt" gets
// "Datei fehlt," and, on the next line, "oder eine Einstellung (PC_*) ist fehlerhaft". The seven
// spaces before "oder" match the two spaces, three-column number and two spaces in front of each
// meaning.
std::string exitCodeLines(const ProgramHelp& help) {
  std::map<int, std::string> meanings;
  for (const ExitCode& e : help.exitCodes) meanings[e.code] = e.meaning;
  if (help.settings & kScreenSettings)
    for (const ExitCode& e : kPlatformExitCodes) {
      // Creates an empty meaning for a code the program did not list, which the next line
      // recognizes by its emptiness.
      std::string& m = meanings[e.code];
      m += (m.empty() ? "" : ",\n       oder ") + std::string(e.meaning);
    }
  std::string out;
  for (const auto& [code, meaning] : meanings) {
    char number[8];
    std::snprintf(number, sizeof number, "  %-3d", code);
    out += number + std::string("  ") + meaning + "\n";
  }
  return out;
}
}  // namespace

std::string besideProgram(std::string_view relative) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The link names the running executable itself, so it works however the program was found
  // through the PATH.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Resolves ".." in the text alone: "../share/x" beside "/opt/a/bin/p" becomes "/opt/a/share/x".
  const fs::path path = (exe.parent_path() / relative).lexically_normal();
  return fs::exists(path, ec) ? path.string() : std::string();
}

std::string installedGuide() {
  // The first location that holds a regular file wins; a folder of that name is passed over.
  for (const std::string_view relative : {kGuideFromProgram, kGuideFromHelper}) {
    const std::string guide = besideProgram(relative);
    if (!guide.empty() && std::filesystem::is_regular_file(guide)) return guide;
  }
  return {};
}

namespace {
std::string helpText(const ProgramHelp& help) {
  std::string out;
  out += "Aufruf: " + std::string(help.usage) + "\n\n";
  out += std::string(help.purpose) + "\n\n";
  if (!help.arguments.empty()) out += "Argumente:\n" + std::string(help.arguments) + "\n\n";
  // A tool that reads no settings gets no heading with an empty list below it.
  if (help.settings != 0) {
    out += "Einstellungen (Umgebungsvariablen):\n";
    for (const SettingLine& s : kSettings)
      if (help.settings & s.group) out += s.text;
    out += "\n";
  }
  out += "Rückgabewerte:\n" + exitCodeLines(help);
  const std::string guide = installedGuide();
  out +=
      "\nWeitere Hilfe: " + (guide.empty() ? std::string("docs/guide.md in den Quellen") : guide) +
      "\n";
  return out;
}
}  // namespace

// Looks at the first argument only, so either option further back is left to the program. False
// means that nothing was printed and the program should go on.
bool answerHelpOrVersion(const ProgramHelp& help, int argc, char** argv) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    // A string_view need not end in a zero byte, so its length is passed as the precision, which
    // printf expects as an int.
    std::printf("%.*s %.*s\n", static_cast<int>(help.name.size()), help.name.data(),
                static_cast<int>(kSuiteVersion.size()), kSuiteVersion.data());
    return true;
  }
  if (std::strcmp(argv[1], "--help") != 0) return false;
  const std::string out = helpText(help);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return true;
}

}  // namespace pc
