// The school server for the browser tests of the teachers' pages: a fresh database of the
// backend named first ("sqlite" or "postgres"), two teachers with a class each, children with
// their join codes. Prints one JSON line with the address and the codes, then answers until
// its standard input closes. Exit 77 when the backend cannot run here.
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/klassenzimmer/server/harness.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string skipped;
  const std::string database = kz_test::freshDatabase(argv[1], skipped);
  if (database.empty()) {
    std::printf("%s\n", nlohmann::json{{"skipped", skipped}}.dump().c_str());
    return 77;
  }
  nlohmann::json codes;
  {
    kz_test::RunningServer server(database);
    kz::School& s = server.school();
    s.addTeacher("Frau Berg", "richtig-geheim");
    s.addTeacher("Herr Lind", "anderes-geheim");
    s.addClass("3a", "Frau Berg");
    s.addClass("3b", "Herr Lind");
    // A name with markup: the pages must show it as text.
    for (const char* name : {"Mia K.", "Ben <b>S.</b>"}) codes[name] = s.addChild("3a", name);
    codes["Ola P."] = s.addChild("3b", "Ola P.");
    std::printf("%s\n", nlohmann::json{{"url", server.url()}, {"codes", codes}}.dump().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  }
  return 0;
}
