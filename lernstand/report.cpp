/*
 * Builds the Lernstand report from a summary and gives it out as an 80-column text, as a CSV, or
 * on the printer. makeReport fixes the child, the span of days and the subjects' titles; after
 * that the writers need only the Report. Text is UTF-8 until it reaches the printer or a message
 * for the user, which take code page 437. printReport chooses between the text and the PDF by the
 * printer destination, and removePrintedReports finds the kept PDFs again by the beginning of
 * their names.
 */
#include "lernstand/report.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/cp437/cp437.h"
#include "platform/printer/printer.h"
#include "platform/runtime/host.h"
#include "platform/runtime/message.h"
#include "platform/tui/tui.h"

namespace lernstand {

namespace {

// The name a report kept in the printer folder begins with, before the child's.
constexpr std::string_view kReportName = "Lernstand";

// Counts every byte that does not continue a character (10xxxxxx), so the two bytes of "ü" count
// as one.
std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The text cut to width characters and filled up with blanks.
std::string column(std::string_view utf8, std::size_t width, bool right = false) {
  std::string cut;
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    // The cut comes only where a new character starts, so the last one kept still gets all its
    // bytes.
    if (starts && n == width) break;
    n += starts ? 1 : 0;
    cut += utf8[i];
  }
  // The lengths are unsigned: without the min, a text longer than the column would ask for a huge
  // number of blanks.
  const std::string fill(width - std::min(width, characters(cut)), ' ');
  return right ? fill + cut : cut + fill;
}

std::string percent(double share) {
  // The cast cuts off the fraction, so adding 0.5 rounds to the nearest: 0.666 gives 67.1 and so
  // "67 %".
  return std::to_string(static_cast<int>(share * 100 + 0.5)) + " %";
}

// A decimal with a comma, as a German spreadsheet reads it.
std::string decimal(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// A cell a spreadsheet would take for a formula is written with a leading ' (as text).
std::string csvField(std::string v) {
  if (!v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@')) v = "'" + v;
  // A separator, quote or line break would end the cell early, so such a cell is put in quotes and
  // its own quotes are doubled: a;"b" becomes "a;""b""". The formula check comes first, so that
  // its ' lands inside the quotes.
  if (v.find_first_of(";\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string shareText(const SubjectRow& row) {
  return row.subject.judged() ? percent(row.recentShare) : "-";
}

// A title's lines in a column width characters wide, broken at blanks.
std::vector<std::string> titleLines(const std::string& utf8, std::size_t width) {
  std::vector<std::string> lines;
  // The wrapping is done in code page 437, where a character is one byte and so bytes count as
  // columns; the lines are turned back to UTF-8 afterwards.
  for (const std::string& l : pc::tui::wrapText(pc::toCp437(utf8), static_cast<int>(width)))
    lines.push_back(pc::toUtf8(l));
  // reportText takes the first line without asking, so there must be one even for an empty title.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace

std::string Report::title(const Subject& s) const {
  auto it = titles.find(s);
  // A subject without a title shows its program's name instead.
  return it == titles.end() ? s.program : it->second;
}

std::string mistakeText(const SolvedTask& t) {
  if (t.wrongAnswers.empty()) return t.question + " " + t.expected;
  std::string out = t.question;
  for (std::size_t i = 0; i < t.wrongAnswers.size(); ++i)
    out.append(i ? ", " : " ").append(t.wrongAnswers[i]);
  return out + " statt " + t.expected;
}

std::string germanDate(const std::string& day) {
  if (day.size() < 10) return day;
  return shortDate(day) + day.substr(0, 4);
}

std::string shortDate(const std::string& day) {
  return day.size() < 10 ? day : day.substr(8, 2) + "." + day.substr(5, 2) + ".";
}

std::string germanMoment(const std::string& at) {
  // The six characters from position 10 are the blank and the time without seconds, " 10:00".
  return at.size() < 16 ? at : germanDate(at) + at.substr(10, 6);
}

std::string subjectCode(const Subject& s) {
  if (s.program == "trainer") return std::to_string(s.topic);
  return s.program == "clockhands" ? "Uhr" : "Spiel";
}

Report makeReport(const SubjectTitle& title, const std::string& child, Summary summary,
                  const std::string& today, const std::string& fromDay) {
  Report r;
  r.child = child;
  r.summary = std::move(summary);
  // The titles are looked up once here, so the writers do not need the title function.
  for (const SubjectRow& row : r.summary.rows) r.titles[row.subject] = title(row.subject);
  r.lastDay = today;
  r.firstDay = fromDay.empty() ? r.summary.firstDay : fromDay;
  // With no first day, or one after today, the report covers just today; the first day must never
  // lie behind the last.
  if (r.firstDay.empty() || r.firstDay > today) r.firstDay = today;
  return r;
}

Report makeReport(const SubjectTitle& title, const std::string& child, const Activity& activity,
                  const std::string& today, const std::string& fromDay) {
  return makeReport(title, child, summarise(activity, ""), today, fromDay);
}

// The columns take 6 + 34 + 9 + 11 + 2 + 11 = 73 characters, and "nochmal" fills the line to
// exactly 80. Widening one column means narrowing another.
std::string reportText(const Report& r) {
  // 80 columns, as a printer takes them.
  constexpr std::size_t kCode = 6, kTitle = 34, kTasks = 9, kShare = 11, kLast = 11;
  std::string out = "Lernstand von " + r.child + ", " + germanDate(r.firstDay) + " bis " +
                    germanDate(r.lastDay) + "\n\n";
  if (r.summary.rows.empty()) return out + "Noch nichts geübt.\n";
  out += column("Code", kCode) + column("Thema", kTitle) + column("Aufgaben", kTasks, true) +
         column("1. Versuch", kShare, true) + "  " + column("Zuletzt", kLast) + "Hinweis\n";
  bool again = false;
  auto trimmed = [](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
  };
  for (const SubjectRow& row : r.summary.rows) {
    // A long title goes on under itself, never cut.
    const auto title = titleLines(r.title(row.subject), kTitle - 1);
    // The title was wrapped to 33 characters for a column of 34, which keeps a blank between it
    // and the number of tasks.
    out += trimmed(column(subjectCode(row.subject), kCode) + column(title[0], kTitle) +
                   column(std::to_string(row.counts.tasks), kTasks, true) +
                   column(shareText(row), kShare, true) + "  " +
                   column(germanDate(row.lastDay), kLast) + (row.practiseAgain ? "nochmal" : ""));
    for (std::size_t i = 1; i < title.size(); ++i)
      out += trimmed(std::string(kCode, ' ') + title[i]);
    // Remembers whether a row was marked, since the note explaining "nochmal" is printed only
    // then.
    again = again || row.practiseAgain;
  }
  // What went wrong most recently, so that a parent can practise just that.
  const auto& mistakes = r.summary.mistakes;
  if (!mistakes.empty()) out += "\nZuletzt erst nach einem Fehler gelöst:\n";
  for (const auto& [topic, tasks] : mistakes)
    for (const SolvedTask& t : tasks) {
      std::string line(column(std::to_string(topic), kCode));
      line.append(mistakeText(t)).append("  (");
      line.append(std::to_string(t.wrongTries))
          .append(t.wrongTries == 1 ? " falsche Antwort, " : " falsche Antworten, ");
      line.append(germanDate(dayOf(t.at))).append(")\n");
      out += line;
    }
  // The time practised, day by day, in lines of at most 80 characters.
  std::string minutes = "Minuten geübt:", line;
  for (const DayMinutes& d : minutesPerDay(r.summary.days)) {
    std::string entry(" ");
    entry.append(germanDate(d.day)).append(" ").append(std::to_string(d.minutes)).append(",");
    // minutes is the line being filled, line holds the finished ones. "Minuten geübt:" has 14
    // characters but 15 bytes, hence characters(); an entry is plain ASCII, so its size will do.
    // With entries like " 04.03.2024 25," of 15 characters, four fit on the first line (74), and a
    // fifth would make 89.
    if (characters(minutes) + entry.size() > 80) {
      line.append(minutes).append("\n");
      minutes = " ";
    }
    minutes += entry;
  }
  // Each entry ends in a comma, so a comma at the end means there was at least one day; it is
  // taken off. Without any entry the text still ends in a colon and the whole paragraph is left
  // out.
  if (minutes.back() == ',') {
    minutes.pop_back();
    out.append("\n").append(line).append(minutes).append("\n");
  }
  out += "\n1. Versuch: von den letzten " + std::to_string(kRecentTasks) +
         " Aufgaben je Thema im ersten Versuch gelöst\n";
  if (again)
    out += "nochmal: darunter " + percent(kPractiseBelow) + ", ab " + std::to_string(kMarkAfter) +
           " Aufgaben\n";
  return out;
}

std::string reportCsv(const Report& r) {
  // The byte-order mark tells a spreadsheet the text is UTF-8 (else umlauts come out wrong).
  std::string out =
      "\xEF\xBB\xBF"
      "Datum;Kind;Programm;Code;Thema;Aufgaben;Im ersten Versuch;Anteil im ersten Versuch (%);"
      "Versuche je Aufgabe\r\n";
  for (const SubjectDay& d : r.summary.days) {
    // Where first tries are not judged, the two first-try cells stay empty rather than showing a 0
    // that would read as a bad result.
    const bool judged = d.subject.judged();
    const std::vector<std::string> fields = {
        d.day,
        r.child,
        d.subject.program,
        d.subject.program == "trainer" ? std::to_string(d.subject.topic) : "",
        r.title(d.subject),
        std::to_string(d.counts.tasks),
        judged ? std::to_string(d.counts.firstTry) : "",
        judged ? std::to_string(static_cast<int>(d.counts.share() * 100 + 0.5)) : "",
        decimal(d.counts.triesEach())};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) out += ';';
      out += csvField(fields[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::string printReport(const Report& r) {
  using pc::operator""_cp;
  const pc::PrinterDestination d = pc::parsePrinterDestination(pc::host().settings().lpt1);
  if (!pc::takesPdf(d)) {
    std::string text;
    // The printer needs a carriage return with each line feed, and the form feed after the text
    // pushes out the page.
    for (char c : pc::toCp437(reportText(r)))
      text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    pc::Printer& p = pc::printer();
    p.printText(text + "\f\r\n");
    if (p.failed()) return std::string("Der Bericht ließ sich nicht drucken."_cp);
    return std::string("Der Bericht ist gedruckt.");
  }
  // The name starts with kReportName and a blank, which removePrintedReports looks for; changing
  // one without the other would leave reports behind when the record is deleted.
  const pc::PdfPrinted printed = pc::printPdf(
      d, std::string(kReportName) + " " + r.child,
      [&](const std::string& path, std::string& error) { return writePdfReport(r, path, error); });
  if (!printed.ok)
    return pc::withDetail(std::string("Der Bericht ließ sich nicht drucken"_cp),
                          pc::toCp437(printed.error));
  if (printed.cups)
    return printed.where.empty() ? std::string("Der Bericht ist an den Drucker gegangen.")
                                 : std::string("Der Bericht ist an den Drucker ") +
                                       pc::toCp437(printed.where) + " gegangen.";
  return std::string("Der Bericht steht in ") + pc::toCp437(printed.where) + ".";
}

void removePrintedReports() {
  // Where they are kept now ("Lernstand Anna 2026-03-04 10-00.pdf"), and where they were
  // (wobbel/printer/Lernstand_2026-03-04_10-00-00.pdf).
  const std::string folders[] = {pc::defaultPrinterFolder(), pc::dataFolder() + "/printer"};
  for (const std::string& folder : folders) {
    std::error_code ec;
    // With the error code a folder that does not exist gives an empty loop instead of an
    // exception.
    for (const auto& f : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = f.path().filename().string();
      // The blank or underscore belongs to the check: a file such as "Lernstandsheft.pdf" is not
      // touched.
      if ((name.starts_with(std::string(kReportName) + " ") ||
           name.starts_with(std::string(kReportName) + "_")) &&
          name.ends_with(".pdf"))
        std::filesystem::remove(f.path(), ec);
    }
  }
}

}  // namespace lernstand
