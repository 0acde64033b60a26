#pragma once
// The configuration-file changes of the INI section.
#include <string>
#include <string_view>

namespace setup {

class SetupApp;

// Carries out every line of the INI section in file order; nothing is reported.
void applyIniSection(SetupApp& app);
// One INI line: file, section, key, value; {DIR} in the value becomes the target directory.
void applyIniLine(SetupApp& app, const std::string& line);
// Sets key in section of an INI-style file (empty name: the setup program's own .INI),
// adding the section or the file where missing. The file is replaced in one step, so it is
// always either the old or the new one.
void setIniValue(std::string_view section, std::string_view key, std::string_view value,
                 std::string_view fileName);
// Appends value as a line to a text file, or empties the file for "{REWRITE}".
void writeTextLine(const SetupApp& app, std::string_view fileName, std::string_view value);
// text with every "{DIR}", in any letter case, replaced by directory.
std::string replaceDirToken(std::string_view text, std::string_view directory);

}  // namespace setup
