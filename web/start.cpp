// The module's entry: the page starts one program per instance of the module, with the
// settings of the page's address as its environment.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/stroke_font.h"
#include "web/programs.h"

namespace {
// The clock programs load their fonts from the directory they start in, as from an
// installation disk; here the fonts built into the module are that directory.
void provideFonts() {
  const std::pair<const char*, std::string_view> fonts[] = {
      {"triplex.jhf", pc::gfx::data::kTriplexJhf},
      {"small.jhf", pc::gfx::data::kSmallJhf},
      {"sans.jhf", pc::gfx::data::kSansJhf}};
  for (const auto& [name, text] : fonts) {
    if (std::FILE* f = std::fopen(name, "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
}

void setEnvironment(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string line(lines.substr(0, end));
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0)
      setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
  }
}
}  // namespace

// Runs the program to its end and returns its exit code; 127 when there is no such program.
extern "C" EMSCRIPTEN_KEEPALIVE int wobbel_start(const char* program, const char* argument,
                                                 const char* environment) {
  const web::ProgramMain main = web::programMain(program);
  if (!main) {
    std::fprintf(stderr, "Das Programm »%s« gibt es hier nicht. Es gibt: %.*s\n", program,
                 static_cast<int>(web::programNames().size()), web::programNames().data());
    return 127;
  }
  setEnvironment(environment);
  provideFonts();
  std::vector<std::string> args{program};
  if (*argument) args.emplace_back(argument);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return main(static_cast<int>(args.size()), argv.data());
}
