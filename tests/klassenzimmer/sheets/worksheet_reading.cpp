/*
 * Turns a rendered worksheet PDF back into tasks and works out each answer anew from the printed
 * question. readPages picks the task lines out of each page's text, and expectRightTasks compares
 * every printed answer with what answerOf gets through the answer checker.
 */
#include "tests/klassenzimmer/sheets/worksheet_reading.h"

#include <gtest/gtest.h>

#include "platform/cp437/cp437.h"
#include "tests/klassenzimmer/sheets/pdf_reading.h"
#include "tests/trainer/catalogue/answer_checker.h"
#include "trainer/core/task.h"

namespace worksheet_reading {

// "204 A | 3 + ? = 7 | A = 4" gives 204, A, "3 + ? = 7", A and 4. The leading number may be
// missing.
const std::regex kTaskLine(
    R"(^\s*(?:(\d{3})\s+)?([A-T])\s+\|\s+(.*\S)\s+\|\s+([A-T]) = (\S+)\s*$)");

std::vector<PrintedPage> readPages(const std::string& pdf) {
  std::vector<PrintedPage> pages;
  for (const std::string& text : pdf_reading::pageTexts(pdf_reading::saved(pdf))) {
    PrintedPage page{text, {}};
    for (const std::string& line : pdf_reading::lines(text)) {
      std::smatch m;
      // Lines of any other form are skipped, so a misprinted task shows up as a wrong count in
      // expectRightTasks.
      if (!std::regex_match(line, m, kTaskLine)) continue;
      EXPECT_EQ(m[2], m[4]) << "the answer carries its task's letter: " << line;
      page.tasks.push_back({m[1].matched ? std::stoi(m[1]) : 0, m[2].str()[0], m[3], m[5]});
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string answerOf(const std::string& questionUtf8) {
  trainer::Task t;
  const std::string q = pc::toCp437(questionUtf8);
  const std::size_t slot = q.find('?');
  // Tested before the gap, because a question mark in such a sentence would otherwise split it.
  if (q.rfind("Ist ", 0) == 0) {
    t.answerMode = 3;
    t.questionText = q;
  } else if (slot != std::string::npos) {
    // For "3 + ? = 7" the left text is "3 +" and the right text "= 7".
    t.answerMode = 2;
    t.leftText = trimmed(q.substr(0, slot));
    t.rightText = trimmed(q.substr(slot + 1));
    t.relationSlot = "  ?  ";
    t.questionText = t.leftText.str() + "  ?  " + t.rightText.str();
  } else {
    t.questionText = q;
  }
  const answer_checker::Answer a = answer_checker::readAnswer(t);
  return a.number ? std::to_string(*a.number) : std::string(1, a.key);
}

void expectRightTasks(const PrintedPage& page, const std::string& where) {
  // Twenty tasks match the letters A to T.
  ASSERT_EQ(page.tasks.size(), 20u) << where << "\n" << page.text;
  for (std::size_t i = 0; i < page.tasks.size(); ++i) {
    const PrintedTask& t = page.tasks[i];
    EXPECT_EQ(t.letter, static_cast<char>('A' + i)) << where;
    // Caught for each task, so one unreadable question does not keep the rest from being checked.
    try {
      EXPECT_EQ(t.answer, answerOf(t.question)) << where << ": " << t.question;
    } catch (const answer_checker::CheckError& e) {
      ADD_FAILURE() << where << ": \"" << t.question << "\" cannot be read: " << e.what();
    }
  }
}

}  // namespace worksheet_reading
