#pragma once
// Copying the files of the FILES section from the installation disks to the target.
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

class SetupApp;

// A file written under its temporary name, being synced, to take its place at the end.
struct WrittenFile {
  std::string path;
  std::future<int> synced;  // the error number of the sync, 0 when the file is on the disk
};

// One buffer of this size serves the plain copy and, as its work area, the decompressor.
inline constexpr std::size_t kCopyBufferSize = 35256;

// Installs every FILES entry, sorted and without duplicates; sets installFailed on the first
// failure and stops there.
void installFiles(SetupApp& app);
// Installs the file of one FILES line through buffer (kCopyBufferSize bytes); sets
// installFailed when it cannot be installed or the user cancels the disk request.
void installOneFile(SetupApp& app, const std::string& line, std::vector<std::uint8_t>& buffer);

// The name a file has on the disk in packed form: PROG.EXE as PROG.EX$, READ.ME as READ.ME$,
// DATA as DATA$.
std::string packedName(std::string_view path);
// A full directory path with trailing backslash: directory taken relative to base (an empty
// base is the current directory); "X:..." stands alone and "\..." is on base's drive.
std::string joinDirectory(std::string_view base, std::string_view directory);
// Creates directory with every missing parent; failures show later, when files are created.
void ensureDirectory(std::string_view directory);
// Appends one line to SETUP.LOG in the target directory; problems are ignored.
void appendLogLine(const SetupApp& app, std::string_view line);

}  // namespace setup
