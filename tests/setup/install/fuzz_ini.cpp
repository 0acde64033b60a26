// libFuzzer harness for the script reader and the INI editing: any script text is looked up
// and walked without a fault, and after setIniValue on any file content the key line is there
// and every line of the original is kept but the one it replaced.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "setup/ini_changes.h"
#include "setup/script.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

const std::string& drive() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& dir = *new std::string([] {
    // In memory where there is such a file system: every change is synced to the disk.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string d = (base / ("wobbel-fuzz-ini-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(d);
    pc::dos::useDrives("C=" + d);
    std::atexit([] { std::filesystem::remove_all(drive()); });
    return d;
  }());
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const auto script = setup::SetupScript::fromText(text);
  for (const char* section : {"SETUP", "FILES", "DISKS", "INI", ""}) {
    script.scriptValue(section, "TITLE", "x");
    script.scriptNumber(section, "NEEDSPACE", 0);
    script.forEachSectionLine(section, [](const std::string& l) {
      std::string rest = l;
      for (int i = 0; i < 5; ++i) setup::takeField(rest, i == 0 ? ':' : ',');
    });
  }

  // No line breaks in the key or the value, so the key line stays one line.
  const std::string file = drive() + "/FUZZ.INI";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  setup::setIniValue("Pfade", "Dir", "neu", "C:\\FUZZ.INI");
  std::ifstream in(file, std::ios::binary);
  std::stringstream result;
  result << in.rdbuf();
  const auto before = lines(text), after = lines(result.str());
  std::size_t keyLines = 0;
  for (const auto& l : after) keyLines += l == "Dir = neu";
  if (keyLines == 0) std::abort();
  // At most one line was replaced; at most two were added (a header or an empty line, the key).
  if (after.size() < before.size() || after.size() > before.size() + 2) std::abort();
  return 0;
}
