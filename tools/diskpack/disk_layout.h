#pragma once
// The installation disks a SETUP.INF describes, laid out as one folder per disk.
#include <filesystem>
#include <string>
#include <vector>

namespace diskpack {

struct LayoutOptions {
  std::filesystem::path script;             // SETUP.INF
  std::filesystem::path outDir;             // receives one folder per disk
  std::vector<std::filesystem::path> from;  // where the files are looked for, in order
};

// Copies or packs every FILES entry onto its disk and puts setup and the script on the first
// disk. Returns the lines of a report; throws std::runtime_error naming what is missing.
std::vector<std::string> layOutDisks(const LayoutOptions& options);

// The folder name of a disk: the first field of its DISKS value, else DISK and its identifier.
std::string diskFolder(const std::string& scriptText, char disk);

}  // namespace diskpack
