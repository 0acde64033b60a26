#pragma once
// --help and --version, answered on standard output before anything else starts.
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The groups of platform settings a program reads.
enum HelpSettings : unsigned {
  kScreenSettings = 1,   // PC_VIDEO, PC_KEYS, PC_CLOCK, PC_TRACE, PC_SNAPSHOT, PC_SCALE,
                         // PC_FULLSCREEN
  kSpeakerSetting = 2,   // PC_AUDIO
  kPrinterSetting = 4,   // PC_LPT1
  kDrivesSetting = 8,    // PC_DRIVES
  kRecordSettings = 16,  // PC_LERNSTAND, PC_CHILD
};

struct ExitCode {
  int code;
  std::string_view meaning;  // UTF-8
};

struct ProgramHelp {
  std::string_view name;       // as typed: "trainer"
  std::string_view usage;      // "trainer CODE"
  std::string_view purpose;    // what the program does, a few lines (UTF-8)
  std::string_view arguments;  // its arguments, one per line (UTF-8)
  // Its own exit codes; with the screen settings the platform's follow (a display that cannot
  // open, a bad setting, signals), and a code given here as well joins both meanings.
  std::vector<ExitCode> exitCodes;
  unsigned settings = kScreenSettings | kSpeakerSetting;  // 0 for a tool without a screen
};

// When the first argument is --help or --version, prints the answer and returns true.
bool answerHelpOrVersion(const ProgramHelp& help, int argc, char** argv);

// The path relative to this program's directory, when something is there; else empty.
std::string besideProgram(std::string_view relative);

// The user guide where the install rules put it, when this program runs from an installation
// that holds it (from its bin folder or its folder of helpers); else empty.
std::string installedGuide();

}  // namespace pc
