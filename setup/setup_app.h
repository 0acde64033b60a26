#pragma once
// The installer's application: the screen frame, the dialogs and the order of the installation.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/tui.h"
#include "setup/install_files.h"
#include "setup/manifest.h"
#include "setup/script.h"

namespace setup {

inline constexpr std::size_t kPathLength = 79;
// The exit code of an installation that failed (a file or a configuration change); a complete
// and a cancelled one end with 0.
inline constexpr int kFailedExitCode = 4;

class SetupApp : public pc::tui::Application {
 public:
  // Reads SETUP.INF from the directory of programPath (a DOS path); without it, shows the
  // error box and ends the program with exit code 1.
  explicit SetupApp(std::string_view programPath);

  // The whole installation: welcome, target directory and space check, copying,
  // configuration changes, end message.
  void runInstallation();
  // The progress text: format with its "%s" (or "%S") replaced by parameter.
  void showProgress(std::string_view format,
                    std::optional<std::string_view> parameter = std::nullopt);
  // The disk request for a label; it may change sourceDirectory. Returns cmOK or cmCancel.
  int requestDisk(std::string_view label);
  // Whether the target drive has neededKb kilobytes free; says so in a box when not.
  bool checkFreeSpace(std::int32_t neededKb);
  // A script text of the SETUP section as shown: trimmed of spaces and quotes.
  std::string setupText(std::string_view key) const;
  // True after an installation without failure, once the current directory is the target.
  bool installationComplete() const { return complete_; }
  // True when a file or a configuration change failed (not when the user cancelled).
  bool installationFailedOnError() const { return installFailed != 0 && !installCancelled; }
  // Notes one failure for the end message: what failed and why; the installation has failed.
  void noteFailure(std::string what);

  std::string sourceDirectory;
  std::string targetDirectory;
  SetupScript loadedScript;
  std::int16_t installFailed = 0;
  // Set with installFailed when the user cancelled a disk request.
  bool installCancelled = false;
  // Every failure so far, "name: reason", for the end message.
  std::vector<std::string> failures;
  // The sizes and CRCs of the first disk's SETUP.SUM; empty without one.
  Manifest manifest;
  // The files written under their temporary names, to take their places once the copying
  // ends.
  std::vector<WrittenFile> writtenFiles;
  std::unique_ptr<pc::tui::ProgressWindow> progressWindow;

 private:
  bool complete_ = false;
};

// Whether freeBytes (none: the drive cannot be queried) hold neededKb kilobytes.
bool enoughSpace(std::optional<std::uint64_t> freeBytes, std::int32_t neededKb);
// text with its first "%s" or "%S" replaced by parameter.
std::string fillIn(std::string_view text, std::string_view parameter);

}  // namespace setup
