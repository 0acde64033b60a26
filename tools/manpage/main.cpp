// Build-time tool: writes a program's man page from what the program's --help says.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/manpage/man_page.h"

namespace {

// Standard output of "PROGRAM --help", or false when it did not run or failed.
bool helpOf(const std::string& program, std::string& out) {
  std::string quoted = "'";
  for (char c : program) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* pipe = popen((quoted + " --help").c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return pclose(pipe) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: manpage PROGRAM OUT.1 SUITE DATE GUIDE\n");
    return 2;
  }
  const std::string program = argv[1];
  const std::string name = program.substr(program.rfind('/') + 1);
  std::string help;
  if (!helpOf(program, help)) {
    std::fprintf(stderr, "manpage: %s --help failed\n", program.c_str());
    return 1;
  }
  try {
    const std::string page = manpage::fromHelp(name, argv[3], argv[4], help, argv[5]);
    std::ofstream out(argv[2], std::ios::binary);
    out << page;
    if (!out.flush()) {
      std::fprintf(stderr, "manpage: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const manpage::HelpError& e) {
    std::fprintf(stderr, "manpage: %s: %s\n", name.c_str(), e.what());
    return 1;
  }
  return 0;
}
