#include "platform/runtime/settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/runtime/message.h"

namespace pc {

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// on/1 or off/0; anything else names the variable.
bool onOff(const char* name, const std::string& v) {
  if (v == "off" || v == "0") return false;
  if (v == "on" || v == "1") return true;
  throw invalid(name, v, "on oder off");
}
// A child's name as the name dialog takes it: blanks around it dropped, at most 20
// characters, no control characters.
std::string childName(std::string v) {
  while (!v.empty() && v.front() == ' ') v.erase(0, 1);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  std::size_t characters = 0;
  bool control = false;
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    characters += (u & 0xC0) != 0x80 ? 1 : 0;
    control = control || u < 0x20 || u == 0x7F;
  }
  if (!control && characters <= 20) return v;
  std::string shown;  // never a control character on the terminal
  for (char c : v.substr(0, 40))
    shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (v.size() > 40) shown += "...";
  throw invalid("PC_CHILD", shown, "ein Name mit höchstens 20 Zeichen, ohne Steuerzeichen");
}
}  // namespace

SettingsError invalid(std::string_view variable, std::string_view value, std::string_view allowed) {
  return {withDetail("Ungültige Einstellung " + std::string(variable) + "=" + std::string(value),
                     "erlaubt: " + std::string(allowed))};
}

std::string homeFolder() {
  std::string home = env("HOME");
  if (home.empty()) {
    const passwd* pw = getpwuid(getuid());
    if (pw && pw->pw_dir) home = pw->pw_dir;
  }
  // Never a shared folder such as /tmp in its place.
  struct stat st {};
  if (home.empty() || home[0] != '/' || home == "/" || ::stat(home.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return "";
  return home;
}

std::string dataFolder() {
  std::string base = env("XDG_DATA_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = homeFolder();
    if (home.empty()) return "";
    base = home + "/.local/share";
  }
  return base + "/wobbel";
}

std::string documentsFolder() {
  const std::string home = homeFolder();
  if (home.empty()) return "";
  // As xdg-user-dir DOCUMENTS reads it: XDG_DOCUMENTS_DIR="$HOME/Dokumente" in user-dirs.dirs.
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  // Read with stdio: a file stream would bring the C++ locale machinery into the web module.
  std::string text;
  if (std::FILE* dirs = std::fopen((config + "/user-dirs.dirs").c_str(), "r")) {
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, dirs)) > 0;) text.append(block, n);
    std::fclose(dirs);
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t eol = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, eol - at);
    at = eol + 1;
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
    if (!line.starts_with(kKey) || line.back() != '"') continue;
    std::string dir = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (dir.starts_with("$HOME")) dir = home + dir.substr(5);
    // The home folder itself is what user-dirs.dirs says when the folder is switched off.
    if (!dir.empty() && dir[0] == '/' && dir != home && dir != home + "/") return dir;
  }
  std::error_code ec;
  for (const char* name : {"/Dokumente", "/Documents"})
    if (std::filesystem::is_directory(home + name, ec)) return home + name;
  return home + "/Dokumente";
}

bool makePrivateFolder(const std::string& path, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    error = path + " lässt sich nicht anlegen: " + ec.message();
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0700);
  return true;
}

std::optional<VideoKind> parseVideoKind(const std::string& text) {
  if (text == "window") return VideoKind::Window;
  if (text == "terminal") return VideoKind::Terminal;
  if (text == "headless") return VideoKind::Headless;
  return std::nullopt;
}

Settings Settings::fromEnvironment() {
  Settings s;
  if (std::string v = env("PC_VIDEO"); !v.empty()) {
    s.video = parseVideoKind(v);
    if (!s.video) throw invalid("PC_VIDEO", v, "window, terminal oder headless");
  }
  s.keys = env("PC_KEYS");
  s.clock = env("PC_CLOCK");
  s.trace = env("PC_TRACE");
  s.snapshot = env("PC_SNAPSHOT");
  // Written at the end of the run, which may be in another directory (setup changes into
  // the one it installed to): fixed to the directory the program started in.
  if (!s.snapshot.empty()) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(s.snapshot, ec);
    if (!ec) s.snapshot = abs.string();
  }
  s.lpt1 = env("PC_LPT1");
  s.drives = env("PC_DRIVES");
  if (std::string v = env("PC_AUDIO"); !v.empty()) s.audio = onOff("PC_AUDIO", v);
  if (std::string v = env("PC_LERNSTAND"); !v.empty()) s.lernstand = onOff("PC_LERNSTAND", v);
  s.child = childName(env("PC_CHILD"));
  if (std::string v = env("PC_FULLSCREEN"); !v.empty()) s.fullScreen = onOff("PC_FULLSCREEN", v);
  if (std::string v = env("PC_SCALE"); v == "whole") {
    s.wholeScale = true;
  } else if (!v.empty()) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (*end != '\0' || n < 1 || n > 16)
      throw invalid("PC_SCALE", v, "eine ganze Zahl von 1 bis 16 oder whole");
    s.scale = static_cast<int>(n);
  }
  return s;
}

}  // namespace pc
