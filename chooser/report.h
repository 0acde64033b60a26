#pragma once
// The Lernstand for parents and teachers: the table as text, a CSV with one row per subject
// and day for a spreadsheet, and an A4 PDF with charts. From the command line (mathe
// --report) and from the Lernstand tab ("Bericht drucken").
#include <map>
#include <string>
#include <vector>

#include "chooser/catalogue.h"
#include "common/lernstand/summary.h"

namespace chooser {

struct Report {
  std::string child;              // UTF-8
  std::string firstDay, lastDay;  // the days it covers
  lernstand::Activity activity;
  std::vector<lernstand::SubjectRow> rows;
  std::map<lernstand::Subject, std::string> titles;  // UTF-8
  std::string title(const lernstand::Subject& s) const;
};

// What the child did from fromDay (everything for an empty one) to today.
Report makeReport(const std::vector<Group>& groups, const std::string& child,
                  lernstand::Activity activity, const std::string& today,
                  const std::string& fromDay);

// "2024-03-04" as "04.03.2024".
std::string germanDate(const std::string& day);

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

// mathe --report [--child NAME] [--days N] [--csv | --pdf FILE]; the exit code.
int reportMain(int argc, char** argv);
// Whether the arguments ask for a report.
bool wantsReport(int argc, char** argv);

}  // namespace chooser
