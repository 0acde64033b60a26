#pragma once
// The packages scripts/package made from this build, as the package tests look at them.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace package_support {

// sh -c COMMAND with $0, $1, ... set to args.
testing_support::ProcessResult shell(const std::string& command,
                                     const std::vector<std::string>& args = {});
// PACKAGE_VERSION_ARCH.deb in the folder the packages were made in.
std::string deb(const std::string& package);
// A control field of the package, with its line end.
std::string field(const std::string& deb, const std::string& name);
// The files (not the folders) the package holds, as "usr/bin/mathe".
std::set<std::string> files(const std::string& deb);
// The package unpacked with dpkg-deb -x into a temporary folder of its own.
std::filesystem::path unpacked(const std::string& deb);
// The Installed-Size dpkg-gencontrol counts for the package's files, with its line end.
std::string installedSizeCounted(const std::string& deb, const std::string& package);

}  // namespace package_support
