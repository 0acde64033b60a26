#include "setup/ini_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/cp437/cp437.h"
#include "platform/dos/dos.h"
#include "setup/setup_app.h"
#include "setup/whole_file.h"

namespace setup {

namespace {

constexpr std::size_t kValueLength = 255;

std::string cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// The root of a directory's drive, such as C:\ (the current drive's for a relative one).
std::string driveRoot(const std::string& directory) {
  if (directory.size() >= 2 && directory[1] == ':') return directory.substr(0, 2) + "\\";
  return pc::dos::fullPath(directory).substr(0, 3);
}

// Where setIniValue finds the file: as named in the current directory, in its own directory,
// in the root of that drive, along the PATH; else where it is named.
std::string locateIniFile(const pc::dos::PathParts& parts) {
  const std::string file = parts.name + parts.extension;
  if (pc::dos::exists(file)) return pc::dos::fullPath(file);
  std::vector<std::string> dirs;
  const std::string root = driveRoot(parts.directory);
  dirs.push_back(parts.directory.empty() ? root : parts.directory);
  dirs.push_back(root);
  for (auto& d : pc::dos::pathDirectories()) dirs.push_back(d);
  if (auto hit = pc::dos::searchDirectories(file, dirs)) return *hit;
  return pc::dos::fullPath(parts.directory + file);
}

bool sameText(std::string_view a, std::string_view b) { return upperText(a) == upperText(b); }

std::string bracketed(std::string_view section) {
  std::string header(1, '[');
  header += section;
  header += ']';
  return header;
}

// A change that is not made: said on standard error as well, for a log of the run; the
// end message shows it. Returns "file: reason".
std::string skipChange(const std::string& path, const std::string& reason) {
  const std::string what = pc::dos::fullPath(path) + ": " + reason;
  std::fprintf(stderr, "setup: %s %s; die Änderung entfällt.\n",
               pc::toUtf8(pc::dos::fullPath(path)).c_str(), pc::toUtf8(reason).c_str());
  return what;
}

// The file a change is made to: where a link points (to its end), and only on the mapped
// drives.
std::optional<std::string> fileToChange(const std::string& path, std::string& failure) {
  auto real = pc::dos::resolveLinks(path);
  if (!real) failure = skipChange(path, "liegt auf keinem Laufwerk");
  return real;
}

// An existing file is changed only when DOS would allow it (not read-only) and the host too.
bool mayChange(const std::string& path, std::string& failure) {
  const auto attributes = pc::dos::getAttributes(path);
  const auto host = pc::dos::hostPath(path);
  if (attributes && !(*attributes & pc::dos::attr::ReadOnly) && host &&
      ::access(host->c_str(), W_OK) == 0)
    return true;
  failure = skipChange(path, "ist schreibgesch\x81tzt");
  return false;
}

// A text file's lines, the line end it uses (that of its first line) and whether its last
// line has none, so that a line appended directly would join it.
struct TextFile {
  std::string content;
  std::vector<std::string> lines;
  std::string_view lineEnd = "\n";
  bool lastLineOpen = false;
};

// False when the file is there but cannot be read whole.
bool readTextFile(const std::string& path, TextFile& text) {
  auto file = pc::dos::File::openRead(path);
  if (!file) return !pc::dos::exists(path);
  std::string line;
  for (bool first = true; file->readLine(line); first = false) {
    if (first && !file->lineEnd().empty()) text.lineEnd = file->lineEnd();
    text.lastLineOpen = file->lineEnd().empty();
    text.content += line;
    text.content += file->lineEnd();
    text.lines.push_back(line);
  }
  return !file->failed();
}

// Writes the new content through a temporary file that then replaces the original in one
// step, with the original's permissions.
class IniRewrite {
 public:
  IniRewrite(std::string section, std::string keyLine, std::string key)
      : section_(trimQuoted(section)),
        header_(bracketed(upperText(section_))),
        key_(trimQuoted(key)),
        keyLine_(std::move(keyLine)) {}

  // False when reading or writing failed; temp is then incomplete. Every line is written
  // with the line end of the file's first line.
  bool copy(pc::dos::File& in, pc::dos::File& out) {
    std::string line;
    bool more = in.readLine(line);
    if (!in.lineEnd().empty()) lineEnd_ = in.lineEnd();
    const auto put = [&](std::string_view text) { return out.writeLine(text, lineEnd_); };
    // Up to and including the section header.
    bool headerFound = false;
    while (more && !headerFound) {
      if (!put(line)) return false;
      headerFound = isHeader(line);
      more = in.readLine(line);
    }
    if (in.failed()) return false;
    if (!headerFound) return put(bracketed(section_)) && put(keyLine_);
    // The lines of the section, until the key is placed.
    if (!more) return put("") && put(keyLine_) && finish(in, out, line, false);
    for (;;) {
      std::string next;
      const bool last = !in.readLine(next);
      if (in.failed()) return false;
      if (isKeyLine(line)) return put(keyLine_) && finish(in, out, next, !last);
      if (isOtherHeader(line)) return put(keyLine_) && put(line) && finish(in, out, next, !last);
      if (!put(line)) return false;
      if (last) return put(keyLine_);
      line = std::move(next);
    }
  }

 private:
  bool isHeader(const std::string& line) const {
    return section_.empty() || upperText(trimQuoted(line)) == header_;
  }
  bool isOtherHeader(const std::string& line) const {
    if (section_.empty()) return false;
    const std::string t = trimQuoted(line);
    return !t.empty() && t[0] == '[' && !isHeader(line);
  }
  bool isKeyLine(const std::string& line) const {
    const std::size_t eq = line.find('=');
    return eq != std::string::npos && sameText(trimQuoted(line.substr(0, eq)), key_);
  }
  // Copies the rest unchanged, starting with pending when there is one.
  bool finish(pc::dos::File& in, pc::dos::File& out, const std::string& pending,
              bool hasPending) const {
    if (hasPending && !out.writeLine(pending, lineEnd_)) return false;
    std::string line;
    while (in.readLine(line)) {
      if (!out.writeLine(line, lineEnd_)) return false;
    }
    return !in.failed();
  }

  std::string section_, header_, key_, keyLine_;
  std::string_view lineEnd_ = "\n";
};

void copyPermissions(const std::string& from, const std::string& to) {
  const auto a = pc::dos::hostPath(from), b = pc::dos::hostPath(to);
  struct stat st {};
  if (a && b && ::stat(a->c_str(), &st) == 0) ::chmod(b->c_str(), st.st_mode & 07777);
}

}  // namespace

std::string replaceDirToken(std::string_view text, std::string_view directory) {
  static constexpr std::string_view kToken = "{DIR}";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= kToken.size() && sameText(text.substr(i, kToken.size()), kToken)) {
      out += directory;
      i += kToken.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string setIniValue(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view fileName) {
  std::string name(fileName);
  if (name.empty()) {
    const auto own = pc::dos::splitPath(pc::dos::programPath());
    name = own.directory + own.name + ".INI";
  }
  std::string failure;
  const auto found = fileToChange(locateIniFile(pc::dos::splitPath(name)), failure);
  if (!found) return failure;
  const std::string& path = *found;
  const std::string keyLine = std::string(key) + " = " + std::string(value);

  auto in = pc::dos::File::openRead(path);
  if (!in) {
    // Only a missing file is made anew; one that is there stays as it is.
    if (pc::dos::exists(path)) return skipChange(path, "kann nicht gelesen werden");
    const std::string why = writeWhole(path, [&](pc::dos::File& out) {
      return out.writeLine(bracketed(section)) && out.writeLine(keyLine)
                 ? std::string()
                 : failureReason(out.error());
    });
    return why.empty() ? why : skipChange(path, why);
  }
  // The new file takes the old one's place, which needs no right to write the old one.
  if (!mayChange(path, failure)) return failure;
  IniRewrite rewrite{std::string(section), keyLine, std::string(key)};
  const std::string why = writeWhole(
      path,
      [&](pc::dos::File& out) {
        if (rewrite.copy(*in, out)) return std::string();
        return in->failed() ? std::string("kann nicht gelesen werden") : failureReason(out.error());
      },
      [&](const std::string& temp) { copyPermissions(path, temp); });
  return why.empty() ? why : skipChange(path, why);
}

std::string writeTextLine(const SetupApp& app, std::string_view fileName, std::string_view value) {
  std::string located(fileName);
  // A full path names its file; only a bare name is looked for.
  const bool fullName =
      (located.size() >= 2 && located[1] == ':') || (!located.empty() && located[0] == '\\');
  if (fullName) {
    located = pc::dos::fullPath(located);
  } else if (!pc::dos::exists(located)) {
    const std::string& target = app.targetDirectory;
    std::vector<std::string> dirs{target};
    if (!target.empty()) dirs.push_back(std::string(1, target[0]) + ":\\");
    for (auto& d : pc::dos::pathDirectories()) dirs.push_back(d);
    const auto hit = pc::dos::searchDirectories(fileName, dirs);
    std::string base = target;
    if (base.empty() || base.back() != '\\') base += '\\';
    located = hit ? *hit : base + std::string(fileName);
  }
  std::string failure;
  const auto found = fileToChange(located, failure);
  if (!found) return failure;
  const std::string& path = *found;
  const bool existed = pc::dos::exists(path);
  if (existed && !mayChange(path, failure)) return failure;
  const auto keepMode = [&](const std::string& temp) {
    if (existed) copyPermissions(path, temp);
  };
  TextFile text;
  if (sameText(value, "{REWRITE}")) {
    const std::string why = writeWhole(
        path, [](pc::dos::File&) { return std::string(); }, keepMode);
    return why.empty() ? why : skipChange(path, why);
  }
  if (!readTextFile(path, text)) return skipChange(path, "kann nicht gelesen werden");
  // A line the file holds already is not added a second time.
  for (const auto& l : text.lines)
    if (l == value) return {};
  const std::string why = writeWhole(
      path,
      [&](pc::dos::File& out) {
        const bool ok = out.write(text.content) &&
                        (!text.lastLineOpen || out.write(text.lineEnd)) &&
                        out.writeLine(value, text.lineEnd);
        return ok ? std::string() : failureReason(out.error());
      },
      keepMode);
  return why.empty() ? why : skipChange(path, why);
}

void applyIniLine(SetupApp& app, const std::string& line) {
  std::string rest = line;
  const std::string file = cut(takeField(rest, ','), kPathLength);
  const std::string section = cut(takeField(rest, ','), 32);
  const std::string key = cut(takeField(rest, ','), 32);
  const std::string value = cut(
      replaceDirToken(cut(takeField(rest, ','), kValueLength), app.targetDirectory), kValueLength);
  const std::string failure = !section.empty() || !key.empty()
                                  ? setIniValue(section, key, value, file)
                                  : writeTextLine(app, file, value);
  if (!failure.empty()) app.noteFailure(failure);
}

void applyIniSection(SetupApp& app) {
  app.loadedScript.forEachSectionLine("INI", [&](const std::string& l) { applyIniLine(app, l); });
}

}  // namespace setup
