/*
 * Gives the program DOS-style drives, paths, directories and files on top of a POSIX file system.
 * A DOS path is made absolute by fullPath and turned into a host path by hostPath, which looks
 * names up without regard to case; the system call then works on the result, and dosPath leads
 * back the other way. The drive mapping sits in one shared State, built at first use or set by
 * useDrives. The current drive is not stored but derived from the working directory of the
 * process, so only the directories of the other drives are remembered.
 */
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"

namespace fs = std::filesystem;

namespace pc::dos {

namespace {

// An entry of dirs is stored without its "X:\" head, so an empty string means the root of that
// drive.
struct State {
  DriveMap map;
  std::array<std::string, 26> dirs;  // remembered directory of each drive that is not current
};

// The optional tells state() whether a mapping has been set yet, and lets useDrives put one in
// before the environment or the settings are read.
std::optional<State>& stateSlot() {
  static std::optional<State> s;
  return s;
}

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Parses the mapping on the first call only. With a host, a bad mapping prints its message and
// ends the program with code 2; without one, the SettingsError goes on to the caller.
State& state() {
  auto& s = stateSlot();
  if (!s) {
    std::string spec = hasHost() ? host().settings().drives : envText("PC_DRIVES");
    try {
      s = State{DriveMap::parse(spec), {}};
    } catch (const SettingsError& e) {
      if (!hasHost()) throw;
      std::fprintf(stderr, "%s: %s\n", host().program().name.c_str(), e.message.c_str());
      exitProgram(2);
    }
  }
  return *s;
}

// The host directory as the drive mapping keeps it: absolute, symbolic links resolved.
std::string canonicalDir(const std::string& dir) {
  // weakly_canonical resolves the part that exists and keeps the remainder, so a directory that is
  // yet to be made gets a usable path too. Trailing slashes must go afterwards, because
  // driveOfHost expects the slash right behind the root.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  if (ec) p = fs::path(dir).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Works on code page 437 bytes, not on UTF-8. Letters without a capital in the code page, such as
// 0x85 (à), stay as they are and match only themselves.
unsigned char foldCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  // The lower-case letters of the code page that have an upper-case partner.
  switch (c) {
    case 0x81:
      return 0x9A;  // ü
    case 0x82:
      return 0x90;  // é
    case 0x84:
      return 0x8E;  // ä
    case 0x86:
      return 0x8F;  // å
    case 0x87:
      return 0x80;  // ç
    case 0x91:
      return 0x92;  // æ
    case 0x94:
      return 0x99;  // ö
    case 0xA4:
      return 0xA5;  // ñ
    default:
      return c;
  }
}

// Only the latest star is retried: on a mismatch it swallows one more character and matching
// resumes behind it. For "*AB" against "AAB" the star first takes nothing, B fails against the
// second A, the star then takes one A and the rest fits. "*.*" is a case of its own since it must
// match names without a dot as well.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || foldCase(static_cast<unsigned char>(pattern[p])) ==
                                  foldCase(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Empty components vanish, so doubled, leading and trailing separators make no difference:
// "\A\\B/" gives A and B.
std::vector<std::string> splitComponents(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Drives count from 1, so 3 gives 'C'; the arrays in State count from 0, hence the "drive - 1" at
// each access.
char driveLetter(int drive) { return static_cast<char>('A' + drive - 1); }

// The drive whose directory holds an absolute, canonical host path (the longest such
// directory), with the rest of the path; 0 when none does.
int driveOfHost(const std::string& path, std::string& rest) {
  const DriveMap& m = state().map;
  int best = 0;
  std::size_t bestLen = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = m.roots[static_cast<std::size_t>(i)];
    if (root.empty()) continue;
    // The slash check keeps a root /data from claiming /database. The root "/" needs its own test,
    // as no second slash follows it.
    bool inside = root == "/" || path == root ||
                  (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                   path[root.size()] == '/');
    // With C at /home and D at /home/games, /home/games/x belongs to D with the rest "/x". When
    // two drives share one directory, the earlier letter wins because the comparison is strict.
    if (inside && (best == 0 || root.size() > bestLen)) {
      best = i + 1;
      bestLen = root.size();
    }
  }
  if (best) rest = path.substr(std::min(path.size(), bestLen));
  return best;
}

// Derives the attributes from the host: read-only means the owner lacks write permission, hidden
// means a leading dot, and whatever is not a directory carries the archive bit.
unsigned hostAttributes(const struct stat& st, const std::string& name) {
  unsigned a = 0;
  if (S_ISDIR(st.st_mode))
    a |= attr::Directory;
  else
    a |= attr::Archive;
  if (!(st.st_mode & S_IWUSR)) a |= attr::ReadOnly;
  if (!name.empty() && name[0] == '.') a |= attr::Hidden;
  return a;
}

// Opens regular files only and reports failure through errno: ENODEV for an unmapped drive, EISDIR
// for a directory that did open, otherwise EINVAL or the error of open itself.
std::optional<File> openWith(std::string_view path, int flags) {
  auto h = hostPath(path);
  if (!h) {
    errno = ENODEV;
    return std::nullopt;
  }
  // Not blocking while it opens: a named pipe would wait for its other end.
  int fd = ::open(h->c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The check is made on the open descriptor rather than on the path, so it covers the very file
  // that will be used. Blocking mode is restored only once the file is known to be regular.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    // Set after close, which could overwrite errno.
    errno = why;
    return std::nullopt;
  }
  return File::adopt(fd);
}

}  // namespace

// One byte is one character in code page 437, so names of different length can never be equal.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string DriveMap::defaultDriveC() {
  std::string base = envText("XDG_DATA_HOME");
  if (base.empty()) base = envText("HOME") + "/.local/share";
  return base + "/wobbel/drive_c";
}

// A later entry for the same letter replaces an earlier one. An empty directory leaves the letter
// unmapped yet counts as given, so "C=" switches off the default drive C, while a list without any
// C entry gets it.
DriveMap DriveMap::parse(std::string_view spec) {
  DriveMap m;
  std::array<bool, 26> given{};
  std::string_view rest = spec;
  while (!rest.empty()) {
    std::size_t semi = rest.find(';');
    std::string_view entry = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    if (entry.empty()) continue;
    char l = entry[0];
    int d = (l >= 'a' && l <= 'z') ? l - 'a' : (l >= 'A' && l <= 'Z') ? l - 'A' : -1;
    if (d < 0 || entry.size() < 2 || entry[1] != '=')
      throw invalid("PC_DRIVES", std::string(spec), "BUCHSTABE=VERZEICHNIS, durch ; getrennt");
    given[static_cast<std::size_t>(d)] = true;
    std::string dir(entry.substr(2));
    m.roots[static_cast<std::size_t>(d)] = dir.empty() ? std::string{} : canonicalDir(dir);
  }
  if (!given['C' - 'A']) {
    std::string c = defaultDriveC();
    std::error_code ec;
    fs::create_directories(c, ec);
    m.roots['C' - 'A'] = canonicalDir(c);
  }
  return m;
}

// The mapping is parsed before it is assigned, so a list that throws leaves the old state in
// place. A successful call also forgets the remembered directories.
void useDrives(std::string_view spec) { stateSlot() = State{DriveMap::parse(spec), {}}; }

const DriveMap& drives() { return state().map; }

int driveNumber(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  return 0;
}

bool driveValid(int drive) {
  return drive >= 1 && drive <= 26 &&
         !state().map.roots[static_cast<std::size_t>(drive - 1)].empty();
}

// Falls back to 3, drive C, when the working directory cannot be read or lies outside the mapped
// directories.
int currentDrive() {
  std::error_code ec;
  std::string cwd = fs::current_path(ec).string();
  std::string rest;
  int d = ec ? 0 : driveOfHost(cwd, rest);
  return d ? d : 3;
}

// Gives "C:\" for a root and "C:\A\B" without a trailing backslash otherwise. Callers rely on the
// three-character head when they cut it off with substr(3).
std::string currentDirectory(int drive) {
  std::string head = std::string(1, driveLetter(drive)) + ":\\";
  if (drive == currentDrive()) {
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();
    std::string rest;
    if (!ec && driveOfHost(cwd, rest) == drive) {
      std::string out = head;
      for (const auto& c : splitComponents(rest)) {
        // The head "C:\" already ends in a backslash, so the first component gets none.
        if (out.size() > 3) out += '\\';
        out += toCp437(c);
      }
      return out;
    }
    return head;
  }
  if (drive < 1 || drive > 26) return head;
  return head + state().dirs[static_cast<std::size_t>(drive - 1)];
}

bool setCurrentDrive(int drive) {
  if (!driveValid(drive)) return false;
  int cur = currentDrive();
  if (cur == drive) return true;
  State& s = state();
  if (cur >= 1 && cur <= 26)
    s.dirs[static_cast<std::size_t>(cur - 1)] = currentDirectory(cur).substr(3);
  auto target = hostPath(currentDirectory(drive));
  if (target && ::chdir(target->c_str()) == 0) return true;
  // The remembered directory may have been removed meanwhile; the root of the drive is the second
  // choice.
  return ::chdir(s.map.roots[static_cast<std::size_t>(drive - 1)].c_str()) == 0;
}

// For a drive that is not current, the new directory is only recorded and the process stays where
// it is; setCurrentDrive goes there later.
bool changeDirectory(std::string_view path) {
  std::string full = fullPath(path);
  int drive = driveNumber(full[0]);
  auto h = hostPath(full);
  struct stat st {};
  if (!h || ::stat(h->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (drive == currentDrive()) return ::chdir(h->c_str()) == 0;
  state().dirs[static_cast<std::size_t>(drive - 1)] = full.substr(3);
  return true;
}

bool makeDirectory(std::string_view path) {
  auto h = hostPath(path);
  return h && ::mkdir(h->c_str(), 0777) == 0;
}

bool removeDirectory(std::string_view path) {
  auto h = hostPath(path);
  return h && ::rmdir(h->c_str()) == 0;
}

// Works on the text alone and does not ask whether the path exists. "D:X" starts from the
// directory remembered for D, "D:\X" from its root. With C:\GAMES\A current, "..\B" gives
// C:\GAMES\B.
std::string fullPath(std::string_view path) {
  int drive = 0;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':' && driveNumber(path[0])) {
    drive = driveNumber(path[0]);
    rest = path.substr(2);
  } else {
    drive = currentDrive();
  }
  std::vector<std::string> parts;
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/'))
    parts = splitComponents(std::string_view(currentDirectory(drive)).substr(3));
  for (auto& c : splitComponents(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      // At the root ".." has no effect, so the path cannot climb out of its drive.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(c));
  }
  std::string out = std::string(1, driveLetter(drive)) + ":\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

// The directory keeps its last separator and the extension its dot, so the three parts joined give
// the input again: "C:\A\B.TAR.GZ" splits into "C:\A\", "B.TAR" and ".GZ".
PathParts splitPath(std::string_view path) {
  PathParts p;
  std::size_t cut = path.find_last_of("\\/:");
  std::string_view file = path;
  if (cut != std::string_view::npos) {
    p.directory = std::string(path.substr(0, cut + 1));
    file = path.substr(cut + 1);
  }
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    p.name = std::string(file);
  } else {
    p.name = std::string(file.substr(0, dot));
    p.extension = std::string(file.substr(dot));
  }
  return p;
}

// Walks down from the root of the drive one component at a time. Only an unmapped drive yields
// nothing; a path that does not exist still gets a host path, which is what lets files and
// directories be created through it.
std::optional<std::string> hostPath(std::string_view path) {
  std::string full = fullPath(path);
  int drive = driveNumber(full[0]);
  if (!driveValid(drive)) return std::nullopt;
  std::string cur = state().map.roots[static_cast<std::size_t>(drive - 1)];
  bool lookUp = true;  // once a component is missing, the rest cannot exist either
  for (const auto& comp : splitComponents(std::string_view(full).substr(3))) {
    std::string name = toUtf8(comp);
    std::string dir = cur == "/" ? std::string{} : cur;
    if (lookUp) {
      struct stat st {};
      // The exact spelling is tried first, which saves reading the directory and prefers it over a
      // name differing only in case. lstat counts a link as present even when its target is
      // missing.
      if (::lstat((dir + "/" + name).c_str(), &st) != 0) {
        std::error_code ec;
        bool found = false;
        for (fs::directory_iterator it(cur, ec), end; !ec && it != end; it.increment(ec)) {
          std::string hostName = it->path().filename().string();
          if (sameName(toCp437(hostName), comp)) {
            name = hostName;
            found = true;
            break;
          }
        }
        // A missing component keeps the spelling of the caller, and those after it are appended
        // without a search.
        lookUp = found;
      }
    }
    cur = dir + "/" + name;
  }
  return cur;
}

std::optional<std::string> dosPath(std::string_view host) {
  std::string rest;
  int drive = driveOfHost(canonicalDir(std::string(host)), rest);
  if (!drive) return std::nullopt;
  std::string out = std::string(1, driveLetter(drive)) + ":\\";
  for (const auto& c : splitComponents(rest)) {
    if (out.size() > 3) out += '\\';
    out += toCp437(c);
  }
  return out;
}

// Follows links at the end of the path step by step, which also works for a link whose target does
// not exist. The result is empty when the target lies on no mapped drive.
std::optional<std::string> resolveLinks(std::string_view path) {
  auto h = hostPath(path);
  if (!h) return std::nullopt;
  fs::path p = *h;
  std::error_code ec;
  // A bounded walk, as the kernel's: a loop of links ends it.
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return std::nullopt;
    // A relative target counts from the directory of the link, not from the working directory.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return dosPath(p.string());
}

// Empty when the link cannot be read or the executable lies outside the mapped drives.
std::string programPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return dosPath(exe.string()).value_or(std::string{});
}

// Keeps the order of PATH, which decides who wins in a search, and leaves out directories that no
// drive reaches.
std::vector<std::string> pathDirectories() {
  std::vector<std::string> out;
  std::string path = envText("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t colon = path.find(':', start);
    std::string dir =
        path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty())
      if (auto d = dosPath(dir)) out.push_back(*d);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return out;
}

// The first directory holding the name wins. An empty entry leaves the name relative, so it is
// looked up in the current directory.
std::optional<std::string> searchDirectories(std::string_view name,
                                             const std::vector<std::string>& dirs) {
  for (const auto& d : dirs) {
    std::string candidate = d;
    if (!candidate.empty() && candidate.back() != '\\') candidate += '\\';
    candidate += name;
    if (exists(candidate)) return fullPath(candidate);
  }
  return std::nullopt;
}

// True for directories too. A link whose target is missing does not exist here, because
// getAttributes follows links.
bool exists(std::string_view path) { return getAttributes(path).has_value(); }

std::optional<unsigned> getAttributes(std::string_view path) {
  auto h = hostPath(path);
  struct stat st {};
  if (!h || ::stat(h->c_str(), &st) != 0) return std::nullopt;
  return hostAttributes(st, fs::path(*h).filename().string());
}

// Only the read-only attribute is stored; the others are ignored. Setting it takes write
// permission from everyone, clearing it gives it back to the owner alone: 0664 becomes 0444 and
// then 0644.
bool setAttributes(std::string_view path, unsigned attributes) {
  auto h = hostPath(path);
  struct stat st {};
  if (!h || ::stat(h->c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & attr::ReadOnly) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  return ::chmod(h->c_str(), mode) == 0;
}

bool removeFile(std::string_view path) {
  auto h = hostPath(path);
  return h && ::unlink(h->c_str()) == 0;
}

// An existing file at the target is replaced, as rename does on POSIX systems.
bool renameFile(std::string_view from, std::string_view to) {
  auto a = hostPath(from);
  auto b = hostPath(to);
  return a && b && std::rename(a->c_str(), b->c_str()) == 0;
}

// Syncing the folder makes a created or renamed entry durable. The contents of the file are a
// separate matter, for syncFile or File::sync.
bool syncFolderOf(std::string_view path) {
  const auto h = hostPath(path);
  if (!h) return false;
  const std::string folder = fs::path(*h).parent_path().string();
  const int fd = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::optional<std::uint64_t> freeSpace(std::string_view path) {
  const std::string full = fullPath(path);
  const auto h = hostPath(full);
  if (!h) return std::nullopt;
  const std::string& root = state().map.roots[static_cast<std::size_t>(driveNumber(full[0]) - 1)];
  // A directory yet to be made lands on the file system of its deepest existing ancestor,
  // which may be one mounted below the drive's root.
  fs::path dir = *h;
  std::error_code ec;
  while (!fs::is_directory(dir, ec) && dir.string().size() > root.size()) dir = dir.parent_path();
  struct statvfs v {};
  if (::statvfs(dir.c_str(), &v) != 0) return std::nullopt;
  // f_bavail counts the blocks open to ordinary users, without those reserved for the superuser,
  // in units of f_frsize.
  return static_cast<std::uint64_t>(v.f_bavail) * static_cast<std::uint64_t>(v.f_frsize);
}

// Wildcards work in the last component only. A trailing backslash is dropped by fullPath, so
// "C:\DIR\" finds DIR itself and not its contents; a bare root finds nothing.
std::vector<FoundEntry> find(std::string_view pattern, unsigned attributes) {
  std::vector<FoundEntry> out;
  std::string full = fullPath(pattern);
  std::size_t cut = full.rfind('\\');
  std::string last = full.substr(cut + 1);
  if (last.empty()) return out;
  auto keep = [&](const struct stat& st, const std::string& hostName) {
    unsigned a = hostAttributes(st, hostName);
    // Directories, hidden and system entries need their bit in attributes to be listed. With 0
    // only ordinary files remain; the read-only and archive bits never exclude an entry.
    if (a & (attr::Directory | attr::Hidden | attr::System) & ~attributes) return;
    out.push_back(
        {toCp437(hostName), a, S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size)});
  };
  if (last.find_first_of("*?") == std::string::npos) {
    auto h = hostPath(full);
    struct stat st {};
    if (h && ::stat(h->c_str(), &st) == 0) keep(st, fs::path(*h).filename().string());
    return out;
  }
  // Keeping the backslash leaves "C:\" intact when the pattern sits in the root.
  auto dir = hostPath(full.substr(0, cut + 1));
  if (!dir) return out;
  std::error_code ec;
  for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string hostName = it->path().filename().string();
    struct stat st {};
    // stat follows links, so a link is listed with the kind and size of its target, and one
    // without a target is passed over.
    if (!wildcardMatch(last, toCp437(hostName)) || ::stat(it->path().c_str(), &st) != 0) continue;
    keep(st, hostName);
  }
  // The host gives entries in no fixed order; sorting by the code page bytes makes the result
  // repeatable.
  std::sort(out.begin(), out.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return out;
}

bool syncFile(std::string_view path) {
  const auto h = hostPath(path);
  if (!h) {
    errno = ENODEV;
    return false;
  }
  const int fd = ::open(h->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int why = errno;
  ::close(fd);
  // close may change errno, so the value left by fsync is put back for the caller.
  errno = why;
  return ok;
}

// The File owns the descriptor from here on and closes it, so the caller must not.
File File::adopt(int fd) { return File(fd); }

std::optional<File> File::openRead(std::string_view path) { return openWith(path, O_RDONLY); }
std::optional<File> File::create(std::string_view path) {
  return openWith(path, O_WRONLY | O_CREAT | O_TRUNC);
}
// Without O_CREAT a missing file is a failure. O_APPEND moves each write to the current end, even
// if another process has extended the file.
std::optional<File> File::openAppend(std::string_view path) {
  return openWith(path, O_WRONLY | O_APPEND);
}
// O_EXCL makes the check and the creation one step, so of two processes creating the same name
// only one succeeds.
std::optional<File> File::createNew(std::string_view path) {
  return openWith(path, O_WRONLY | O_CREAT | O_EXCL);
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      failed_(other.failed_),
      error_(other.error_),
      pending_(std::move(other.pending_)),
      pendingAt_(other.pendingAt_),
      lineEnd_(other.lineEnd_) {
  // Leaves the source without a descriptor, so that its destructor does not close the one now held
  // here.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // An error from this close is not reported; call close() first where the outcome of earlier
    // writes matters.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    failed_ = other.failed_;
    error_ = other.error_;
    pending_ = std::move(other.pending_);
    pendingAt_ = other.pendingAt_;
    lineEnd_ = other.lineEnd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// Can return fewer bytes than asked for, since it stops after one successful system call. With 30
// bytes left over from readLine and 100 wanted, those 30 are copied and at most 70 more are read.
long File::read(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  std::size_t have = 0;
  // Bytes read ahead for lines come first.
  if (pendingAt_ < pending_.size()) {
    have = std::min(count, pending_.size() - pendingAt_);
    std::copy_n(pending_.data() + pendingAt_, have, out);
    pendingAt_ += have;
    if (have == count) return static_cast<long>(have);
  }
  for (;;) {
    ssize_t n = ::read(fd_, out + have, count - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(errno);
      return -1;
    }
    return static_cast<long>(have + static_cast<std::size_t>(n));
  }
}

// Repeats after partial writes until everything is out. A write that takes nothing counts as a
// full disk, otherwise the loop would never end.
bool File::write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t n = ::write(fd_, in, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    in += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads ahead in blocks, so the descriptor is usually beyond the line returned; read() therefore
// drains pending_ first. A last line without a newline still returns true, with an empty lineEnd_;
// false means the end or an error.
bool File::readLine(std::string& line) {
  line.clear();
  lineEnd_ = {};
  bool any = false;
  for (;;) {
    if (pendingAt_ >= pending_.size()) {
      pending_.resize(4096);
      pendingAt_ = 0;
      ssize_t n;
      do n = ::read(fd_, pending_.data(), pending_.size());
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        pending_.clear();
        if (n < 0) fail(errno);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return any && n == 0;
      }
      pending_.resize(static_cast<std::size_t>(n));
    }
    any = true;
    std::size_t nl = pending_.find('\n', pendingAt_);
    if (nl == std::string::npos) {
      line.append(pending_, pendingAt_, std::string::npos);
      pendingAt_ = pending_.size();
      continue;
    }
    line.append(pending_, pendingAt_, nl - pendingAt_);
    pendingAt_ = nl + 1;
    lineEnd_ = "\n";
    // Tested on the collected line, not on the block, so a "\r\n" split across two blocks is
    // recognised. "AB\r\n" gives "AB" and sets lineEnd_ to "\r\n".
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      lineEnd_ = "\r\n";
    }
    return true;
  }
}

bool File::writeLine(std::string_view text, std::string_view lineEnd) {
  return write(text) && write(lineEnd);
}

// An earlier failure makes this false even if fsync succeeds, because the data is then incomplete
// anyway.
bool File::sync() {
  if (fd_ < 0 || ::fsync(fd_) == 0) return !failed_;
  fail(errno);
  return false;
}

// Only starts writing the dirty pages of the whole file, a length of 0 meaning up to its end, and
// does not wait. It makes nothing durable; sync() is still needed for that.
void File::startWriteback() {
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Keeps the first error, which is the likely cause of those that follow.
void File::fail(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
}

// Reports any failure recorded so far, so a caller can write a series and check once here. Calling
// it again is harmless and gives the same answer.
bool File::close() {
  if (fd_ < 0) return !failed_;
  const bool ok = ::close(fd_) == 0;
  if (!ok) fail(errno);
  // Cleared even when close failed: Linux has released the descriptor by then, and a second
  // attempt could hit a file opened since under the same number.
  fd_ = -1;
  return ok && !failed_;
}

}  // namespace pc::dos
