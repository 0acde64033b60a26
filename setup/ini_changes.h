#pragma once
// The configuration-file changes of the INI section.
#include <string>
#include <string_view>

namespace setup {

class SetupApp;

// Carries out every line of the INI section in file order; a change that fails is noted as a
// failure of the installation, and the next line follows.
void applyIniSection(SetupApp& app);
// One INI line: file, section, key, value; {DIR} in the value becomes the target directory.
void applyIniLine(SetupApp& app, const std::string& line);
// setIniValue and writeTextLine return the empty text, or "file: reason" when the change is
// not made (the file then stays as it was).
// Sets key in section of an INI-style file (empty name: the setup program's own .INI),
// adding the section or the file where missing. The file is replaced in one step, so it is
// always either the old or the new one.
std::string setIniValue(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view fileName);
// Appends value as a line to a text file unless the file holds that line already, or empties
// the file for "{REWRITE}". A name with a drive or a leading backslash is that file; a bare
// name is looked for in the target, the root of its drive and along the PATH.
std::string writeTextLine(const SetupApp& app, std::string_view fileName, std::string_view value);
// text with every "{DIR}", in any letter case, replaced by directory.
std::string replaceDirToken(std::string_view text, std::string_view directory);

}  // namespace setup
