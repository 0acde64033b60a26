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

// Drops a space when nothing or another space precedes it, so leading blanks vanish and runs
// shrink to one; the loop after it takes off the single blank that can remain at the end. "  a   b
// " becomes "a b". Tabs stay as they are.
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
  // The number stands in the first three columns and the title starts at the sixth. A line without
  // a number makes std::stoi throw, which fails the test.
  for (std::string line; std::getline(lines, line);)
    listed[std::stoi(line.substr(0, 3))] = collapsed(line.substr(5));

  // Table rows "| 305 | title |", the title with Markdown's escapes.
  std::map<int, std::string> inGuide;
  std::istringstream text(guide());
  for (std::string line; std::getline(text, line);) {
    // The length check comes first: it keeps the later offsets and the subtraction for the title
    // in range. The last condition demands exactly three digits, in columns 2 to 4.
    if (line.size() < 10 || line.compare(0, 2, "| ") != 0 || line.compare(5, 3, " | ") != 0 ||
        line.compare(line.size() - 2, 2, " |") != 0 || line.find_first_not_of("0123456789", 2) != 5)
      continue;
    // Eight characters stand before the title and two after it: "| 305 | Plus |" has 14, which
    // leaves 4.
    std::string title = line.substr(8, line.size() - 10);
    for (const auto& [from, to] : std::map<std::string, std::string>{
             {"\\|", "|"}, {"\\*", "*"}, {"&lt;", "<"}, {"&gt;", ">"}})
      for (std::size_t at; (at = title.find(from)) != std::string::npos;)
        title.replace(at, from.size(), to);
    inGuide[std::stoi(line.substr(2, 3))] = title;
  }
  // Comparing whole maps catches a topic missing on either side as well as a differing title.
  EXPECT_EQ(inGuide, listed);
}

TEST(Guide, EveryPictureIsThere) {
  // Pictures "![text](images/name.png)".
  const std::string text = guide();
  int pictures = 0;
  for (std::size_t at = 0; (at = text.find("](images/", at)) != std::string::npos; ++pictures) {
    const std::size_t end = text.find(')', at);
    const std::string path = text.substr(at + 2, end - at - 2);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(SOURCE_DIR) + "/docs/" + path))
        << path;
    // Without a closing bracket this is npos, and the next find ends the loop.
    at = end;
  }
  EXPECT_GE(pictures, 10);
}

// Every text the programs show or print (their sources, the installer's script, the page)
// is spelt as children learn it today: ss after a short vowel.
TEST(Spelling, NoTextOfTheProgramsUsesTheSpellingBeforeTheReform) {
  // Groups 1 and 3 require a non-letter or the text's edge, so only whole words match; group 2 is
  // the word reported. The pattern would match its own source, and the tests folder is not
  // searched.
  const std::regex old(
      "(^|[^[:alpha:]])([Mm]ußt?|[Dd]aß|Kuß|[Ll]aß|gewußt|[Vv]ergiß|Boß)([^[:alpha:]]|$)");
  int files = 0;
  for (const char* folder : {"trainer", "clocks", "games", "chooser", "common", "setup", "platform",
                             "tools", "web", "docs"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(SOURCE_DIR) + "/" + folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() ||
          (ext != ".cpp" && ext != ".h" && ext != ".js" && ext != ".html" && ext != ".md" &&
           ext != ".INF" && ext != ".in"))
        continue;
      ++files;
      const std::string text = testing_support::readFile(entry.path().string());
      std::smatch m;
      EXPECT_FALSE(std::regex_search(text, m, old)) << entry.path() << ": " << m.str(2);
    }
  }
  // Guards against passing because hardly any files were read.
  EXPECT_GT(files, 100);
}

}  // namespace
