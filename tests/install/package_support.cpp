/*
 * Asks dpkg's own tools about a built package and returns the answers as strings, sets and paths
 * for tests to compare. Every query goes through one shell helper, with paths passed as positional
 * parameters so that quoting in the script keeps them whole. A failing tool is recorded as a test
 * failure, yet the function still returns whatever it got, so callers carry on.
 */
#include "tests/install/package_support.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/runtime/build_info.h"

namespace fs = std::filesystem;

namespace package_support {

testing_support::ProcessResult shell(const std::string& command,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-c", command};
  all.insert(all.end(), args.begin(), args.end());
  return testing_support::runProcess("/bin/sh", all, {}, 120000);
}

std::string deb(const std::string& package) {
  // Asked once per process; the cut at the first newline keeps dpkg's line end out of the file
  // name.
  static const std::string arch = [] {
    const std::string out = shell("dpkg --print-architecture").out;
    return out.substr(0, out.find('\n'));
  }();
  return std::string(PACKAGE_DIR) + "/" + package + "_" + std::string(pc::kSuiteVersion) + "_" +
         arch + ".deb";
}

std::string field(const std::string& deb, const std::string& name) {
  const auto r = shell("dpkg-deb --field \"$0\" \"$1\"", {deb, name});
  // EXPECT, because gtest's ASSERT macros need a function returning void.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

std::set<std::string> files(const std::string& deb) {
  const auto r = shell("dpkg-deb --contents \"$0\"", {deb});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> out;
  for (const auto& line : testing_support::splitText(r.out, '\n')) {
    // The name follows mode, owner, size and date: "./usr/bin/mathe" becomes "usr/bin/mathe".
    const std::size_t at = line.find("./");
    if (at == std::string::npos) continue;
    const std::string path = line.substr(at + 2);
    // The root entry "./" leaves an empty path, and folders end in a slash.
    if (!path.empty() && path.back() != '/') out.insert(path);
  }
  return out;
}

fs::path unpacked(const std::string& deb) {
  const fs::path dir = fs::path(testing_support::tempDir()) / "root";
  const auto r = shell("dpkg-deb -x \"$0\" \"$1\"", {deb, dir.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return dir;
}

// dpkg-gencontrol itself counts the files unpacked into a source tree of its own.
std::string installedSizeCounted(const std::string& deb, const std::string& package) {
  const fs::path src = fs::path(testing_support::tempDir()) / "src";
  fs::create_directories(src / "debian");
  // The temporary stream closes at the end of its statement, so the text is on disk before
  // dpkg-gencontrol reads it.
  std::ofstream(src / "debian/control")
      << "Source: wobbel\nMaintainer: A <a@example.org>\n\n"
      << "Package: " << package << "\nArchitecture: any\nDescription: x\n";
  std::ofstream(src / "debian/changelog")
      << "wobbel (" << pc::kSuiteVersion << ") stable; urgency=medium\n\n  * x\n\n"
      << " -- A <a@example.org>  Thu, 24 Dec 2026 00:00:00 +0000\n";
  // -P names the unpacked tree to count, and -O prints the control data instead of writing it
  // there.
  const auto r = shell(
      "cd \"$0\" && dpkg-deb -x \"$1\" \"debian/$2\" && dpkg-gencontrol -p\"$2\" -P\"debian/$2\" "
      "-O",
      {src.string(), deb, package});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::size_t at = r.out.find("\nInstalled-Size: ");
  if (at == std::string::npos) return "(none in " + r.out + ")";
  // The searched text is 17 characters long; counting from 16 keeps the newline, so the result
  // compares directly with field(). With at = 100 and "1234" at 117, the newline is at 121 and 5
  // characters are taken.
  return r.out.substr(at + 17, r.out.find('\n', at + 1) - at - 16);
}

}  // namespace package_support
