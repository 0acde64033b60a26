#pragma once
// The Lernstand for parents and teachers: the table as text, a CSV with one row per subject
// and day for a spreadsheet, and an A4 PDF with charts. mathe prints them (mathe
// --report, the Lernstand tab), the school server for a class.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lernstand/summary.h"

namespace lernstand {

struct Report {
  std::string child;              // UTF-8
  std::string firstDay, lastDay;  // the days it covers
  Summary summary;
  std::map<Subject, std::string> titles;  // UTF-8
  std::string title(const Subject& s) const;
};

// A subject's title (UTF-8), as the menu names it.
using SubjectTitle = std::function<std::string(const Subject&)>;

// What the child did from fromDay (everything for an empty one) to today: the store's
// summary of it, or the activity itself.
Report makeReport(const SubjectTitle& title, const std::string& child, Summary summary,
                  const std::string& today, const std::string& fromDay);
Report makeReport(const SubjectTitle& title, const std::string& child, const Activity& activity,
                  const std::string& today, const std::string& fromDay);

// The short code of the Lernstand's tables: the topic code, "Uhr" or "Spiel".
std::string subjectCode(const Subject& s);

// A task that went wrong: the question with the child's wrong answers and the right one,
// "6 x 7 = 36, 48 statt 42"; the question and the right answer when the record has not kept
// the wrong ones (before version 2). UTF-8.
std::string mistakeText(const SolvedTask& t);

// "2024-03-04" as "04.03.2024".
std::string germanDate(const std::string& day);
// "2024-03-04" as "04.03.".
std::string shortDate(const std::string& day);
// "2024-03-04 10:00:05" as "04.03.2024 10:00".
std::string germanMoment(const std::string& at);

std::string reportText(const Report& r);  // UTF-8, LF line ends
// UTF-8 with a byte-order mark, semicolons, CR LF line ends; no cell a spreadsheet runs.
std::string reportCsv(const Report& r);
// False with the reason when the file cannot be written.
bool writePdfReport(const Report& r, const std::string& path, std::string& error);
// Prints it where the printer goes (PC_LPT1): the PDF to a pdf: file, to CUPS or into the
// printer folder, the text to a file: or text: destination. What to tell the user (code
// page 437).
std::string printReport(const Report& r);

// Removes the reports kept in the printer folder (with the record, when it is deleted); the
// worksheets and protocols stay.
void removePrintedReports();

}  // namespace lernstand
