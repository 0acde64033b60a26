#pragma once
// A worksheet PDF read back with pdftotext: each page's tasks with the answers of the cut-off
// column, and those answers worked out afresh from the questions by the answer checker.
#include <regex>
#include <string>
#include <vector>

namespace worksheet_reading {

struct PrintedTask {
  int topic = 0;  // the mark of a Förderblatt's line, else 0
  char letter = 0;
  std::string question, answer;  // UTF-8
};

struct PrintedPage {
  std::string text;
  std::vector<PrintedTask> tasks;
};

// "203  A   |   2 + 3 =        |    A = 5": the topic mark, the letter, the question, the
// answer's letter and the answer.
extern const std::regex kTaskLine;

std::vector<PrintedPage> readPages(const std::string& pdf);
std::string trimmed(std::string s);
// The answer worked out from the question alone, as a learner reads it.
std::string answerOf(const std::string& questionUtf8);
// Every page has 20 tasks lettered A to T, each with the answer its question asks for.
void expectRightTasks(const PrintedPage& page, const std::string& where);

}  // namespace worksheet_reading
