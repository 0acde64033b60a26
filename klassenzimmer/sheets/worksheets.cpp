// The worksheets: the trainer's worksheet of twenty tasks per page, with the child's name and
// the date in its head, set in 80 columns of a monospaced font as the trainer's printer does.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

#include "klassenzimmer/sheets/pdf_document.h"
#include "klassenzimmer/sheets/sheets.h"
#include "klassenzimmer/sheets/text.h"
#include "klassenzimmer/sheets/trainer_tasks.h"
#include "lernstand/report.h"
#include "lernstand/summary.h"
#include "platform/cp437/cp437.h"
#include "trainer/core/printing.h"

namespace sheets {

namespace {

constexpr std::size_t kColumns = 80;
constexpr double kMarginX = 36, kMarginTop = 42, kLineHeight = 12;  // six lines to the inch
constexpr std::size_t kIndent = 11;                                 // where the head's texts begin
constexpr std::size_t kCut = 61;       // the cut line's column (from 0)
constexpr std::size_t kTopicMark = 2;  // where a Förderblatt's task line shows its topic
constexpr std::string_view kHorizontalLine = "─";

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// text padded with blanks to columns characters.
std::string padded(std::string text, std::size_t columns) {
  const std::size_t n = characters(text);
  return n < columns ? text + blanks(columns - n) : text;
}

// "2026-03-04" as "04.03.2026"; empty when it is no date.
std::string germanDay(const std::string& day) {
  const bool digits = day.size() == 10 && day[4] == '-' && day[7] == '-' &&
                      std::all_of(day.begin(), day.end(), [](char c) {
                        return c == '-' || std::isdigit(static_cast<unsigned char>(c));
                      });
  if (!digits) return {};
  const std::chrono::year_month_day date{
      std::chrono::year(std::stoi(day.substr(0, 4))),
      std::chrono::month(static_cast<unsigned>(std::stoi(day.substr(5, 2)))),
      std::chrono::day(static_cast<unsigned>(std::stoi(day.substr(8, 2))))};
  if (!date.ok()) return {};
  return lernstand::germanDate(day);
}

// The page's tasks, each with its topic, and the titles of its topics.
struct PageTasks {
  struct Topic {
    int code;
    std::string title;  // UTF-8
  };
  std::vector<Topic> topics;
  std::vector<std::pair<int, trainer::Task>> tasks;
};

// The topics a page draws from, checked: one for fresh tasks, the first distinct ones of a
// Förderblatt.
bool pageTopics(const WorksheetPage& page, std::vector<int>& topics, std::string& error) {
  topics.clear();
  for (int code : page.topics) {
    if (!isTopicCode(code)) {
      error = "Unbekanntes Thema " + std::to_string(code) + " für " + page.child;
      return false;
    }
    if (std::find(topics.begin(), topics.end(), code) == topics.end()) topics.push_back(code);
  }
  if (topics.empty()) {
    error = page.practise ? "Für " + page.child + " gibt es kein Thema zum Üben"
                          : "Für " + page.child + " ist kein Thema gewählt";
    return false;
  }
  if (!page.practise && topics.size() > 1) {
    error = "Ein Blatt mit neuen Aufgaben hat ein Thema, für " + page.child + " sind es " +
            std::to_string(topics.size());
    return false;
  }
  if (topics.size() > kMostPractiseTopics) topics.resize(kMostPractiseTopics);
  return true;
}

// 20 tasks over the topics, as evenly as they divide, the first topics taking the rest.
PageTasks makeTasks(TrainerTasks& trainer, const std::vector<int>& topics) {
  PageTasks page;
  trainer.startRun();
  const int each = kTasksPerPage / static_cast<int>(topics.size());
  const int rest = kTasksPerPage % static_cast<int>(topics.size());
  for (std::size_t k = 0; k < topics.size(); ++k) {
    auto topic = trainer.next(topics[k], each + (static_cast<int>(k) < rest ? 1 : 0));
    page.topics.push_back({topics[k], pc::toUtf8(topic.title)});
    for (trainer::Task& t : topic.tasks) page.tasks.emplace_back(topics[k], std::move(t));
  }
  return page;
}

// The page as lines of text (UTF-8), in the trainer's worksheet layout: its head with the
// name and date added, four blocks of five tasks with their answers right of the cut line.
std::vector<std::string> pageLines(const std::string& child, const std::string& date,
                                   const PageTasks& page, bool practise) {
  const std::string indent = blanks(kIndent);
  // "Name: ..." and the date, which ends two columns before the cut line; the name also
  // right of the cut line, so that the cut-off answers stay the child's.
  const std::string dateText = "Datum: " + date;
  const std::size_t dateAt = kCut - 1 - dateText.size();
  const std::string nameLine =
      padded(indent + "Name: " + cutToColumns(child, dateAt - kIndent - 8), dateAt) + dateText +
      " |    " + cutToColumns(child, kColumns - kCut - 5);
  std::vector<std::string> lines = {
      "",
      indent + "R E C H E N B L A T T                             |    Bei Bedarf",
      nameLine,
      indent +
          cutToColumns(practise ? "Förderblatt" : page.topics.front().title, kColumns - kIndent),
      indent + "==================================================|    abschneiden",
      "",
  };
  if (practise) {
    for (const auto& t : page.topics)
      lines.push_back(indent + std::to_string(t.code) + "  " +
                      cutToColumns(t.title, kColumns - kIndent - 5));
  }
  lines.push_back("");
  std::string rule = blanks(12);
  for (std::size_t i = 12; i < kCut; ++i) rule += kHorizontalLine;
  for (std::size_t i = 0; i < page.tasks.size(); ++i) {
    std::string line = trainer::worksheetLine(static_cast<int>(i), page.tasks[i].second);
    if (practise) line.replace(kTopicMark, 3, std::to_string(page.tasks[i].first));
    lines.push_back(pc::toUtf8(line));
    lines.push_back(rule);
    if (i % 5 == 4 && i + 1 < page.tasks.size()) lines.insert(lines.end(), {"", ""});
  }
  return lines;
}

// Lines set in a grid of kColumns, each character in its own column, as on a printer.
class GridPage {
 public:
  explicit GridPage(PdfDocument& pdf) : pdf_(pdf) {
    pdf_.font("monospace", 10);
    pdf_.grey(0);
    // The font size at which a character's advance fills one column.
    const double advance = pdf_.width("0");
    columnWidth_ = (kPageWidth - 2 * kMarginX) / kColumns;
    fontSize_ = advance > 0 ? 10 * columnWidth_ / advance : 10;
    pdf_.font("monospace", fontSize_);
  }

  // One line: its characters as one run of glyphs, each placed in its column; a run of
  // horizontal-line characters drawn as one unbroken rule.
  void put(std::size_t row, const std::string& utf8) {
    const double baseline = kMarginTop + static_cast<double>(row + 1) * kLineHeight - 3;
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(pdf_.cr()), 0, 0, utf8.data(),
                                         static_cast<int>(utf8.size()), &glyphs, &count, nullptr,
                                         nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
      return;  // the document's status says why
    std::vector<cairo_glyph_t> shown;
    double ruleFrom = -1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < utf8.size(); ++column) {
      std::size_t n = 1;
      while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
      const std::string_view c(utf8.data() + i, n);
      i += n;
      const double x = kMarginX + static_cast<double>(column) * columnWidth_;
      const bool rule = c == kHorizontalLine;
      if (rule && ruleFrom < 0) ruleFrom = x;
      if (!rule && ruleFrom >= 0) drawRule(ruleFrom, x, baseline), ruleFrom = -1;
      // The toy font API gives one glyph per character.
      if (!rule && c != " " && column < static_cast<std::size_t>(count))
        shown.push_back({glyphs[column].index, x, baseline});
    }
    if (ruleFrom >= 0)
      drawRule(ruleFrom, kMarginX + static_cast<double>(column) * columnWidth_, baseline);
    cairo_show_glyphs(pdf_.cr(), shown.data(), static_cast<int>(shown.size()));
    cairo_glyph_free(glyphs);
  }

 private:
  void drawRule(double from, double to, double baseline) {
    const double y = baseline - 0.3 * fontSize_;
    pdf_.line(from, y, to, y, 0.06 * fontSize_);
  }

  PdfDocument& pdf_;
  double columnWidth_ = 0, fontSize_ = 10;
};

bool checkRequest(const Worksheets& w, std::string& date, std::string& error) {
  date = germanDay(w.day);
  if (date.empty()) {
    error = "Ungültiges Datum \"" + w.day + "\" (erwartet: JJJJ-MM-TT)";
    return false;
  }
  if (w.pages.empty()) {
    error = "Für die Arbeitsblätter ist kein Kind gewählt";
    return false;
  }
  for (const WorksheetPage& page : w.pages) {
    if (!printableText(page.child)) {
      error = "Ungültiger Name eines Kindes für die Arbeitsblätter";
      return false;
    }
    std::vector<int> topics;
    if (!pageTopics(page, topics, error)) return false;
  }
  return true;
}

}  // namespace

bool renderWorksheets(const Worksheets& w, std::string& pdf, std::string& error) {
  std::string date;
  if (!checkRequest(w, date, error)) return false;
  std::vector<PageTasks> pages;
  {
    TrainerTasks trainer(w.seed);
    std::vector<int> topics;
    for (const WorksheetPage& page : w.pages) {
      pageTopics(page, topics, error);  // checked above
      pages.push_back(makeTasks(trainer, topics));
    }
  }
  PdfDocument doc("Arbeitsblätter");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    GridPage grid(doc);
    const auto lines = pageLines(w.pages[p].child, date, pages[p], w.pages[p].practise);
    for (std::size_t row = 0; row < lines.size(); ++row) grid.put(row, lines[row]);
    doc.endPage();
  }
  return doc.finish(pdf, error);
}

bool writeWorksheets(const Worksheets& w, const std::string& path, std::string& error) {
  std::string pdf;
  return renderWorksheets(w, pdf, error) && writeWholeFile(path, pdf, error);
}

std::vector<int> topicsToPractise(const lernstand::Activity& a) {
  std::vector<lernstand::SubjectRow> rows;
  for (auto& row : lernstand::subjectRows(a))
    if (row.practiseAgain && row.subject.program == "trainer" && isTopicCode(row.subject.topic))
      rows.push_back(std::move(row));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& x, const auto& y) { return x.recentShare < y.recentShare; });
  std::vector<int> codes;
  for (const auto& row : rows) codes.push_back(row.subject.topic);
  return codes;
}

}  // namespace sheets
