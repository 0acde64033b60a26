#include "setup/ini_changes.h"

#include "setup/setup_app.h"

namespace setup {

// This build edits no configuration files: the INI section is left as it stands.
void applyIniSection(SetupApp&) {}

}  // namespace setup
