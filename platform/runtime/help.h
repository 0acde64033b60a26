#pragma once
// --help and --version, answered on standard output before anything else starts.
#include <string_view>

namespace pc {

struct ProgramHelp {
  std::string_view name;       // as typed: "trainer"
  std::string_view usage;      // "trainer CODE"
  std::string_view purpose;    // what the program does, a few lines (UTF-8)
  std::string_view arguments;  // its arguments, one per line (UTF-8)
  std::string_view exitCodes;  // besides the platform's own (UTF-8)
  bool platform = true;        // false for a tool without a screen: no PC_* settings
};

// When the first argument is --help or --version, prints the answer and returns true.
bool answerHelpOrVersion(const ProgramHelp& help, int argc, char** argv);

}  // namespace pc
