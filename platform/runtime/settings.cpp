#include "platform/runtime/settings.h"

#include <cstdlib>
#include <filesystem>

#include "platform/runtime/message.h"

namespace pc {

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

SettingsError invalid(std::string_view variable, std::string_view value, std::string_view allowed) {
  return {withDetail("Ungültige Einstellung " + std::string(variable) + "=" + std::string(value),
                     "erlaubt: " + std::string(allowed))};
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
  if (std::string v = env("PC_AUDIO"); !v.empty()) {
    if (v == "off" || v == "0")
      s.audio = false;
    else if (v == "on" || v == "1")
      s.audio = true;
    else
      throw invalid("PC_AUDIO", v, "on oder off");
  }
  if (std::string v = env("PC_SCALE"); !v.empty()) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (*end != '\0' || n < 1 || n > 16)
      throw invalid("PC_SCALE", v, "eine ganze Zahl von 1 bis 16");
    s.scale = static_cast<int>(n);
  }
  return s;
}

}  // namespace pc
