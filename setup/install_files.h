#pragma once
// Copying the files of the FILES section from the installation disks to the target.
namespace setup {

class SetupApp;

// Installs every FILES entry; sets installFailed on the first failure and stops there.
void installFiles(SetupApp& app);

}  // namespace setup
