// The worksheets as a teacher gets them: rendered, read back with pdftotext, and every task's
// answer in the cut-off column worked out afresh from the question by the independent answer
// checker.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "klassenzimmer/sheets/sheets.h"
#include "platform/cp437/cp437.h"
#include "tests/klassenzimmer/sheets/pdf_reading.h"
#include "tests/klassenzimmer/sheets/worksheet_reading.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"
#include "tests/trainer/catalogue/answer_checker.h"
#include "trainer/core/entry.h"
#include "trainer/core/printing.h"
#include "trainer/core/task.h"
#include "trainer/core/topic_list.h"
#include "trainer/core/topics.h"

namespace {

using sheets::WorksheetPage;
using sheets::Worksheets;
using worksheet_reading::expectRightTasks;
using worksheet_reading::kTaskLine;
using worksheet_reading::PrintedPage;
using worksheet_reading::readPages;
using worksheet_reading::trimmed;

std::string rendered(const Worksheets& w) {
  std::string pdf, error;
  EXPECT_TRUE(sheets::renderWorksheets(w, pdf, error)) << error;
  return pdf;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> questions(const PrintedPage& page) {
  std::vector<std::string> q;
  for (const auto& t : page.tasks) q.push_back(t.question);
  return q;
}

}  // namespace

// A page for each topic the trainer knows, each page a child's: its name twice (the second
// stays with the cut-off answers), the date, the topic's title and 20 right answers.
TEST(Worksheets, EveryTopicGivesTwentyTasksWithTheirRightAnswers) {
  Worksheets w{.day = "2026-03-04", .seed = 4242};
  const auto codes = trainer::commandLineCodes();
  for (std::int16_t code : codes) w.pages.push_back({"Kind " + std::to_string(code), {code}});
  const auto pages = readPages(rendered(w));
  ASSERT_EQ(pages.size(), codes.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::string where = "topic " + std::to_string(codes[p]);
    const std::string name = "Kind " + std::to_string(codes[p]);
    const auto text = pages[p].text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex("Name: " + name + " +Datum: 04\\.03\\.2026 +\\| +" + name)))
        << where << "\n"
        << text;
    expectRightTasks(pages[p], where);
    for (const auto& t : pages[p].tasks)
      EXPECT_EQ(t.topic, 0) << where << ": a fresh sheet marks no topic";
  }
}

TEST(Worksheets, HeadAsTheTrainersWorksheetWithTheTopicsTitle) {
  const auto pages =
      readPages(rendered({.pages = {{"Anna K.", {107}}, {"Ben", {204}}}, .day = "2026-12-24"}));
  ASSERT_EQ(pages.size(), 2u);
  const auto first = pdf_reading::lines(pages[0].text);
  std::vector<std::string> head;
  for (const auto& line : first)
    if (!trimmed(line).empty() && head.size() < 4) head.push_back(trimmed(line));
  ASSERT_EQ(head.size(), 4u);
  EXPECT_TRUE(std::regex_match(head[0], std::regex(R"(R E C H E N B L A T T +\| +Bei Bedarf)")))
      << head[0];
  EXPECT_TRUE(
      std::regex_match(head[1], std::regex(R"(Name: Anna K\. +Datum: 24\.12\.2026 +\| +Anna K\.)")))
      << head[1];
  // A table code names its rows, which the trainer's own sheet leaves to the screen.
  EXPECT_EQ(head[2], "Das kleine Einmaleins: Die 7er Reihe");
  EXPECT_TRUE(std::regex_match(head[3], std::regex(R"(=+\| +abschneiden)"))) << head[3];
  EXPECT_TRUE(contains(pages[1].text, "Plus-Aufgaben bis zur 10")) << pages[1].text;
  EXPECT_FALSE(contains(pages[1].text, "Anna")) << "each child's name on its own page only";
}

// The tasks are the trainer's own: a trainer started with its clock where the seed puts it
// sets the same twenty tasks, and the next page is a fresh start of its topic.
TEST(Worksheets, TheTasksTheTrainerSetsUnderTheSeedsClock) {
  constexpr std::uint32_t seed = ((9 * 60 + 41) * 60 + 7) * 100 + 42;  // 09:41:07.42
  const auto pages = readPages(
      rendered({.pages = {{"Anna", {318}}, {"Ben", {318}}}, .day = "2026-03-04", .seed = seed}));
  ASSERT_EQ(pages.size(), 2u);

  testing_support::HeadlessSession trainerRun({.clock = "2000-01-01T09:41:07.42"});
  trainer::resetRunState();
  trainer::topicCode = trainer::applyTableCode(318);
  std::vector<std::string> trainers;
  for (int i = 0; i < 20; ++i) {
    trainer::runTopic();
    trainers.push_back(pc::toUtf8(trainer::task.questionText));
  }
  std::vector<std::string> printed = questions(pages[0]);
  for (auto& q : trainers) q = trimmed(q);
  EXPECT_EQ(printed, trainers);
  EXPECT_NE(questions(pages[1]), printed) << "the clock runs on: the second child gets other tasks";
}

TEST(Worksheets, TheSameSeedRepeatsTheTasksAnotherChangesThem) {
  Worksheets w{
      .pages = {{"Anna", {419}}, {"Ben", {203, 433}, true}}, .day = "2026-03-04", .seed = 77};
  const auto once = readPages(rendered(w));
  const auto again = readPages(rendered(w));
  ASSERT_EQ(once.size(), 2u);
  ASSERT_EQ(again.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) EXPECT_EQ(once[p].text, again[p].text);
  w.seed = 78;
  const auto other = readPages(rendered(w));
  ASSERT_EQ(other.size(), 2u);
  EXPECT_NE(questions(other[0]), questions(once[0]));
}

struct PractiseCase {
  std::vector<int> given;
  std::vector<int> drawn;  // the topics on the sheet, in order
  std::vector<int> counts;
};

class Foerderblatt : public ::testing::TestWithParam<PractiseCase> {};

// Only the child's topics, evenly, in the given order; a relation topic before a number topic
// leaves the number answers numbers.
TEST_P(Foerderblatt, DrawsOnlyFromTheChildsTopics) {
  const PractiseCase& c = GetParam();
  const auto pages =
      readPages(rendered({.pages = {{"Mia", c.given, true}}, .day = "2026-03-04", .seed = 5}));
  ASSERT_EQ(pages.size(), 1u);
  expectRightTasks(pages[0], "Förderblatt");
  std::vector<int> drawn, counts;
  for (const auto& t : pages[0].tasks) {
    if (drawn.empty() || drawn.back() != t.topic) {
      drawn.push_back(t.topic);
      counts.push_back(0);
    }
    ++counts.back();
  }
  EXPECT_EQ(drawn, c.drawn);
  EXPECT_EQ(counts, c.counts);
  EXPECT_TRUE(contains(pages[0].text, "Förderblatt")) << pages[0].text;
  // Each topic drawn is named with its code above the tasks; none other is.
  std::set<int> named;
  const std::regex legend(R"(^\s*(\d{3})\s+\S.*$)");
  for (const auto& line : pdf_reading::lines(pages[0].text)) {
    std::smatch m;
    if (std::regex_match(line, m, legend) && !std::regex_match(line, kTaskLine))
      named.insert(std::stoi(m[1]));
  }
  EXPECT_EQ(named, std::set<int>(c.drawn.begin(), c.drawn.end()));
}

INSTANTIATE_TEST_SUITE_P(Topics, Foerderblatt,
                         ::testing::Values(PractiseCase{{433}, {433}, {20}},
                                           PractiseCase{
                                               {433, 204, 435}, {433, 204, 435}, {7, 7, 6}},
                                           PractiseCase{{107, 107, 446}, {107, 446}, {10, 10}},
                                           PractiseCase{{203, 433, 446, 141, 318, 435, 421},
                                                        {203, 433, 446, 141, 318},
                                                        {4, 4, 4, 4, 4}}),
                         [](const ::testing::TestParamInfo<PractiseCase>& param) {
                           std::string n = "given";
                           for (int code : param.param.given) {
                             n += '_';
                             n += std::to_string(code);
                           }
                           return n;
                         });

// A trainer running in this process (here its protocol on, a relation task on screen) goes on
// with its task, its topic, its random state and its platform as they were.
TEST(Worksheets, LeaveTheTrainersRunAsItWas) {
  testing_support::HeadlessSession run;
  trainer::resetRunState();
  trainer::topicCode = trainer::applyTableCode(111);
  trainer::runTopic();
  trainer::topicCode = trainer::applyTableCode(433);
  trainer::runTopic();
  trainer::protocolOn = true;
  const trainer::Task task = trainer::task;
  const auto pool = trainer::pool;
  const auto lead = trainer::lastLead, small = trainer::lastSmall, variants = trainer::variantCount;
  const auto seed = trainer::random.seed;
  const auto code = trainer::topicCode;
  const auto rows = trainer::tableSelection;
  const pc::Time clock = run.host().clock().peekTime();

  rendered({.pages = {{"Anna", {141}}, {"Ben", {204, 435}, true}}, .day = "2026-03-04"});

  EXPECT_EQ(&pc::host(), &run.host());
  EXPECT_EQ(run.host().clock().peekTime(), clock);
  EXPECT_EQ(trainer::task, task);
  EXPECT_EQ(0, std::memcmp(&trainer::pool, &pool, sizeof pool));
  EXPECT_EQ(trainer::lastLead, lead);
  EXPECT_EQ(trainer::lastSmall, small);
  EXPECT_EQ(trainer::variantCount, variants);
  EXPECT_EQ(trainer::random.seed, seed);
  EXPECT_EQ(trainer::topicCode, code);
  EXPECT_EQ(trainer::tableSelection, rows);
  EXPECT_TRUE(trainer::protocolOn);
  trainer::protocolOn = false;
}

TEST(Worksheets, WithoutAnyProgramRunning) {
  ASSERT_FALSE(pc::hasHost());
  const auto pages = readPages(rendered({.pages = {{"Anna", {204}}}, .day = "2026-03-04"}));
  ASSERT_EQ(pages.size(), 1u);
  expectRightTasks(pages[0], "no host");
  EXPECT_FALSE(pc::hasHost());
}

// The server makes sheets for several teachers at once: each gets what it would get alone.
TEST(Worksheets, FromSeveralThreadsEachAsAlone) {
  const Worksheets w{.pages = {{"Anna", {419}}, {"Ben", {446, 433}, true}, {"Cem", {107}}},
                     .day = "2026-03-04",
                     .seed = 9};
  const auto alone = readPages(rendered(w));
  std::vector<std::string> pdfs(4);
  std::vector<std::thread> threads;
  for (auto& pdf : pdfs)
    threads.emplace_back([&] {
      std::string error;
      for (int i = 0; i < 5; ++i) sheets::renderWorksheets(w, pdf, error);
    });
  for (auto& t : threads) t.join();
  for (const auto& pdf : pdfs) {
    const auto pages = readPages(pdf);
    ASSERT_EQ(pages.size(), alone.size());
    for (std::size_t p = 0; p < pages.size(); ++p)
      EXPECT_EQ(questions(pages[p]), questions(alone[p]));
  }
}

struct Refused {
  const char* what;
  Worksheets w;
  const char* says;  // a part of the German reason
};

class RefusedWorksheets : public ::testing::TestWithParam<Refused> {};

// What cannot make a sheet is refused with a German reason, and no file is made.
TEST_P(RefusedWorksheets, WithAReasonAndNoFile) {
  const Refused& r = GetParam();
  const std::string path = testing_support::tempDir() + "/blatt.pdf";
  std::string error;
  EXPECT_FALSE(sheets::writeWorksheets(r.w, path, error)) << r.what;
  EXPECT_TRUE(contains(error, r.says)) << r.what << ": " << error;
  EXPECT_FALSE(std::filesystem::exists(path)) << r.what;
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(path).parent_path())) << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedWorksheets,
    ::testing::Values(
        Refused{"no child", {.pages = {}, .day = "2026-03-04"}, "kein Kind"},
        Refused{"no day", {.pages = {{"Anna", {204}}}, .day = ""}, "Datum"},
        Refused{"German order", {.pages = {{"Anna", {204}}}, .day = "04.03.2026"}, "Datum"},
        Refused{"30 February", {.pages = {{"Anna", {204}}}, .day = "2026-02-30"}, "Datum"},
        Refused{"blank in the day", {.pages = {{"Anna", {204}}}, .day = "2026- 3-04"}, "Datum"},
        Refused{"unknown topic", {.pages = {{"Anna", {999}}}, .day = "2026-03-04"}, "Thema 999"},
        Refused{
            "internal table code", {.pages = {{"Anna", {11}}}, .day = "2026-03-04"}, "Thema 11"},
        Refused{"no topic", {.pages = {{"Anna", {}}}, .day = "2026-03-04"}, "kein Thema"},
        Refused{"nothing to practise",
                {.pages = {{"Anna", {}, true}}, .day = "2026-03-04"},
                "kein Thema zum Üben"},
        Refused{"two topics fresh",
                {.pages = {{"Anna", {204, 205}}}, .day = "2026-03-04"},
                "ein Thema"},
        Refused{"blank name", {.pages = {{"  ", {204}}}, .day = "2026-03-04"}, "Name"},
        Refused{"control character", {.pages = {{"An\nna", {204}}}, .day = "2026-03-04"}, "Name"},
        Refused{"broken UTF-8", {.pages = {{"An\xC3", {204}}}, .day = "2026-03-04"}, "Name"},
        Refused{"overlong UTF-8", {.pages = {{"\xC0\xAF", {204}}}, .day = "2026-03-04"}, "Name"}),
    [](const ::testing::TestParamInfo<Refused>& param) {
      std::string n = param.param.what;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// A name that does not fit is cut with "…" on both sides of the cut line; other scripts'
// letters stay as they are.
TEST(Worksheets, LongAndForeignNames) {
  const std::string longName = "Maximilian-Alexander von Hohenberg-Schwarzenfels";
  const auto pages =
      readPages(rendered({.pages = {{longName, {204}}, {"Şeyma Ö.", {204}}}, .day = "2026-03-04"}));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(std::regex_search(
      pages[0].text,
      std::regex("Name: Maximilian-Alexander vo… +Datum: 04\\.03\\.2026 +\\| +Maximilian-Al…")))
      << pages[0].text;
  EXPECT_TRUE(contains(pages[1].text, "Name: Şeyma Ö.")) << pages[1].text;
}

TEST(TopicsToPractise, TheTrainersWeakTopicsWeakestFirst) {
  lernstand::Activity a;
  auto solve = [&](int topic, int tasks, int firstTries) {
    for (int i = 0; i < tasks; ++i)
      a.tasks.push_back({.at = "2026-03-02 10:00:00", .topic = topic, .firstTry = i < firstTries});
  };
  solve(203, 20, 20);  // well
  solve(433, 20, 10);  // half at the first try
  solve(107, 20, 13);  // 65 %
  solve(204, 20, 14);  // 70 %: just not
  solve(0, 20, 0);     // no topic of the trainer
  // The clock set wrong again and again: to practise, but not on a worksheet.
  for (int i = 0; i < 10; ++i)
    a.settings.push_back({.at = "2026-03-02 11:00:00", .attempt = 3, .right = true});
  EXPECT_EQ(sheets::topicsToPractise(a), (std::vector<int>{433, 107}));
  EXPECT_TRUE(sheets::topicsToPractise({}).empty());
}
