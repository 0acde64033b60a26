/*
 * Runs the installer inside pc::runProgram and turns its outcome into an exit code and console
 * output. The lambda fills installedIn and onNoDrive, which are read only after runProgram has
 * returned. A request for help or the version is answered before any of that starts.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/runtime/help.h"
#include "platform/runtime/host.h"
#include "setup/setup_app.h"

namespace {
const pc::ProgramHelp kHelp = {
    "setup",
    "setup",
    "Dr. Wobbel Installation: installiert die Lernprogramme von den Installationsdisketten,\n"
    "so wie es die Datei SETUP.INF neben setup beschreibt. Nach einer vollständigen\n"
    "Installation wird der Pfad des Zielverzeichnisses ausgegeben. Die DOS-Laufwerke\n"
    "legt PC_DRIVES fest.",
    "",
    {{0, "Installation beendet oder abgebrochen"},
     {1, "SETUP.INF nicht gefunden"},
     {setup::kFailedExitCode,
      "Installation fehlgeschlagen: eine Datei oder eine Konfigurationsdatei ließ sich nicht "
      "schreiben (die Gründe nennt die letzte Meldung)"}},
    pc::kScreenSettings | pc::kDrivesSetting};
}  // namespace

int main(int argc, char** argv) {
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  std::string installedIn;
  bool onNoDrive = false;
  int code = pc::runProgram({"setup", pc::VideoKind::Terminal, "Dr. Wobbel Installation"}, [&] {
    const std::string program = pc::dos::programPath();
    // Noted before SetupApp is built, because with an empty path its constructor finds no script
    // and calls pc::exitProgram.
    onNoDrive = program.empty();
    setup::SetupApp app(program);
    app.runInstallation();
    if (app.installationFailedOnError()) return setup::kFailedExitCode;
    // A cancelled run returns 0 as well, but leaves installedIn empty, so no path is printed.
    if (app.installationComplete()) {
      const auto host = pc::dos::hostPath(app.targetDirectory);
      std::error_code ec;
      // The overload with an error_code does not throw; a folder that cannot be examined counts as
      // no directory.
      if (host && std::filesystem::is_directory(*host, ec)) installedIn = *host;
    }
    return 0;
  });
  // The shell that started setup keeps its own directory: say where the programs are, once
  // the screen is restored.
  if (!installedIn.empty()) std::printf("%s\n", installedIn.c_str());
  if (onNoDrive)
    std::fprintf(stderr,
                 "setup: Der Ordner von setup liegt auf keinem Laufwerk; PC_DRIVES muss ihn "
                 "zuordnen, etwa A=/media/stick/disks.\n");
  return code;
}
