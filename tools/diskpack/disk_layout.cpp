#include "tools/diskpack/disk_layout.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/codec/implode.h"
#include "setup/install_files.h"
#include "setup/script.h"

namespace diskpack {

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeAll(const fs::path& p, const std::vector<std::uint8_t>& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + p.string());
}

// The file of a DOS-style relative name under dir, each component matched regardless of
// letter case; empty when there is none.
fs::path findUnder(const fs::path& dir, const std::string& dosName) {
  fs::path at = dir;
  std::string rest = dosName;
  for (char& c : rest)
    if (c == '\\') c = '/';
  std::stringstream parts(rest);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    if (fs::exists(at / part)) {
      at /= part;
      continue;
    }
    bool found = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(at, ec)) {
      if (setup::upperText(e.path().filename().string()) == setup::upperText(part)) {
        at = e.path();
        found = true;
        break;
      }
    }
    if (!found) return {};
  }
  return fs::is_regular_file(at) ? at : fs::path{};
}

fs::path locate(const LayoutOptions& o, const std::string& dosName) {
  for (const auto& dir : o.from) {
    if (auto p = findUnder(dir, dosName); !p.empty()) return p;
  }
  throw std::runtime_error("file not found: " + dosName);
}

fs::path hostRelative(const std::string& dosName) {
  std::string s = dosName;
  for (char& c : s)
    if (c == '\\') c = '/';
  return fs::path(s);
}

}  // namespace

std::string diskFolder(const std::string& scriptText, char disk) {
  const auto script = setup::SetupScript::fromText(scriptText);
  std::string value = script.scriptValue("DISKS", std::string(1, disk), "");
  std::string folder = setup::takeField(value, ',');
  return folder.empty() ? "DISK" + std::string(1, disk) : folder;
}

std::vector<std::string> layOutDisks(const LayoutOptions& o) {
  const std::string text = readAll(o.script);
  const auto script = setup::SetupScript::fromText(text);
  std::set<std::string> lines;
  script.forEachSectionLine("FILES", [&](const std::string& l) { lines.insert(l); });
  if (lines.empty()) throw std::runtime_error("the script lists no FILES");

  std::vector<std::string> report;
  std::map<char, fs::path> disks;
  for (std::string rest : lines) {
    const std::string id = setup::takeField(rest, ':');
    const std::string source = setup::takeField(rest, ',');
    setup::takeField(rest, ',');  // description
    setup::takeField(rest, ',');  // target subdirectory
    // A fourth field, which the installer ignores, chooses packing: PACK or PACK ASCII.
    const std::string packing = setup::upperText(setup::takeField(rest, ','));
    if (id.empty() || source.empty()) continue;
    auto [it, fresh] = disks.try_emplace(id[0]);
    if (fresh) {
      it->second = o.outDir / diskFolder(text, id[0]);
      fs::create_directories(it->second);
    }
    const fs::path input = locate(o, source);
    const bool pack = packing.rfind("PACK", 0) == 0;
    const fs::path target = it->second / hostRelative(pack ? setup::packedName(source) : source);
    fs::create_directories(target.parent_path());
    if (pack) {
      const std::string plain = readAll(input);
      std::vector<std::uint8_t> packed;
      const auto mode = packing.find("ASCII") != std::string::npos ? pc::codec::LiteralMode::ascii
                                                                   : pc::codec::LiteralMode::binary;
      pc::codec::implodeBuffer(
          std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), mode, 4096,
          packed);
      writeAll(target, packed);
    } else {
      fs::copy_file(input, target, fs::copy_options::overwrite_existing);
    }
    report.push_back(id + ": " + target.lexically_relative(o.outDir).string());
  }
  // The first disk in installation order starts the installation.
  const fs::path first = disks.begin()->second;
  fs::copy_file(locate(o, "setup"), first / "setup", fs::copy_options::overwrite_existing);
  fs::copy_file(o.script, first / "SETUP.INF", fs::copy_options::overwrite_existing);
  report.push_back(std::string(1, disks.begin()->first) + ": " +
                   (first / "setup").lexically_relative(o.outDir).string() + ", SETUP.INF");
  return report;
}

}  // namespace diskpack
