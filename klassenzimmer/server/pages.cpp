/*
 * Renders what teachers see of a class: the live table, the topics with their difficult tasks, one
 * child's report, and the PDF and CSV downloads. Handlers for a class or a child first pass
 * teacherOf, which yields a session only for the teacher's own class and otherwise has already
 * written the answer; then they read from School, build the HTML and send it. The class table
 * carries a mark of the state it shows. The page's script compares it with /lehrer/stand/ and
 * fetches the table again when the two differ.
 */
#include "klassenzimmer/server/pages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "chooser/catalogue.h"
#include "klassenzimmer/server/cli.h"
#include "klassenzimmer/server/html.h"
#include "lernstand/report.h"

namespace kz {

using lernstand::shortDate;

namespace {

// The days count today, so the first one is found with 1 - kChartDays: on the 20th that is 13 days
// back, the 7th.
constexpr int kChartDays = 14;
constexpr std::size_t kHardTasks = 5, kRecentWrong = 10;

// Built on the first call and then kept until the process ends; C++ makes this first call safe
// when several requests arrive together.
const lernstand::SubjectTitle& titles() {
  static const lernstand::SubjectTitle t = chooser::reportTitles(chooser::menuGroups());
  return t;
}

// Adding 0.5 before the cut rounds to the nearest whole number: a share of 0.667 gives 67.2 and so
// 67 %. Without tasks there is a dash, which a reader cannot mistake for 0 %.
std::string percent(const lernstand::Counts& c) {
  return c.tasks ? std::to_string(static_cast<int>(c.share() * 100 + 0.5)) + " %" : "–";
}

// "die Uhr geht 7 Min. vor", or empty while it is about right.
std::string clockWarning(const DeviceInfo& d) {
  // A device without a measured offset gives no warning, just like one within the limit.
  if (!d.clockOffset || std::abs(*d.clockOffset) <= kClockWrongAfter) return {};
  const std::int64_t off = std::abs(*d.clockOffset);
  // Rounds to the nearest unit and changes to hours at 90 minutes: 420 s give 450 / 60 = 7 Min.,
  // 5399 s still 90 Min., and 5400 s give 7200 / 3600 = 2 Std. A positive offset means the device
  // is ahead.
  const std::string amount = off >= 5400 ? std::to_string((off + 1800) / 3600) + " Std."
                                         : std::to_string((off + 30) / 60) + " Min.";
  return "Uhr geht " + amount + (*d.clockOffset > 0 ? " vor" : " nach");
}

// The tasks of each day as a small bar chart, today last.
std::string barChart(const std::vector<lernstand::DayCount>& days, const std::string& today) {
  // Each day takes 8 pixels, 6 for the bar and 2 as a gap, so 14 days are 112 wide. The height
  // follows the busiest day in this list, so the bars of two children cannot be compared with each
  // other; the number is in each bar's title.
  constexpr int kStep = 8, kBar = 6, kHeight = 24;
  int most = 0;
  for (const auto& d : days) most = std::max(most, d.solved);
  std::string svg = "<svg class=\"balken\" width=\"" + std::to_string(kStep * days.size()) +
                    "\" height=\"" + std::to_string(kHeight) +
                    "\" role=\"img\" aria-label=\"Aufgaben je Tag\">";
  for (std::size_t i = 0; i < days.size(); ++i) {
    // With 30 as the most, 10 tasks give 10 * 24 / 30 = 8 pixels. One task would come out as 0 and
    // is raised to 1, so a day with work is never blank. If no day has a task, the division is
    // skipped. SVG counts y downwards, hence kHeight - h for the top of the bar.
    const int h = most ? std::max(days[i].solved ? 1 : 0, days[i].solved * kHeight / most) : 0;
    svg += "<rect" + std::string(days[i].day == today ? " class=\"heute\"" : "") + " x=\"" +
           std::to_string(i * kStep) + "\" y=\"" + std::to_string(kHeight - h) + "\" width=\"" +
           std::to_string(kBar) + "\" height=\"" + std::to_string(h) + "\"><title>" +
           shortDate(days[i].day) + ": " + std::to_string(days[i].solved) + "</title></rect>";
  }
  return svg + "</svg>";
}

// Returns finished HTML; callers insert it without escaping it again.
std::string subjectName(const lernstand::Subject& s) {
  return escapeHtml(lernstand::subjectCode(s) + " " + titles()(s));
}

// Ready for an href attribute, with the ampersand already written as an entity, and therefore not
// fit for a Location header. An ampersand inside a name becomes %26 and does not split the query.
std::string childLink(const std::string& className, const std::string& name) {
  return "/lehrer/kind?klasse=" + escapeUrl(className) + "&amp;name=" + escapeUrl(name);
}

// The request's teacher when the class is theirs; else res is the login or a 404 that does
// not tell whether the class exists.
std::optional<TeacherSession> teacherOf(Login& login, const std::string& className,
                                        const httplib::Request& req, httplib::Response& res) {
  // The session has to come first, as teaches needs its teacher. With an empty result res is
  // already complete, and the handler must return without touching it.
  auto session = login.teacher(req, res);
  if (!session) return session;
  if (!login.teaches(*session, className)) {
    sendMessage(res, 404, "Nicht gefunden", "Diese Klasse gibt es nicht, oder sie ist nicht Ihre.",
                &*session);
    return std::nullopt;
  }
  return session;
}

void download(httplib::Response& res, const std::string& body, const char* type,
              const std::string& name) {
  // Downloads do not go through sendPage, so they forbid caching themselves.
  res.set_header("Cache-Control", "no-store");
  // The filename* form takes a UTF-8 name in percent encoding, so umlauts survive and neither a
  // quote nor a line break from a name can get into the header: "Klasse 3a.csv" is sent as
  // Klasse%203a.csv.
  res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + escapeUrl(name));
  res.set_content(body, type);
}

// The child's PDF, as mathe --report --pdf writes it.
std::string reportPdf(const lernstand::Report& r) {
  // mkstemp writes the unique name over the X's, so this has to be a writable array. Requests
  // running at the same time each get a file of their own.
  char path[] = "/tmp/kz-bericht-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("kein temporärer Ordner für den Bericht");
  // Only the name is needed from here on, since writePdfReport opens the file by its path.
  close(fd);
  std::string error;
  const bool ok = lernstand::writePdfReport(r, path, error);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream pdf;
  pdf << in.rdbuf();
  // The file is removed before ok is looked at, so a failed report leaves none behind either. Its
  // content is already in memory by then.
  std::remove(path);
  if (!ok) throw std::runtime_error("Bericht: " + error);
  return pdf.str();
}

std::string childPage(const lernstand::Report& r, const lernstand::Activity& a,
                      const std::string& className, const std::string& today) {
  // The first entry of days also dates the text and the 14 day count below, so the list must not
  // be empty.
  const auto days = lernstand::solvedPerDay(a, lernstand::addDays(today, 1 - kChartDays), today);
  const auto todays = lernstand::solvedSince(a, today);
  const auto recent = lernstand::solvedSince(a, days.front().day);
  const auto minutes = lernstand::minutesPerDay(a);
  // Only the last entry is looked at, which relies on the days being in ascending order. If it is
  // not today's, nothing was recorded today and 0 is shown.
  const int minutesToday =
      !minutes.empty() && minutes.back().day == today ? minutes.back().minutes : 0;
  const auto again = std::count_if(r.summary.rows.begin(), r.summary.rows.end(),
                                   [](const auto& row) { return row.practiseAgain; });
  // Already written for an attribute, so the format is appended with an entity as well. The
  // handler for /lehrer/kind reads it back as the parameter als.
  const std::string link = childLink(className, r.child);
  std::string b = "<h1>Lernstand von " + escapeHtml(r.child) + "</h1><p><a href=\"/lehrer/klasse/" +
                  escapeUrl(className) + "\">Klasse " + escapeHtml(className) +
                  "</a> · <a href=\"" + link + "&amp;als=pdf\">Bericht (PDF)</a> · <a href=\"" +
                  link + "&amp;als=csv\">Tabelle (CSV)</a></p>";
  b += "<p>Gelöste Aufgaben vom " + shortDate(days.front().day) + " bis " + shortDate(today) +
       ":</p>" + barChart(days, today);
  b += "<table id=\"zahlen\"><tr><th>Heute</th><td class=\"zahl\">" + std::to_string(todays.tasks) +
       "</td></tr><tr><th>" + std::to_string(kChartDays) + " Tage</th><td class=\"zahl\">" +
       std::to_string(recent.tasks) + "</td></tr><tr><th>1. Versuch</th><td class=\"zahl\">" +
       percent(recent) + "</td></tr><tr><th>Nochmal üben</th><td class=\"zahl\">" +
       std::to_string(again) + "</td></tr><tr><th>Minuten heute</th><td class=\"zahl\">" +
       std::to_string(minutesToday) + "</td></tr></table>";
  b += "<h2>Themen</h2><div class=\"breit\"><table id=\"themen\"><tr><th>Code</th><th>Thema</th>"
       "<th class=\"zahl\">Aufgaben</th><th class=\"zahl\">1. Versuch (letzte " +
       std::to_string(lernstand::kRecentTasks) + ")</th><th>Zuletzt</th><th></th></tr>";
  for (const auto& row : r.summary.rows) {
    b +=
        "<tr><td>" + escapeHtml(lernstand::subjectCode(row.subject)) + "</td><td>" +
        escapeHtml(r.title(row.subject)) + "</td><td class=\"zahl\">" +
        std::to_string(row.counts.tasks) + "</td><td class=\"zahl\">" +
        (row.subject.judged() ? std::to_string(static_cast<int>(row.recentShare * 100 + 0.5)) + " %"
                              : "–") +
        "</td><td>" + escapeHtml(lernstand::germanDate(row.lastDay)) + "</td><td>" +
        (row.practiseAgain ? "<span class=\"warnung\">nochmal üben</span>" : "") + "</td></tr>";
  }
  b += "</table></div><h2>Zuletzt falsch</h2><table id=\"falsch\"><tr><th>Wann</th><th>Thema</th>"
       "<th>Aufgabe und Antworten</th><th class=\"zahl\">Falsche Versuche</th></tr>";
  std::size_t shown = 0;
  // Walks from the back to show the newest first, which relies on the tasks being stored oldest
  // first. Tasks right at the first try are passed over without counting towards the limit, so the
  // ten shown may reach far back.
  for (auto t = a.tasks.rbegin(); t != a.tasks.rend() && shown < kRecentWrong; ++t) {
    if (t->firstTry) continue;
    ++shown;
    b += "<tr><td>" + escapeHtml(lernstand::germanMoment(t->at)) + "</td><td>" +
         escapeHtml(std::to_string(t->topic)) + "</td><td>" +
         escapeHtml(lernstand::mistakeText(*t)) + "</td><td class=\"zahl\">" +
         std::to_string(t->wrongTries) + "</td></tr>";
  }
  b += "</table>";
  if (!shown) b += "<p class=\"leise\">Keine Aufgabe falsch.</p>";
  return b;
}

}  // namespace

std::string classTableHtml(School& school, const std::string& className, const std::string& today) {
  // Minutes, the task count and the chart all start from this one day, so the columns of a row
  // cover the same span.
  const std::string first = lernstand::addDays(today, 1 - kChartDays);
  // The mark before what it marks: a push in between brings the table once more, never not at all.
  const std::string mark = school.classMark(className);
  const auto children = school.classWindows(className, first);
  auto devices = school.classDevices(className);
  // The mark travels inside the table itself. When the script swaps the table, the new mark
  // arrives with it, and the next comparison is against what is really on the screen.
  std::string t = "<table id=\"klasse\" data-stand=\"" + escapeHtml(mark) +
                  "\"><thead><tr><th>Kind</th><th class=\"zahl\">Heute</th><th class=\"zahl\">" +
                  std::to_string(kChartDays) +
                  " Tage</th><th></th><th class=\"zahl\">1. Versuch<br><span class=\"leise\">"
                  "letzte " +
                  std::to_string(lernstand::kRecentTasks) +
                  "</span></th><th class=\"zahl\">Minuten<br><span class=\"leise\">" +
                  std::to_string(kChartDays) +
                  " Tage</span></th><th>Nochmal üben</th><th>Geräte</th></tr></thead><tbody>";
  for (const ChildWindow& w : children) {
    // Days are compared as text, which is right only while they are written year first with fixed
    // widths. Days later than today are left out.
    int minutes = 0;
    for (const auto& m : lernstand::minutesPerDay(w.days))
      if (m.day >= first && m.day <= today) minutes += m.minutes;
    std::string again;
    for (const auto& row : w.rows)
      if (row.practiseAgain) again += "<li>" + subjectName(row.subject) + "</li>";
    std::string seen;
    // One list entry for each device of the child. A device that has not synchronised yet says so
    // in place of a time, and a clock warning is added behind either.
    for (const DeviceInfo& d : devices[w.child.uuid]) {
      seen += "<li>" + (d.seen ? localTime(*d.seen, "%d.%m. %H:%M") : std::string("noch nie"));
      if (const std::string warn = clockWarning(d); !warn.empty())
        seen += " <span class=\"warnung\">" + warn + "</span>";
      seen += "</li>";
    }
    // The share at the first try comes from the child's newest tasks, not from the 14 days, so a
    // child who has done nothing for weeks still shows one beside a count of 0.
    t += "<tr data-child=\"" + escapeHtml(w.child.name) + "\"><td><a href=\"" +
         childLink(className, w.child.name) + "\">" + escapeHtml(w.child.name) +
         "</a></td><td class=\"zahl heute\">" +
         std::to_string(lernstand::solvedSince(w.days, today).tasks) +
         "</td><td class=\"zahl aufgaben\">" +
         std::to_string(lernstand::solvedSince(w.days, first).tasks) + "</td><td>" +
         barChart(lernstand::solvedPerDay(w.days, first, today), today) +
         "</td><td class=\"zahl erster\">" + percent(w.newest) +
         "</td><td class=\"zahl minuten\">" + std::to_string(minutes) +
         "</td><td class=\"nochmal\"><ul>" + again + "</ul></td><td class=\"geraete\"><ul>" + seen +
         "</ul></td></tr>";
  }
  t += "</tbody></table>";
  // The empty table is sent all the same, with this note after it: the script reads the mark from
  // the table and so notices when the first child is added.
  if (children.empty()) t += "<p>In dieser Klasse ist noch kein Kind.</p>";
  return t;
}

std::string topicsHtml(School& school, const std::string& className) {
  // Only the rows and the child of each window are used on this page, not its days.
  const auto children = school.classWindows(className, "");
  // The union over all children: a topic gets a line as soon as one child has been judged in it.
  // The set also removes duplicates and fixes the order of the lines.
  std::set<lernstand::Subject> subjects;
  for (const ChildWindow& w : children)
    for (const auto& r : w.rows)
      if (r.subject.judged()) subjects.insert(r.subject);
  // Per topic the questions answered wrong at first, how often, and when last.
  std::map<int, std::map<std::pair<std::string, std::string>, std::pair<int, std::string>>> wrong;
  // Assigns and does not add up, so each pair of question and answer should come once per topic
  // with its full count; a second one would replace the first.
  for (const WrongTask& w : school.classWrongTasks(className))
    wrong[w.topic][{w.question, w.expected}] = {w.count, w.lastAt};
  std::string b = "<div class=\"breit\"><table id=\"themen\"><thead><tr><th>Thema</th>";
  for (const ChildWindow& w : children) b += "<th>" + escapeHtml(w.child.name) + "</th>";
  b += "</tr></thead><tbody>";
  for (const auto& s : subjects) {
    b += "<tr data-topic=\"" + escapeHtml(lernstand::subjectCode(s)) + "\"><th>" + subjectName(s) +
         "</th>";
    for (const ChildWindow& w : children) {
      const auto it =
          std::find_if(w.rows.begin(), w.rows.end(), [&](const auto& r) { return r.subject == s; });
      // A child without this topic gets a dash, so that it does not look like a share of 0 %.
      if (it == w.rows.end()) {
        b += "<td class=\"zahl\">–</td>";
        continue;
      }
      b += "<td class=\"zahl" + std::string(it->practiseAgain ? " knapp" : "") + "\">" +
           std::to_string(static_cast<int>(it->recentShare * 100 + 0.5)) + " %</td>";
    }
    b += "</tr>";
  }
  b += "</tbody></table></div><p class=\"leise\">Anteil im 1. Versuch über die letzten " +
       std::to_string(lernstand::kRecentTasks) +
       " Aufgaben; rot: nochmal üben.</p><h2>Schwierige Aufgaben</h2>";
  if (wrong.empty()) b += "<p>Noch keine Aufgabe falsch.</p>";
  for (const auto& [topic, questions] : wrong) {
    // The map is ordered by question, so its entries are copied into a vector that can be sorted
    // by how often they went wrong.
    std::vector<std::pair<std::pair<std::string, std::string>, std::pair<int, std::string>>> top(
        questions.begin(), questions.end());
    // Compares count and last time as a pair, the larger first: 3 times wrong comes before 2
    // times, and of two questions with 3 the one missed more recently leads.
    std::sort(top.begin(), top.end(),
              [](const auto& x, const auto& y) { return x.second > y.second; });
    // The check matters because resize can also grow: a topic with two questions would otherwise
    // be filled up with three blank ones.
    if (top.size() > kHardTasks) top.resize(kHardTasks);
    b += "<h3>" + subjectName({"trainer", topic}) + "</h3><ul class=\"schwierig\" data-topic=\"" +
         std::to_string(topic) + "\">";
    for (const auto& [q, n] : top)
      b += "<li>" + escapeHtml(q.first) + " = " + escapeHtml(q.second) +
           " <span class=\"leise\">(" + std::to_string(n.first) + "× falsch)</span></li>";
    b += "</ul>";
  }
  return b;
}

// The handlers keep references to school and login, so both have to outlive the server.
void installClassPages(httplib::Server& server, School& school, Login& login) {
  // The pattern also matches longer paths such as /lehrer/klasse/3a/karten. httplib takes the
  // first route that fits, so routes for those pages have to be registered before this one. The
  // name arrives already decoded and is encoded anew for each link.
  server.Get(R"(/lehrer/klasse/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    const auto session = teacherOf(login, name, req, res);
    if (!session) return;
    const std::string table = classTableHtml(school, name, today());
    // The script asks for the bare table with teil=tabelle. Page and fragment come from the same
    // call, so the table looks the same after a refresh, and its mark is built the same way.
    if (req.get_param_value("teil") == "tabelle") return sendPage(res, 200, table);
    // Percent encoded, so it can stand in the attributes below without escapeHtml.
    const std::string here = escapeUrl(name);
    std::string body = "<h1>Klasse " + escapeHtml(name) + "</h1><p><a href=\"/lehrer/themen/" +
                       here + "\">Themen</a> · <a href=\"/lehrer/export/" + here +
                       "\">Klasse als CSV</a> · <a href=\"/lehrer/klasse/" + here +
                       "/wochenplan\">Wochenplan</a> · <a href=\"/lehrer/klasse/" + here +
                       "/arbeitsblaetter\">Arbeitsblätter</a> · <a href=\"/lehrer/klasse/" + here +
                       "/karten\">Beitrittskarten</a></p><div class=\"breit\" id=\"tabelle\" "
                       "data-quelle=\"/lehrer/klasse/" +
                       here + "?teil=tabelle\" data-stand=\"/lehrer/stand/" + here + "\">" + table +
                       "</div><script src=\"/lehrer/klasse.js\"></script>";
    sendPage(res, 200, teacherPage("Klasse " + escapeHtml(name), body, &*session));
  });
  server.Get(R"(/lehrer/stand/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    // Once the session has ended this answers with the redirect to the login. The script fetches
    // with redirect set to 'error', so it keeps the table it has and does not put the login page
    // in its place.
    if (!teacherOf(login, name, req, res)) return;
    res.set_header("Cache-Control", "no-store");
    // The script reads the key stand and compares its value with the data-stand of the table.
    res.set_content(json{{"stand", school.classMark(name)}}.dump(), "application/json");
  });
  server.Get(R"(/lehrer/themen/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    const auto session = teacherOf(login, name, req, res);
    if (!session) return;
    const std::string body = "<h1>Themen der Klasse " + escapeHtml(name) +
                             "</h1><p><a href=\"/lehrer/klasse/" + escapeUrl(name) +
                             "\">Zur Klasse</a></p>" + topicsHtml(school, name);
    sendPage(res, 200, teacherPage("Themen " + escapeHtml(name), body, &*session));
  });
  server.Get(R"(/lehrer/export/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    if (!teacherOf(login, name, req, res)) return;
    download(res, classReport(school, name, true, today()), "text/csv; charset=utf-8",
             "Klasse " + name + ".csv");
  });
  server.Get("/lehrer/kind", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string className = req.get_param_value("klasse"), name = req.get_param_value("name");
    const auto session = teacherOf(login, className, req, res);
    if (!session) return;
    // The child is looked up only among those of the class just checked, so a name from another
    // class ends in the 404 below.
    const auto children = school.classActivities(className);
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](const auto& c) { return c.first.name == name; });
    if (it == children.end())
      return sendMessage(res, 404, "Nicht gefunden",
                         "In dieser Klasse gibt es kein Kind mit diesem Namen.", &*session);
    // Taken once, so that the report and the page around it agree on the day even when midnight
    // passes in between.
    const std::string day = today();
    const lernstand::Report r = lernstand::makeReport(titles(), name, it->second, day, "");
    // Both downloads are made from the same report as the page. Any other value, or none, shows
    // the page.
    const std::string as = req.get_param_value("als");
    if (as == "pdf") return download(res, reportPdf(r), "application/pdf", name + ".pdf");
    if (as == "csv")
      return download(res, lernstand::reportCsv(r), "text/csv; charset=utf-8", name + ".csv");
    sendPage(res, 200,
             teacherPage("Lernstand " + escapeHtml(name), childPage(r, it->second, className, day),
                         &*session));
  });
  // The class page fetches its table anew when the class's mark changes.
  server.Get("/lehrer/klasse.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-cache");
    // Looks every 2 seconds. A refused or failed request changes nothing on the screen and is
    // simply followed by the next look. Replacing the content of the box leaves the box itself in
    // place, so its two addresses, data-stand for the mark and data-quelle for the table, remain
    // usable.
    res.set_content(R"js(
(function () {
  var box = document.getElementById('tabelle');
  function mark() { return document.getElementById('klasse').dataset.stand; }
  async function look() {
    try {
      var r = await fetch(box.dataset.stand, { cache: 'no-store', redirect: 'error' });
      if (!r.ok) return;
      var now = (await r.json()).stand;
      if (now === mark()) return;
      var t = await fetch(box.dataset.quelle, { cache: 'no-store', redirect: 'error' });
      if (t.ok) box.innerHTML = await t.text();
    } catch (e) { /* the next look */ }
  }
  setInterval(look, 2000);
})();
)js",
                    "text/javascript; charset=utf-8");
  });
}

}  // namespace kz
