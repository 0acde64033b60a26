// The report as an A4 PDF: the tasks of every day as bars, the first-try share of the most
// practised topics over time as lines, the topics to practise again, and the whole table.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "lernstand/report.h"
#include "platform/runtime/message.h"
#include "platform/runtime/whole_file.h"

namespace lernstand {

namespace {

constexpr double kPageW = 595.276, kPageH = 841.89;  // A4 in points
// The y axis points down the page, so kTop is the smaller number. The usable width is about 499
// points.
constexpr double kLeft = 56, kRight = kPageW - 40, kTop = 50, kBottom = kPageH - 50;
// Both the number of colours in kLines and the limit on topics in the share chart, so a topic's
// index always finds a colour.
constexpr std::size_t kMostLines = 6;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kInk{0.1, 0.1, 0.1}, kGrey{0.45, 0.45, 0.45}, kGrid{0.85, 0.85, 0.85},
    kBar{0.20, 0.42, 0.70}, kWarn{0.78, 0.18, 0.14};
// The lines of the topics, told apart by colour.
constexpr std::array<Rgb, kMostLines> kLines = {{{0.85, 0.37, 0.01},
                                                 {0.11, 0.62, 0.47},
                                                 {0.46, 0.44, 0.70},
                                                 {0.91, 0.16, 0.54},
                                                 {0.40, 0.65, 0.12},
                                                 {0.65, 0.46, 0.11}}};

// Wraps a cairo PDF surface and its drawing context, measured in points. Colour and font stay set
// until changed, so each drawing function sets its own before it draws. finish() has to be called
// to learn whether the file was written; the destructor reports nothing.
class Pdf {
 public:
  // Written to fd; every write checked.
  explicit Pdf(int fd)
      : fd_(fd),
        surface_(cairo_pdf_surface_create_for_stream(&Pdf::writeBytes, this, kPageW, kPageH)),
        cr_(cairo_create(surface_)) {
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, "Lernstand");
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Dr. Wobbel mathe");
  }
  // Destroying a surface that was not finished finishes it, which can still write, so fd must stay
  // open as long as this object lives.
  ~Pdf() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // A copy would free the cairo objects twice, and the surface holds this object's address for its
  // write callback.
  Pdf(const Pdf&) = delete;
  Pdf& operator=(const Pdf&) = delete;

  // Completes the file; false with the reason when it could not be written.
  bool finish(std::string& error) {
    // Sends out the last page; finishing the surface then writes the rest of the file. Only after
    // that does the status tell whether every write went well.
    cairo_show_page(cr_);
    cairo_surface_finish(surface_);
    const cairo_status_t s = cairo_surface_status(surface_);
    if (s == CAIRO_STATUS_SUCCESS) return true;
    error = std::string("das PDF lässt sich nicht schreiben: ") +
            (writeError_.empty() ? cairo_status_to_string(s) : writeError_);
    return false;
  }
  void newPage() { cairo_show_page(cr_); }

  void colour(Rgb c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
  void font(double size, bool bold = false) {
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
  }
  // Measures in the font set at the moment, so font() must come before fitted() and before text
  // that is centred or set to the right.
  double width(const std::string& utf8) {
    cairo_text_extents_t e;
    cairo_text_extents(cr_, utf8.c_str(), &e);
    return e.x_advance;
  }
  // align: 0 left, 0.5 centre, 1 right of x.
  void text(double x, double y, const std::string& utf8, double align = 0) {
    cairo_move_to(cr_, x - align * width(utf8), y);
    cairo_show_text(cr_, utf8.c_str());
  }
  // The text cut (with "…") to fit maxWidth.
  std::string fitted(std::string utf8, double maxWidth) {
    if (width(utf8) <= maxWidth) return utf8;
    // Takes bytes off the end until the rest fits together with the "…", never leaving half a
    // character: of a final "ü" (C3 BC) the inner loop removes BC and the check after it the lead
    // byte C3. If nothing fits, the "…" stands alone.
    while (!utf8.empty() && width(utf8 + "…") > maxWidth) {
      do utf8.pop_back();
      while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80);
      if (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0xC0)
        utf8.pop_back();
    }
    return utf8 + "…";
  }
  void rect(double x, double y, double w, double h) {
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }
  void line(double x1, double y1, double x2, double y2, double w, bool dashed = false) {
    const double dash[] = {4, 3};
    cairo_set_dash(cr_, dash, dashed ? 2 : 0, 0);
    cairo_set_line_width(cr_, w);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
    // The dash pattern stays in the context, so it is switched off again (a count of 0) or the
    // next polyline would be dashed too.
    cairo_set_dash(cr_, dash, 0, 0);
  }
  void dot(double x, double y, double r) {
    // cairo joins an arc to the current point if there is one. Stroke and fill clear the path, so
    // a dot drawn right after them has no stray line.
    cairo_arc(cr_, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr_);
  }
  void polyline(const std::vector<std::pair<double, double>>& points, double w) {
    cairo_set_line_width(cr_, w);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    // The first point only moves the pen. A single point therefore draws no line at all, and it is
    // the dot in shareOverTime that shows it.
    for (std::size_t i = 0; i < points.size(); ++i)
      (i ? cairo_line_to : cairo_move_to)(cr_, points[i].first, points[i].second);
    cairo_stroke(cr_);
  }

 private:
  // Static because cairo takes a plain function; self is the pointer given to the constructor's
  // create call. cairo itself knows only a general write error, so the reason is kept for
  // finish().
  static cairo_status_t writeBytes(void* self, const unsigned char* data, unsigned int length) {
    auto* pdf = static_cast<Pdf*>(self);
    if (pc::writeAll(pdf->fd_, {reinterpret_cast<const char*>(data), length}, pdf->writeError_))
      return CAIRO_STATUS_SUCCESS;
    pdf->writeError_ = std::strerror(errno);
    return CAIRO_STATUS_WRITE_ERROR;
  }
  // Members are initialised in this order. The callback uses fd_ and writeError_, so both must
  // exist before surface_ is made, and cr_ is made from surface_.
  int fd_;
  std::string writeError_;

  cairo_surface_t* surface_;
  cairo_t* cr_;
};

std::string percentText(double share) {
  // Rounds as percent in report.cpp does, so that the text and the PDF show the same figures.
  return std::to_string(static_cast<int>(share * 100 + 0.5)) + " %";
}

// A step for the axis that gives about five lines up to top.
int axisStep(int top) {
  // The first step that goes at most five whole times into top: for 23, steps 1 and 2 go too often
  // and 5 goes four times, so the axis runs 0, 5 and so on to 25. A top of 29 also takes 5 and
  // ends at 30.
  for (int step : {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000})
    if (top / step <= 5) return step;
  return 10000;
}

// Over more than this many days the charts count weeks, and their dates carry the year.
constexpr int kDaysShownAsDays = 60;

// The slots along a chart: days, or weeks from the first day on.
struct Slots {
  std::string first;
  int length = 1;  // days in a slot
  int count = 1;
  Slots(const std::string& firstDay, const std::string& lastDay) : first(firstDay) {
    // Both days are included, hence the + 1; the span is never less than one day.
    const int days = std::max(1, lernstand::daysFrom(firstDay, lastDay) + 1);
    length = days > kDaysShownAsDays ? 7 : 1;
    // Rounds up, so that a last, shorter week has its slot: 61 days make (61 + 6) / 7 = 9 slots,
    // while 60 days are still shown as 60 single days.
    count = (days + length - 1) / length;
  }
  // The result is used as an index, so the day must lie within the span. In weeks, the eighth day
  // has distance 7 and falls into slot 1.
  int of(const std::string& day) const { return lernstand::daysFrom(first, day) / length; }
  std::string label(int i) const {
    const std::string day = lernstand::addDays(first, i * length);
    // A week is named by its first day, with the last two digits of the year: "04.03.26".
    return length == 1 ? shortDate(day) : shortDate(day) + day.substr(2, 2);
  }
};

// A chart's frame: the plot area and the slots along it.
struct Plot {
  double x, y, w, h;
  // The number of slots, which are weeks in a long report.
  int days;
  // The middle of slot i, where its bar, point and label are centred.
  double dayX(int i) const { return x + (i + 0.5) * w / days; }
};

void dayLabels(Pdf& pdf, const Plot& p, const Slots& slots) {
  pdf.font(7);
  pdf.colour(kGrey);
  const int shown = slots.length == 1 ? 14 : 10;  // a date with its year is wider
  // Leaves out labels so that at most 14 dates (10 with a year) stand side by side: 60 slots give
  // (60 + 13) / 14 = 5, so every fifth is named.
  const int every = std::max(1, (p.days + shown - 1) / shown);
  for (int i = 0; i < p.days; i += every) pdf.text(p.dayX(i), p.y + p.h + 11, slots.label(i), 0.5);
}

void heading(Pdf& pdf, double y, const std::string& utf8) {
  pdf.font(12, true);
  pdf.colour(kInk);
  pdf.text(kLeft, y, utf8);
}

void tasksPerDay(Pdf& pdf, const Report& r, double top) {
  const Slots slots(r.firstDay, r.lastDay);
  heading(pdf, top, slots.length == 1 ? "Gelöste Aufgaben pro Tag" : "Gelöste Aufgaben pro Woche");
  std::vector<int> solved(static_cast<std::size_t>(slots.count), 0);
  // The same first and last day make the slots and the list of days; they must agree, as the slot
  // number is not checked before it is used.
  for (const auto& d : lernstand::solvedPerDay(r.summary.days, r.firstDay, r.lastDay))
    solved[static_cast<std::size_t>(slots.of(d.day))] += d.solved;
  // Starts at 1 so that the axis has a height even when nothing was solved; the divisions by
  // axisTop depend on it.
  int most = 1;
  for (const int v : solved) most = std::max(most, v);
  const int step = axisStep(most);
  // Rounds the highest value up to a whole step, so the top grid line is never below a bar: 23
  // with step 5 gives 25.
  const int axisTop = (most + step - 1) / step * step;
  const Plot p{kLeft + 20, top + 14, kRight - kLeft - 20, 150, slots.count};
  pdf.font(7);
  for (int v = 0; v <= axisTop; v += step) {
    const double y = p.y + p.h - p.h * v / axisTop;
    pdf.colour(kGrid);
    pdf.line(p.x, y, p.x + p.w, y, 0.5);
    pdf.colour(kGrey);
    pdf.text(p.x - 4, y + 2.5, std::to_string(v), 1);
  }
  const double slot = p.w / p.days, barW = std::max(0.8, slot * 0.7);
  for (int i = 0; i < p.days; ++i) {
    const int v = solved[static_cast<std::size_t>(i)];
    if (v == 0) continue;
    const double h = p.h * v / axisTop;
    pdf.colour(kBar);
    pdf.rect(p.dayX(i) - barW / 2, p.y + p.h - h, barW, h);
    // With more slots the bars are too narrow for numbers above them.
    if (p.days <= 31) {
      pdf.colour(kInk);
      pdf.text(p.dayX(i), p.y + p.h - h - 3, std::to_string(v), 0.5);
    }
  }
  pdf.colour(kGrey);
  pdf.line(p.x, p.y + p.h, p.x + p.w, p.y + p.h, 0.8);
  dayLabels(pdf, p, slots);
}

void shareOverTime(Pdf& pdf, const Report& r, double top) {
  heading(pdf, top, "Im ersten Versuch gelöst, je Thema");
  // The topics with the most tasks, each a line of its own.
  std::vector<const lernstand::SubjectRow*> shown;
  for (const auto& row : r.summary.rows)
    if (row.subject.judged()) shown.push_back(&row);
  // Topics with equally many tasks keep the order of the summary's rows.
  std::stable_sort(shown.begin(), shown.end(),
                   [](auto* a, auto* b) { return a->counts.tasks > b->counts.tasks; });
  if (shown.size() > kMostLines) shown.resize(kMostLines);

  const Slots slots(r.firstDay, r.lastDay);
  const Plot p{kLeft + 20, top + 14, kRight - kLeft - 20, 150, slots.count};
  pdf.font(7);
  for (int v : {0, 25, 50, 75, 100}) {
    const double y = p.y + p.h - p.h * v / 100;
    pdf.colour(kGrid);
    pdf.line(p.x, y, p.x + p.w, y, 0.5);
    pdf.colour(kGrey);
    pdf.text(p.x - 4, y + 2.5, std::to_string(v) + " %", 1);
  }
  const double limitY = p.y + p.h - p.h * lernstand::kPractiseBelow;
  pdf.colour(kWarn);
  pdf.line(p.x, limitY, p.x + p.w, limitY, 0.8, true);

  // The share of each slot: the tasks of its days together.
  std::map<lernstand::Subject, std::map<int, lernstand::Counts>> bySlot;
  for (const auto& d : r.summary.days) {
    // Days outside the span would get a slot beyond the plot's edges.
    if (d.day < r.firstDay || d.day > r.lastDay) continue;
    lernstand::Counts& c = bySlot[d.subject][slots.of(d.day)];
    // Tasks are added up rather than daily shares averaged: 1 of 1 on one day and 1 of 9 on the
    // next make 2 of 10, so 20 %, where an average would show about 56 %.
    c.tasks += d.counts.tasks;
    c.firstTry += d.counts.firstTry;
  }
  std::map<lernstand::Subject, std::vector<std::pair<double, double>>> points;
  // The inner map is sorted by slot, so the points run from left to right as the polyline needs
  // them.
  for (const auto& [subject, slotted] : bySlot)
    for (const auto& [slot, c] : slotted)
      points[subject].push_back({p.dayX(slot), p.y + p.h - p.h * c.share()});
  for (std::size_t k = 0; k < shown.size(); ++k) {
    // A topic without a day in the span gets an empty list here: no line is drawn, but the legend
    // still names it.
    const auto& line = points[shown[k]->subject];
    pdf.colour(kLines[k]);
    pdf.polyline(line, 1.6);
    for (const auto& [x, y] : line) pdf.dot(x, y, 2.2);
  }
  pdf.colour(kGrey);
  pdf.line(p.x, p.y + p.h, p.x + p.w, p.y + p.h, 0.8);
  dayLabels(pdf, p, slots);

  // The legend, two to a row.
  double y = p.y + p.h + 28;
  pdf.font(8);
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const double x = kLeft + (k % 2) * (kRight - kLeft) / 2;
    pdf.colour(kLines[k]);
    pdf.rect(x, y - 6, 12, 6);
    pdf.colour(kInk);
    const auto& s = shown[k]->subject;
    pdf.text(x + 16, y, pdf.fitted(subjectCode(s) + "  " + r.title(s), (kRight - kLeft) / 2 - 24));
    // Only the right-hand entry ends a row. After an odd number of topics y still stands on the
    // last row, which is why the note below adds the missing 13.
    if (k % 2 == 1) y += 13;
  }
  pdf.colour(kWarn);
  pdf.text(kLeft, y + (shown.size() % 2 ? 13 : 0) + 4,
           "gestrichelt: " + percentText(lernstand::kPractiseBelow) +
               "; darunter ist ein Thema zum Üben empfohlen");
}

void practiseAgain(Pdf& pdf, const Report& r, double top) {
  heading(pdf, top, "Zum Üben empfohlen");
  pdf.font(9);
  double y = top + 18;
  bool any = false;
  for (const auto& row : r.summary.rows) {
    // Topics that no longer fit on the page are left out here, after about twelve; the table on
    // the following pages marks them all.
    if (!row.practiseAgain || y > kBottom) continue;
    any = true;
    pdf.colour(kWarn);
    pdf.text(kLeft, y, subjectCode(row.subject));
    pdf.colour(kInk);
    pdf.text(kLeft + 36, y, pdf.fitted(r.title(row.subject), 300));
    pdf.text(kRight, y,
             percentText(row.recentShare) + " der letzten " +
                 std::to_string(std::min(row.counts.tasks, lernstand::kRecentTasks)) +
                 " im ersten Versuch",
             1);
    y += 14;
  }
  if (!any) {
    pdf.colour(kInk);
    pdf.text(kLeft, y, "Kein Thema: alle gehen gut im ersten Versuch.");
  }
}

void wholeTable(Pdf& pdf, const Report& r) {
  // The third and fourth values are right edges, as those columns are set to the right; the others
  // are left edges. The 44 points taken off the title's width leave room for the number of tasks,
  // which grows leftwards from its edge.
  const double cols[] = {kLeft, kLeft + 36, kLeft + 324, kLeft + 384, kLeft + 396, kLeft + 449};
  auto header = [&](double y) {
    heading(pdf, y, "Alle Themen");
    pdf.font(8, true);
    pdf.colour(kGrey);
    y += 18;
    pdf.text(cols[0], y, "Code");
    pdf.text(cols[1], y, "Thema");
    pdf.text(cols[2], y, "Aufgaben", 1);
    pdf.text(cols[3], y, "1. Versuch", 1);
    pdf.text(cols[4], y, "Zuletzt");
    pdf.text(cols[5], y, "Hinweis");
    return y + 14;
  };
  double y = header(kTop + 10);
  for (const auto& row : r.summary.rows) {
    // Checked before a row is drawn, so a new page with its heading begins only when a row is
    // there to fill it.
    if (y > kBottom) {
      pdf.newPage();
      y = header(kTop + 10);
    }
    // Set anew for each row, because the header leaves a bold grey font and a marked row leaves
    // the warning colour.
    pdf.font(8);
    pdf.colour(kInk);
    pdf.text(cols[0], y, subjectCode(row.subject));
    pdf.text(cols[1], y, pdf.fitted(r.title(row.subject), cols[2] - cols[1] - 44));
    pdf.text(cols[2], y, std::to_string(row.counts.tasks), 1);
    pdf.text(cols[3], y, row.subject.judged() ? percentText(row.recentShare) : "-", 1);
    pdf.text(cols[4], y, germanDate(row.lastDay));
    if (row.practiseAgain) {
      pdf.colour(kWarn);
      pdf.text(cols[5], y, "nochmal üben");
    }
    y += 12;
  }
}

bool drawReport(const Report& r, int fd, std::string& error) {
  Pdf pdf(fd);
  pdf.font(20, true);
  pdf.colour(kInk);
  pdf.text(kLeft, kTop + 14, "Lernstand von " + r.child);
  pdf.font(10);
  pdf.colour(kGrey);
  int tasks = 0, firstTry = 0;
  // The overall share is taken over the tasks of the judged subjects only; with none of them the
  // sentence ends before the share, which also avoids dividing by 0.
  for (const auto& row : r.summary.rows)
    if (row.subject.judged()) tasks += row.counts.tasks, firstTry += row.counts.firstTry;
  pdf.text(kLeft, kTop + 32,
           germanDate(r.firstDay) + " bis " + germanDate(r.lastDay) + ": " +
               pc::counted(tasks, "Aufgabe", "Aufgaben") + " gelöst" +
               (tasks ? ", " + percentText(static_cast<double>(firstTry) / tasks) +
                            " davon im ersten Versuch"
                      : std::string()));
  // The three parts of the first page stand at fixed heights. The share chart starts at 330 and
  // with six topics its note comes to 565, above the next heading at 610; a fourth legend row
  // would use up 13 of these points.
  tasksPerDay(pdf, r, kTop + 66);
  shareOverTime(pdf, r, kTop + 280);
  practiseAgain(pdf, r, kTop + 560);
  if (!r.summary.rows.empty()) {
    pdf.newPage();
    wholeTable(pdf, r);
  }
  return pdf.finish(error);
}

}  // namespace

bool writePdfReport(const Report& r, const std::string& path, std::string& error) {
  // A report tells of a child: the owner's alone, and whole or not there at all.
  return pc::writeWholeFile(
      path, [&](int fd, std::string& e) { return drawReport(r, fd, e); }, error,
      pc::Access::Private);
}

}  // namespace lernstand
