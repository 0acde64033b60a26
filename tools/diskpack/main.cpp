// diskpack: implode and explode single files, and lay out the installation disks of a script.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec/explode.h"
#include "platform/codec/implode.h"
#include "platform/runtime/build_info.h"
#include "platform/runtime/help.h"
#include "tools/diskpack/disk_layout.h"

namespace {

using namespace pc::codec;

// usage() prints this text on a wrong call, while kHelp below serves answerHelpOrVersion; both
// list the same commands and options, so a change to one needs the other edited too.
constexpr const char* kUsage =
    "Aufruf: diskpack implode [--ascii] [--dict 1024|2048|4096] EIN AUS\n"
    "        diskpack explode EIN AUS\n"
    "        diskpack disks SETUP.INF ZIELVERZEICHNIS [--from VERZ]...\n"
    "\n"
    "disks legt je Diskette des Skripts einen Ordner an (benannt nach dem ersten Feld ihres\n"
    "DISKS-Eintrags) und legt setup, SETUP.INF und die Prüfsummen SETUP.SUM auf die erste.\n"
    "Eine FILES-Zeile mit PACK (oder PACK ASCII) im vierten Feld wird unter ihrem gepackten\n"
    "Namen gepackt, die anderen werden kopiert. Die Dateien werden in den --from-Verzeichnissen\n"
    "gesucht, ohne --from neben dem Skript; setup zuletzt in der Installation, zu der diskpack\n"
    "gehört.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Streams one file through a codec into another; returns the exit code.
template <typename Codec>
int convert(const std::string& in, const std::string& out, Codec codec) {
  // The input is opened first: when it cannot be read, the function returns before trunc empties
  // an existing output file.
  std::ifstream src(in, std::ios::binary);
  if (!src) {
    std::fprintf(stderr, "diskpack: %s lässt sich nicht lesen\n", in.c_str());
    return 1;
  }
  std::ofstream dst(out, std::ios::binary | std::ios::trunc);
  if (!dst) {
    std::fprintf(stderr, "diskpack: %s lässt sich nicht anlegen\n", out.c_str());
    return 1;
  }
  // A ReadFn hands back only a byte count, so to the codec a read error looks like the end of the
  // file. The flag carries the error to the check after the run.
  bool readFailed = false;
  ReadFn read = [&](std::uint8_t* buf, std::size_t count) -> std::size_t {
    src.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(count));
    // Reaching the end sets eof and fail but not bad: with 10 bytes left and 4096 asked for,
    // gcount gives 10, and the next call gives 0.
    if (src.bad()) readFailed = true;
    return static_cast<std::size_t>(src.gcount());
  };
  WriteFn write = [&](const std::uint8_t* buf, std::size_t count) {
    dst.write(reinterpret_cast<const char*>(buf), static_cast<std::streamsize>(count));
    return static_cast<bool>(dst);
  };
  CodecStatus status = codec(read, write);
  // The stream buffers its data, so a full disk may show only at the flush; without it an
  // incomplete file could count as success. A codec error keeps its own status, since the rest is
  // tested only after ok.
  if (status == CodecStatus::ok && (readFailed || !dst.flush())) status = CodecStatus::aborted;
  if (status != CodecStatus::ok) {
    std::fprintf(stderr, "diskpack: %s: %s\n", in.c_str(), statusText(status));
    return 1;
  }
  return 0;
}

// Options may stand before, between or after the two file names; of a repeated option the last one
// counts.
int implodeCommand(const std::vector<std::string>& args) {
  LiteralMode mode = LiteralMode::binary;
  std::size_t dict = 4096;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--ascii") {
      mode = LiteralMode::ascii;
    } else if (args[i] == "--dict" && i + 1 < args.size()) {
      dict = std::strtoul(args[++i].c_str(), nullptr, 10);
      // strtoul yields 0 for text without digits. A size that dictionaryBits maps to 0 ends in the
      // usage text before any file is opened.
      if (dictionaryBits(dict) == 0) return usage();
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return usage();
  // The lambda holds mode and dict by reference, which works because convert runs it to the end
  // before returning.
  return convert(files[0], files[1],
                 [&](const ReadFn& r, const WriteFn& w) { return implode(r, w, mode, dict); });
}

int explodeCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  std::vector<std::uint8_t> work(kExplodeWorkSize);
  return convert(args[0], args[1],
                 [&](const ReadFn& r, const WriteFn& w) { return explode(r, w, work); });
}

int disksCommand(const std::vector<std::string>& args) {
  diskpack::LayoutOptions o;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--from" && i + 1 < args.size()) {
      o.from.emplace_back(args[++i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) return usage();
  o.script = positional[0];
  o.outDir = positional[1];
  // Without --from the files lie next to the script. setup, when none is there, comes from the
  // installation that diskpack belongs to.
  if (o.from.empty())
    o.from.push_back(o.script.parent_path().empty() ? "." : o.script.parent_path());
  // Added last because layOutDisks takes the first folder that holds a file: a setup in a --from
  // folder or next to the script wins. This folder is searched for the script's other files as
  // well.
  if (const std::string helpers = pc::besideProgram(pc::kHelpersFromProgram); !helpers.empty())
    o.from.push_back(helpers);
  // The report comes back only when all disks are done, so after an exception no report line is
  // printed, just the error.
  try {
    for (const auto& line : diskpack::layOutDisks(o)) std::printf("%s\n", line.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "diskpack: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

const pc::ProgramHelp kHelp = {
    "diskpack",
    "diskpack implode|explode|disks ...",
    "Dr. Wobbel Diskettenwerkzeug: packt und entpackt einzelne Dateien im Format der\n"
    "Installationsdisketten und legt aus SETUP.INF die Disketten einer Installation an.",
    "  implode [--ascii] [--dict 1024|2048|4096] EIN AUS  eine Datei packen\n"
    "  explode EIN AUS                                    eine gepackte Datei entpacken\n"
    "  disks SETUP.INF ZIELVERZEICHNIS [--from VERZ]...   die Disketten anlegen; die\n"
    "          Dateien werden in den --from-Verzeichnissen gesucht, setup zuletzt in\n"
    "          der Installation, zu der diskpack gehört",
    {{0, "erledigt"},
     {1, "eine Datei ließ sich nicht lesen, schreiben oder entpacken"},
     {2, "falscher Aufruf"}},
    0};

int main(int argc, char** argv) {
  if (pc::answerHelpOrVersion(kHelp, argc, argv)) return 0;
  // This check must come before args is built, because argv + 2 needs at least two entries.
  if (argc < 2) return usage();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "implode") return implodeCommand(args);
  if (command == "explode") return explodeCommand(args);
  if (command == "disks") return disksCommand(args);
  return usage();
}
