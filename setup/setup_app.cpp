/*
 * Leads the user through the installation: the constructor loads the script and the manifest, then
 * runInstallation asks for the target, copies the files, applies the INI changes and reports the
 * result. The copying code calls back into this object through showProgress, requestDisk and
 * noteFailure. They share sourceDirectory, which a disk request may change midway, and
 * installFailed, which stops the copying and keeps the INI section from being applied.
 */
#include "setup/setup_app.h"

#include <climits>

#include "platform/cp437/cp437.h"
#include "platform/dos/dos.h"
#include "platform/runtime/host.h"
#include "setup/ini_changes.h"
#include "setup/install_files.h"
#include "setup/whole_file.h"

namespace setup {

using namespace pc::tui;
using pc::operator""_cp;

namespace {

std::string cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// The two buttons every installer dialog ends with, on the given row.
void addButtons(Dialog& d, int top) {
  d.insert<Button>(Rect{10, top, 22, top + 2}, "O~K~", cmOK, true);
  d.insert<Button>(Rect{26, top, 38, top + 2}, "Abbruch", cmCancel);
}

}  // namespace

// An unknown amount of free space counts as 0. Bytes are rounded down to whole KB: 1048575 bytes
// are 1023 KB and do not meet a need of 1024.
bool enoughSpace(std::optional<std::uint64_t> freeBytes, std::int32_t neededKb) {
  // Counted in 64 bits: a drive with terabytes free is not a negative number.
  const std::int64_t freeKb = static_cast<std::int64_t>(freeBytes.value_or(0) / 1024);
  return freeKb >= neededKb;
}

// Replaces only the first %s or %S, both alike, and returns at once, so a "%s" within the
// parameter is left as it is. Text without a placeholder comes back unchanged.
std::string fillIn(std::string_view text, std::string_view parameter) {
  std::string out(text);
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == '%' && (out[i + 1] == 's' || out[i + 1] == 'S'))
      return out.replace(i, 2, parameter);
  return out;
}

SetupApp::SetupApp(std::string_view programPath) {
  setBottomLine(
      std::string(" Taliso Setup - Installationsprogramm für die Lernprogramme von Dr. Wobbel"_cp));
  setTopLine("Taliso Setup", true);
  const std::string program(programPath);
  // Keeps the trailing backslash, so file names can be appended directly. Without a backslash
  // rfind gives npos, npos + 1 is 0, and the directory is empty.
  sourceDirectory = program.substr(0, program.rfind('\\') + 1);
  // A program on no drive has no directory to read the script from.
  auto script = program.empty() ? std::nullopt : loadSetupScript(sourceDirectory + "SETUP.INF");
  if (!script) {
    messageBox("Datei SETUP.INF nicht gefunden! Setup wird beendet.", MessageKind::Error,
               buttons::Cancel);
    // This call must not return, since script is dereferenced right after the block.
    pc::exitProgram(1);
  }
  loadedScript = std::move(*script);
  // The manifest is optional: without it find returns nothing and installOneFile skips the
  // comparison of size and CRC.
  if (auto sums = pc::dos::File::openRead(sourceDirectory + std::string(kManifestName))) {
    std::string text, line;
    while (sums->readLine(line)) text += line + "\n";
    manifest = Manifest::fromText(text);
  }
  if (sourceDirectory.empty()) sourceDirectory = "A:\\";
  sourceDirectory = cut(sourceDirectory, kPathLength);
  targetDirectory = cut(loadedScript.scriptValue("SETUP", "DEFDIR", ""), kPathLength);
}

// Setting installFailed here makes installFiles leave its loop after the current line.
void SetupApp::noteFailure(std::string what) {
  failures.push_back(std::move(what));
  installFailed = 1;
}

std::string SetupApp::setupText(std::string_view key) const {
  return trimQuoted(loadedScript.scriptValue("SETUP", key, ""));
}

void SetupApp::runInstallation() {
  setTopLine(setupText("TITLE"), true);
  const std::string caption = setupText("CAPTION");
  {
    Dialog welcome(Window::centred(52, 9), caption);
    welcome.insert<StaticText>(Rect{2, 2, 50, 6}, setupText("Welcome"));
    addButtons(welcome, 6);
    // Leaving here or in the directory dialog changes nothing on the disk, and complete_ is not
    // set.
    if (welcome.execute() != cmOK) return;
  }
  // Holds what the input line shows, so that a refused entry comes back for correction.
  std::string shown = targetDirectory;
  for (;;) {
    Dialog dir(Window::centred(48, 9), caption);
    dir.insert<StaticText>(Rect{2, 2, 46, 4}, setupText("DIR"));
    auto& input = dir.insert<InputLine>(Rect{3, 4, 46, 5}, shown, kPathLength);
    addButtons(dir, 6);
    if (dir.execute() != cmOK) return;
    shown = input.value();
    if (const char bad = forbiddenCharacter(shown)) {
      messageBox(forbiddenText(bad), MessageKind::Error, buttons::Cancel);
      continue;
    }
    // Every file path is this directory, its backslash and more: a cut one would put the
    // files somewhere else.
    const std::string full = pc::dos::fullPath(shown);
    // The backslash is counted where it is still to be added: "C:\LERNEN" counts as 10 characters,
    // "C:\" as 3.
    if (full.size() + (full.back() == '\\' ? 0 : 1) > kPathLength) {
      messageBox("Das Zielverzeichnis ist zu lang.", MessageKind::Error, buttons::Cancel);
      continue;
    }
    // The drive's folder may lie so deep on the host that no file fits in the target: a file
    // of eight and three letters must.
    const auto host = pc::dos::hostPath(full);
    // The 13 are a separator, eight letters, the dot and three letters. PATH_MAX includes the
    // terminating null, hence >=: with a limit of 4096 a host path of 4082 characters passes and
    // one of 4083 is refused.
    if (host && host->size() + 13 >= PATH_MAX) {
      messageBox("Der Pfad des Zielverzeichnisses ist auf diesem Rechner zu lang.",
                 MessageKind::Error, buttons::Cancel);
      continue;
    }
    // Must be set before checkFreeSpace, which asks for the free space of targetDirectory.
    targetDirectory = full;
    if (checkFreeSpace(loadedScript.scriptNumber("SETUP", "NEEDSPACE", 0))) break;
    shown = targetDirectory;
  }
  if (!progressWindow)
    progressWindow = std::make_unique<ProgressWindow>(48, 6, caption, Rect{2, 2, 46, 4});
  installFiles(*this);
  // These changes can note failures of their own, so the result is judged only after this step.
  if (installFailed == 0) applyIniSection(*this);
  progressWindow.reset();
  if (installationFailedOnError()) {
    std::string text = "Die Installation ist fehlgeschlagen.";
    for (const auto& f : failures) text += "\n" + f;
    messageBox(text, MessageKind::Error, buttons::OK);
    return;
  }
  // A cancelled disk request sets installFailed too, but adds nothing to failures.
  if (installFailed != 0) {
    messageBox(setupText("ERROR"), MessageKind::Information, buttons::OK);
    return;
  }
  messageBox(setupText("EXIT"), MessageKind::Information, buttons::OK);
  // DOS keeps a current directory for each drive, so the drive is selected as well as the
  // directory.
  pc::dos::setCurrentDrive(pc::dos::driveNumber(targetDirectory[0]));
  pc::dos::changeDirectory(targetDirectory);
  complete_ = true;
}

// Does nothing while no progress window is open. Without a parameter the format is shown as it
// stands, placeholder included.
void SetupApp::showProgress(std::string_view format, std::optional<std::string_view> parameter) {
  if (!progressWindow) return;
  progressWindow->setText(parameter ? fillIn(format, *parameter) : std::string(format));
}

int SetupApp::requestDisk(std::string_view label) {
  Dialog disk(Window::centred(48, 10), setupText("CAPTION"));
  disk.insert<StaticText>(Rect{2, 2, 46, 4}, fillIn(setupText("Disk"), label));
  auto& input = disk.insert<InputLine>(Rect{3, 5, 46, 6}, sourceDirectory, kPathLength);
  addButtons(disk, 7);
  int result = disk.execute();
  // Taken over only on OK. installOneFile builds its paths anew from this directory on each try,
  // and the files after it use the same one.
  if (result == cmOK) sourceDirectory = input.value();
  return result;
}

bool SetupApp::checkFreeSpace(std::int32_t neededKb) {
  // A NEEDSPACE that is absent or not a number arrives as 0 and turns the check off.
  if (neededKb <= 0) return true;
  const auto freeBytes =
      targetDirectory.empty() ? std::nullopt : pc::dos::freeSpace(targetDirectory);
  if (enoughSpace(freeBytes, neededKb)) return true;
  messageBox(setupText("SPACE"), MessageKind::Error, buttons::Cancel);
  return false;
}

}  // namespace setup
