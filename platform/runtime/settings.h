#pragma once
// The platform settings: PC_* environment variables, read once at program start.
#include <optional>
#include <string>
#include <string_view>

namespace pc {

enum class VideoKind { Window, Terminal, Headless };

struct Settings {
  std::optional<VideoKind> video;  // PC_VIDEO; unset: the program's own default
  std::string keys;                // PC_KEYS: key script
  std::string clock;               // PC_CLOCK: start of the simulated clock; empty: real clock
  std::string trace;               // PC_TRACE: trace file
  std::string snapshot;            // PC_SNAPSHOT: screen snapshot at the end of the run
  std::string lpt1;                // PC_LPT1: printer destination
  std::string drives;              // PC_DRIVES: DOS drive mapping
  bool audio = true;               // PC_AUDIO=off silences the speaker
  int scale = 0;            // PC_SCALE=N: the window N times the page; 0: as the screen allows
  bool wholeScale = false;  // PC_SCALE=whole: the picture by whole factors only
  bool fullScreen = false;  // PC_FULLSCREEN=on: the window opens filling the screen
  bool lernstand = true;    // PC_LERNSTAND=off: nothing practised is recorded
  std::string child;        // PC_CHILD: who practises (UTF-8); empty: the last chosen

  // Reads the environment; throws SettingsError naming the bad variable.
  static Settings fromEnvironment();
};

struct SettingsError {
  std::string message;
};

// The error of a setting that cannot be read: the variable, its value and what it allows.
SettingsError invalid(std::string_view variable, std::string_view value, std::string_view allowed);

std::optional<VideoKind> parseVideoKind(const std::string& text);

// The user's home folder, or empty when there is none that can be used (HOME unset or not a
// folder).
std::string homeFolder();
// The user's documents folder: as user-dirs.dirs names it, else ~/Dokumente or ~/Documents
// (the one there is; ~/Dokumente when neither is); empty without a home.
std::string documentsFolder();
// The suite's folder in the user's data directory: $XDG_DATA_HOME/wobbel, else
// ~/.local/share/wobbel; empty when there is no usable home directory. Not created here.
std::string dataFolder();
// Makes the folder (and those above it) and makes it its owner's alone (0700); false with
// the reason.
bool makePrivateFolder(const std::string& path, std::string& error);

}  // namespace pc
