#pragma once
// The configuration-file changes of the INI section.
namespace setup {

class SetupApp;

// Carries out every line of the INI section in file order; nothing is reported.
void applyIniSection(SetupApp& app);

}  // namespace setup
