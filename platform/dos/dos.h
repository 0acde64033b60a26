#pragma once
// DOS drives and paths over the host file system. Every path here is a DOS path in code
// page 437 ("C:\SPIELE\README.TXT"; a slash works as a separator too). Drive letters map
// to host directories (PC_DRIVES); each component is looked up regardless of letter case,
// and new names are created as written.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// File attributes as DOS reports them.
namespace attr {
inline constexpr unsigned ReadOnly = 0x01, Hidden = 0x02, System = 0x04, Directory = 0x10,
                          Archive = 0x20;
}

// The drive mapping: host directory of each drive letter (index 0 is A:), empty when unmapped.
struct DriveMap {
  std::array<std::string, 26> roots;

  // Parses "C=/some/dir;A=/media/floppy" on top of the default: C: the user's
  // wobbel/drive_c data directory. No other drive exists unless mapped, so nothing outside
  // the mapped directories is reachable. "X=" unmaps a drive. Throws SettingsError naming
  // PC_DRIVES.
  static DriveMap parse(std::string_view spec);
  // C:'s default host directory: $XDG_DATA_HOME/wobbel/drive_c, else ~/.local/share/wobbel/drive_c.
  static std::string defaultDriveC();
};

// Replaces the drive mapping (the program's own comes from PC_DRIVES on first use).
// Remembered per-drive directories are forgotten. Throws SettingsError.
void useDrives(std::string_view spec);
const DriveMap& drives();

// Whether two names (code page 437) are the same for DOS: letter case ignored, that of the
// umlauts included.
bool sameName(std::string_view a, std::string_view b);

// Drives are numbered as DOS does: 1 is A:. Letters of either case are accepted.
int driveNumber(char letter);
bool driveValid(int drive);
// The current drive and directory follow the host's working directory: the drive whose
// directory holds it (the most specific one); outside every drive, C: at its root.
int currentDrive();
bool setCurrentDrive(int drive);
// "C:\SPIELE" (root: "C:\"); the drive's remembered directory when it is not current.
std::string currentDirectory(int drive);
// Changes the directory of the drive named in the path (the current drive if none);
// like DOS, the current drive itself stays.
bool changeDirectory(std::string_view path);
bool makeDirectory(std::string_view path);
bool removeDirectory(std::string_view path);

// The full path after DOS rules: drive-relative and directory-relative paths, "." and "..",
// no trailing backslash except at a root. Letter case stays as written; the drive is upper case.
std::string fullPath(std::string_view path);
// Directory, name and extension (with its dot) of a path, as written.
struct PathParts {
  std::string directory;  // with its trailing backslash, drive included; may be empty
  std::string name;
  std::string extension;
};
PathParts splitPath(std::string_view path);

// The host path (UTF-8) of a DOS path, each existing component in its host spelling;
// nullopt when the drive is not mapped.
std::optional<std::string> hostPath(std::string_view path);
// The DOS path of a host path (made absolute first); nullopt when no drive holds it.
std::optional<std::string> dosPath(std::string_view host);

// The DOS path of the file path names once symbolic links are followed (path itself when it
// is no link); nullopt when that file lies on no drive.
std::optional<std::string> resolveLinks(std::string_view path);

// The program's own file, as a DOS path; empty when it lies on no drive.
std::string programPath();
// The directories of the host PATH, as DOS paths (those no drive holds are left out).
std::vector<std::string> pathDirectories();
// The first directory holding name (joined with a backslash), as a full path; nullopt without a
// hit.
std::optional<std::string> searchDirectories(std::string_view name,
                                             const std::vector<std::string>& dirs);

bool exists(std::string_view path);
std::optional<unsigned> getAttributes(std::string_view path);
// Only the read-only bit has a host meaning: it clears or sets the write permission.
bool setAttributes(std::string_view path, unsigned attributes);
bool removeFile(std::string_view path);
bool renameFile(std::string_view from, std::string_view to);
// Makes a rename or a new entry in the folder that holds path durable.
bool syncFolderOf(std::string_view path);
// Makes what was written to the file durable.
bool syncFile(std::string_view path);

// Free bytes, 64-bit, of the file system path is on or would be created on: that of its
// deepest existing directory. nullopt when the drive is not mapped or cannot be queried.
std::optional<std::uint64_t> freeSpace(std::string_view path);

// Entries matching a name with the wildcards * and ? in its last component. Plain files
// always match; directories, hidden and system entries only when asked for in attributes.
struct FoundEntry {
  std::string name;  // code page 437
  unsigned attributes = 0;
  std::uint64_t size = 0;
};
std::vector<FoundEntry> find(std::string_view pattern, unsigned attributes);

// An open file. Reads and writes report failures; a short write (a full disk) fails.
// When an open fails, errno says why.
// Only regular files open: a directory, a named pipe or a device does not (and opening one
// never waits).
class File {
 public:
  static std::optional<File> openRead(std::string_view path);
  static std::optional<File> create(std::string_view path);      // emptied when it exists
  static std::optional<File> openAppend(std::string_view path);  // must exist
  // A file that must not be there yet; a link of that name is never written through.
  static std::optional<File> createNew(std::string_view path);
  static File adopt(int fd);  // takes over an open descriptor
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Bytes read, 0 at the end, -1 on an error.
  long read(void* buffer, std::size_t count);
  // True when every byte was written.
  bool write(const void* buffer, std::size_t count);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // The next line without its line end ("\n" or "\r\n"); false at the end or on an error.
  bool readLine(std::string& line);
  // The line end of the line readLine gave last: "\r\n", "\n", or empty for a last line
  // without one.
  std::string_view lineEnd() const { return lineEnd_; }
  bool writeLine(std::string_view text, std::string_view lineEnd = "\n");
  bool failed() const { return failed_; }
  // The host's error number of the first failed operation (0: none).
  int error() const { return error_; }
  // Waits until what was written is on the disk.
  bool sync();
  // Starts writing what was written so far to the disk, without waiting, so that a later
  // sync has less to wait for.
  void startWriteback();
  // False when closing (flushing) fails or an earlier operation failed.
  bool close();

 private:
  explicit File(int fd) : fd_(fd) {}
  void fail(int error);
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  std::string pending_;  // read ahead by readLine
  std::size_t pendingAt_ = 0;
  std::string_view lineEnd_;  // a literal
};

}  // namespace pc::dos
