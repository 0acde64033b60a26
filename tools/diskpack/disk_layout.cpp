#include "tools/diskpack/disk_layout.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/codec/implode.h"
#include "platform/cp437/cp437.h"
#include "platform/dos/dos.h"
#include "setup/install_files.h"
#include "setup/manifest.h"
#include "setup/script.h"

namespace diskpack {

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error(p.string() + " lässt sich nicht lesen");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeAll(const fs::path& p, const std::vector<std::uint8_t>& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out.flush()) throw std::runtime_error(p.string() + " lässt sich nicht schreiben");
}

void writeText(const fs::path& p, const std::string& text) {
  writeAll(p, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void copyFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) throw std::runtime_error(to.string() + " lässt sich nicht schreiben");
}

// The host spelling (UTF-8) of one name component as setup writes it (code page 437).
std::string hostName(const std::string& cp437) { return pc::toUtf8(cp437); }

// The components of a DOS-style relative name (code page 437).
std::vector<std::string> components(const std::string& dosName) {
  std::string rest = dosName;
  for (char& c : rest)
    if (c == '\\') c = '/';
  std::stringstream parts(rest);
  std::vector<std::string> out;
  for (std::string part; std::getline(parts, part, '/');)
    if (!part.empty()) out.push_back(part);
  return out;
}

// The file of a DOS-style relative name under dir, each component matched by its host
// spelling regardless of letter case; empty when there is none.
fs::path findUnder(const fs::path& dir, const std::string& dosName) {
  fs::path at = dir;
  for (const auto& part : components(dosName)) {
    if (fs::exists(at / hostName(part))) {
      at /= hostName(part);
      continue;
    }
    bool found = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(at, ec)) {
      if (pc::dos::sameName(pc::toCp437(e.path().filename().string()), part)) {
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
  throw std::runtime_error("Datei nicht gefunden: " + pc::toUtf8(dosName));
}

// Where setup looks for a DOS name on a disk: each component in its host spelling.
fs::path hostRelative(const std::string& dosName) {
  fs::path p;
  for (const auto& part : components(dosName)) p /= hostName(part);
  return p;
}

// A text in UTF-8 that is more than ASCII (a code page 437 text with umlauts is no valid UTF-8).
bool isUtf8WithUmlauts(std::string_view text) {
  bool beyondAscii = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (pc::detail::decodeUtf8(text, i) == 0xFFFD) return false;
    beyondAscii = beyondAscii || b >= 0x80;
  }
  return beyondAscii;
}

}  // namespace

std::string diskFolder(const std::string& scriptText, char disk) {
  const auto script = setup::SetupScript::fromText(scriptText);
  std::string value = script.scriptValue("DISKS", std::string(1, disk), "");
  std::string folder = setup::takeField(value, ',');
  return folder.empty() ? "DISK" + std::string(1, disk) : folder;
}

std::vector<std::string> layOutDisks(const LayoutOptions& o) {
  std::vector<std::string> report;
  // setup reads its script in code page 437: one written in UTF-8 goes onto the disk converted.
  std::string text = readAll(o.script);
  if (isUtf8WithUmlauts(text)) {
    text = pc::toCp437(text);
    report.push_back(
        "SETUP.INF ist in UTF-8 geschrieben: auf der Diskette steht es in Codepage 437.");
  }
  const auto script = setup::SetupScript::fromText(text);
  std::set<std::string> lines;
  script.forEachSectionLine("FILES", [&](const std::string& l) { lines.insert(l); });
  if (lines.empty()) throw std::runtime_error("das Skript nennt keine Dateien (Abschnitt FILES)");

  std::string sums;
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
    const std::string plain = readAll(input);
    sums +=
        setup::Manifest::line({plain.size(), setup::crc32(0, plain.data(), plain.size())}, source) +
        "\r\n";
    if (pack) {
      std::vector<std::uint8_t> packed;
      const auto mode = packing.find("ASCII") != std::string::npos ? pc::codec::LiteralMode::ascii
                                                                   : pc::codec::LiteralMode::binary;
      pc::codec::implodeBuffer(
          std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), mode, 4096,
          packed);
      writeAll(target, packed);
    } else {
      copyFile(input, target);
    }
    report.push_back(id + ": " + target.lexically_relative(o.outDir).string());
  }
  // The first disk in installation order starts the installation.
  const fs::path first = disks.begin()->second;
  copyFile(locate(o, "setup"), first / "setup");
  writeText(first / "SETUP.INF", text);
  writeText(first / std::string(setup::kManifestName), sums);
  report.push_back(std::string(1, disks.begin()->first) + ": " +
                   (first / "setup").lexically_relative(o.outDir).string() + ", SETUP.INF, " +
                   std::string(setup::kManifestName));
  return report;
}

}  // namespace diskpack
