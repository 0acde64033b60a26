// The user guide stays true to the programs: its topic tables are trainer --list, and every
// picture it shows is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "tests/support/run_process.h"

namespace {

std::string guide() {
  return testing_support::readFile(std::string(SOURCE_DIR) + "/docs/guide.md");
}

std::string collapsed(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(Guide, TopicTablesAreTheTrainersList) {
  std::map<int, std::string> listed;
  const auto r =
      testing_support::runProcess(testing_support::builtProgram("trainer/trainer"), {"--list"}, {});
  ASSERT_EQ(r.exitCode, 0);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    listed[std::stoi(line.substr(0, 3))] = collapsed(line.substr(5));

  std::map<int, std::string> inGuide;
  const std::regex row(R"(^\| (\d{3}) \| (.*) \|$)");
  std::istringstream text(guide());
  for (std::string line; std::getline(text, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::string title = std::regex_replace(m[2].str(), std::regex(R"(\\([|*]))"), "$1");
    title = std::regex_replace(title, std::regex("&lt;"), "<");
    title = std::regex_replace(title, std::regex("&gt;"), ">");
    inGuide[std::stoi(m[1].str())] = title;
  }
  EXPECT_EQ(inGuide, listed);
}

TEST(Guide, EveryPictureIsThere) {
  const std::regex image(R"(!\[[^\]]*\]\(([^)]+)\))");
  const std::string text = guide();
  int pictures = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end; ++it, ++pictures)
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::string(SOURCE_DIR) + "/docs/" + (*it)[1].str()))
        << (*it)[1];
  EXPECT_GE(pictures, 10);
}

}  // namespace
