/*
 * Serves a class's weekly plan, its worksheets and its join cards to the teachers of that class.
 * installPlanPages registers the routes, and each handler first goes through allowed, which yields
 * the session or has already answered. A plan form goes to changePlans and ends in a redirect to
 * the plan page, or in the same page again with the reason for a refusal. Worksheets and cards are
 * gathered from School, rendered into a string and sent as PDF. The handlers keep references to
 * School and Login, so both must live as long as the server answers requests.
 */
#include "klassenzimmer/server/plan_pages.h"

#include <ctime>
#include <optional>

#include "chooser/catalogue.h"
#include "klassenzimmer/server/cli.h"
#include "klassenzimmer/server/html.h"
#include "klassenzimmer/sheets/sheets.h"
#include "klassenzimmer/sync/identity.h"
#include "lernstand/report.h"

namespace kz {

namespace {

const std::string kClassPath = "/lehrer/klasse/";

// The request's teacher when they teach the class (and, for a form, its CSRF token is
// right); otherwise res holds the answer already.
std::optional<TeacherSession> allowed(Login& login, const httplib::Request& req,
                                      httplib::Response& res, const std::string& className) {
  auto session = login.teacher(req, res);
  if (!session) return std::nullopt;
  if (!login.teaches(*session, className)) {
    // An unknown class and another teacher's class get the same answer, so the page does not tell
    // which class names exist.
    sendMessage(res, 404, "Keine solche Klasse",
                "Diese Klasse gibt es nicht, oder sie ist nicht Ihre.", &*session);
    return std::nullopt;
  }
  // The token is checked for POST only, so whatever changes data must be a POST route. A GET
  // handler behind allowed may only read.
  if (req.method == "POST" && !login.checkCsrf(*session, req, res)) return std::nullopt;
  return session;
}

// Only the class name is escaped; page is appended as it is and must be a fixed, URL-safe word.
// Class 3b with "karten" gives /lehrer/klasse/3b/karten.
std::string classUrl(const std::string& className, const char* page) {
  return kClassPath + escapeUrl(className) + "/" + page;
}

// The links between the pages of a class.
std::string classNav(const std::string& className) {
  std::string out = "<p class=\"leise\"><a href=\"" + kClassPath + escapeUrl(className) +
                    "\">Klasse " + escapeHtml(className) + "</a>";
  // The first entry spells out std::pair and so fixes the element type for the whole list; the
  // bare braces after it could not be deduced on their own.
  for (const auto& [page, label] : {std::pair{"wochenplan", "Wochenplan"},
                                    {"arbeitsblaetter", "Arbeitsblätter"},
                                    {"karten", "Beitrittskarten (PDF)"}})
    out += " · <a href=\"" + classUrl(className, page) + "\">" + label + "</a>";
  return out + "</p>";
}

// Escapes both texts itself, so callers pass them raw. Escaping them beforehand would show the
// entities to the reader.
std::string option(const std::string& value, const std::string& label) {
  return "<option value=\"" + escapeHtml(value) + "\">" + escapeHtml(label) + "</option>";
}

// The titles of the trainer's topics, as the menu shows them (UTF-8).
std::string topicTitle(int code) {
  // Built on the first call and kept until the process ends. The language makes concurrent first
  // calls wait until the one that is building it has finished.
  static const lernstand::SubjectTitle titles = chooser::reportTitles(chooser::menuGroups());
  return titles({"trainer", code});
}

// Returns finished HTML, one topic per line with its number before the title, so the result must
// not be escaped again. The numbers are what the forms accept as input. An empty list gives an
// empty string.
std::string topicNames(const std::vector<int>& topics) {
  std::string out;
  for (int t : topics) {
    if (!out.empty()) out += "<br>";
    out += std::to_string(t) + " " + escapeHtml(topicTitle(t));
  }
  return out;
}

// Status 303 makes the browser fetch the target with GET, so reloading the page after a form does
// not send the form a second time.
void seeOther(httplib::Response& res, const std::string& to) {
  res.status = 303;
  res.set_header("Location", to);
  res.set_header("Cache-Control", "no-store");
}

// The name goes unescaped into a quoted header value, so it must hold neither quotes nor line
// breaks. Callers build it with fileName, which ensures that for the class's part.
void sendPdf(httplib::Response& res, const std::string& pdf, const std::string& name) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Disposition", "inline; filename=\"" + name + ".pdf\"");
  res.set_content(pdf, "application/pdf");
}

// ---- Wochenplan ----------------------------------------------------------------------------

std::string planPage(School& school, const TeacherSession& session, const std::string& cls,
                     const std::string& message) {
  const std::string action = classUrl(cls, "wochenplan");
  // Builds each form of this page. The word in what travels as the hidden field aktion and must
  // match a branch of changePlans, or the form is refused as unknown. fields is inserted as HTML,
  // so callers escape the values in it.
  auto form = [&](const std::string& what, const std::string& fields, const std::string& button) {
    return "<form method=\"post\" action=\"" + action + "\" class=\"zeile\">" + csrfField(session) +
           "<input type=\"hidden\" name=\"aktion\" value=\"" + what + "\">" + fields +
           "<button class=\"knopf\" type=\"submit\">" + button + "</button></form>";
  };
  const auto groups = school.groups(cls);
  const auto children = school.children(cls);
  std::string body = "<h1>Wochenplan der Klasse " + escapeHtml(cls) + "</h1>" + classNav(cls);
  if (!message.empty())
    body += "<p class=\"fehler\" id=\"meldung\">" + escapeHtml(message) + "</p>";
  body +=
      "<div class=\"breit\"><table id=\"wochenplan\"><tr><th>Für</th><th>Von</th><th>Bis</th>"
      "<th>Themen</th><th></th></tr>";
  const auto plans = school.plans(cls);
  for (const Plan& p : plans) {
    // Later lines override earlier ones: a plan with neither group nor child is for the whole
    // class, and a child would win over a group if both were set.
    std::string whom = "die ganze Klasse";
    if (!p.group.empty()) whom = "Gruppe " + p.group;
    if (!p.child.empty()) whom = p.child;
    body += "<tr data-plan=\"" + std::to_string(p.id) + "\"><td>" + escapeHtml(whom) + "</td><td>" +
            lernstand::germanDate(p.from) + "</td><td>" + lernstand::germanDate(p.to) +
            "</td><td>" + topicNames(p.topics) + "</td><td>" +
            form("plan-weg",
                 "<input type=\"hidden\" name=\"plan\" value=\"" + std::to_string(p.id) + "\">",
                 "Entfernen") +
            "</td></tr>";
  }
  body += "</table></div>";
  if (plans.empty()) body += "<p>Noch kein Wochenplan.</p>";
  // The prefixes keep a group and a child of the same name apart, and changePlans cuts them off
  // again. The value "klasse" has no prefix and stands for everyone.
  std::string whom = option("klasse", "die ganze Klasse");
  for (const auto& g : groups) whom += option("gruppe:" + g, "Gruppe " + g);
  for (const auto& c : children) whom += option("kind:" + c.name, c.name);
  // The start is prefilled with today by School's clock, in the year-month-day form that date
  // inputs require. The end stays blank and has to be chosen.
  body += "<h2>Neuer Plan</h2>" +
          form("plan",
               "<label>Für <select name=\"fuer\">" + whom +
                   "</select></label> <label>Von <input type=\"date\" name=\"von\" required "
                   "value=\"" +
                   localTime(school.now(), "%Y-%m-%d") +
                   "\"></label> <label>Bis <input type=\"date\" name=\"bis\" required></label> "
                   "<label>Themen (Nummern wie bei trainer --list, etwa 111, 112) "
                   "<input name=\"themen\" required></label> ",
               "Hinzufügen");
  body += "<h2>Gruppen</h2><table id=\"gruppen\"><tr><th>Gruppe</th><th>Kinder</th><th></th></tr>";
  for (const auto& g : groups) {
    std::string members;
    for (const auto& name : school.groupMembers(cls, g))
      members +=
          "<li>" + escapeHtml(name) +
          form("mitglied-weg",
               "<input type=\"hidden\" name=\"gruppe\" value=\"" + escapeHtml(g) +
                   "\"><input type=\"hidden\" name=\"kind\" value=\"" + escapeHtml(name) + "\">",
               "Herausnehmen") +
          "</li>";
    std::string add;
    // Offers every child of the class, including those already in the group, so addToGroup can be
    // asked for a child who is a member.
    for (const auto& c : children) add += option(c.name, c.name);
    body += "<tr data-gruppe=\"" + escapeHtml(g) + "\"><td>" + escapeHtml(g) +
            "</td><td><ul class=\"liste\">" + members + "</ul>" +
            form("mitglied",
                 "<input type=\"hidden\" name=\"gruppe\" value=\"" + escapeHtml(g) +
                     "\"><select name=\"kind\">" + add + "</select> ",
                 "Aufnehmen") +
            "</td><td>" +
            form("gruppe-weg",
                 "<input type=\"hidden\" name=\"gruppe\" value=\"" + escapeHtml(g) + "\">",
                 "Gruppe löschen") +
            "</td></tr>";
  }
  body += "</table>" + form("gruppe",
                            "<label>Neue Gruppe <input name=\"gruppe\" required "
                            "maxlength=\"60\"></label> ",
                            "Anlegen");
  // teacherPage is given the title already escaped, as in sheetsPage.
  return teacherPage("Wochenplan " + escapeHtml(cls), body, &session);
}

// Does what the form asks; throws AdminError with the German reason.
void changePlans(School& school, const std::string& cls, const httplib::Request& req) {
  const std::string what = formValue(req, "aktion");
  if (what == "plan") {
    Plan plan;
    const std::string whom = formValue(req, "fuer");
    // "gruppe:" has 7 characters and "kind:" has 5, so "gruppe:Igel" leaves "Igel". For "klasse"
    // both fields stay empty, which planPage shows as the whole class. Anything else is refused
    // before a plan is stored.
    if (whom.starts_with("gruppe:"))
      plan.group = whom.substr(7);
    else if (whom.starts_with("kind:"))
      plan.child = whom.substr(5);
    else if (whom != "klasse")
      throw AdminError("Für wen ist der Plan?");
    plan.from = formValue(req, "von");
    plan.to = formValue(req, "bis");
    // Topics are read before addPlan runs, so an unreadable list leaves the stored plans as they
    // were.
    const auto topics = parseTopicCodes(formValue(req, "themen"));
    if (!topics) throw AdminError("Die Themen bitte als Nummern mit Kommas, etwa 111, 112.");
    plan.topics = *topics;
    school.addPlan(cls, plan);
  } else if (what == "plan-weg") {
    const std::string n = formValue(req, "plan");
    // With at most 18 digits the largest value is 999999999999999999, which fits a 64-bit integer,
    // so stoll cannot throw. Its exceptions are not AdminError, and the handler would not turn
    // them into a page. Signs and spaces are refused as well.
    if (n.empty() || n.size() > 18 || n.find_first_not_of("0123456789") != std::string::npos)
      throw AdminError("Welcher Plan?");
    school.removePlan(cls, std::stoll(n));
  } else if (what == "gruppe") {
    school.addGroup(cls, formValue(req, "gruppe"));
  } else if (what == "gruppe-weg") {
    school.removeGroup(cls, formValue(req, "gruppe"));
  } else if (what == "mitglied") {
    school.addToGroup(cls, formValue(req, "gruppe"), formValue(req, "kind"));
  } else if (what == "mitglied-weg") {
    school.removeFromGroup(cls, formValue(req, "gruppe"), formValue(req, "kind"));
  } else {
    throw AdminError("Unbekannte Aktion.");
  }
}

// ---- Arbeitsblätter ------------------------------------------------------------------------

std::vector<ChildInfo> childrenOf(School& school, const std::string& cls,
                                  const std::string& group) {
  // Filters the class's own list instead of looking up the members, so the pages keep the class's
  // order and each entry carries the uuid needed for the activity. An empty group means the whole
  // class.
  auto all = school.children(cls);
  if (group.empty()) return all;
  const auto members = school.groupMembers(cls, group);
  std::erase_if(all, [&](const ChildInfo& c) {
    return std::find(members.begin(), members.end(), c.name) == members.end();
  });
  return all;
}

std::string sheetsPage(School& school, const TeacherSession& session, const std::string& cls,
                       const std::string& message) {
  // The empty value is what childrenOf takes as the whole class. No prefixes are needed here,
  // since the menu offers groups but no single children.
  std::string whom = option("", "die ganze Klasse");
  for (const auto& g : school.groups(cls)) whom += option(g, "Gruppe " + g);
  std::string body = "<h1>Arbeitsblätter der Klasse " + escapeHtml(cls) + "</h1>" + classNav(cls);
  if (!message.empty())
    body += "<p class=\"fehler\" id=\"meldung\">" + escapeHtml(message) + "</p>";
  body +=
      "<p>Eine Seite je Kind mit 20 Aufgaben und der Lösungsspalte zum Abschneiden.</p>"
      "<form method=\"post\" action=\"" +
      classUrl(cls, "arbeitsblaetter") + "\">" + csrfField(session) +
      "<p><label>Für <select name=\"gruppe\">" + whom +
      "</select></label></p>"
      "<p><label><input type=\"radio\" name=\"art\" value=\"thema\" checked> 20 neue "
      "Aufgaben zum Thema</label> <input name=\"thema\" size=\"5\" placeholder=\"111\"> "
      "<span class=\"leise\">(Nummer wie bei trainer --list)</span></p>"
      "<p><label><input type=\"radio\" name=\"art\" value=\"foerder\"> Förderblatt: "
      "Aufgaben aus den Themen, die jedes Kind noch einmal üben sollte</label></p>"
      "<button class=\"knopf\" type=\"submit\">PDF erstellen</button></form>";
  // What each child's Förderblatt draws from; who has nothing to practise gets none.
  body += "<h2>Förderblatt</h2><table id=\"foerder\"><tr><th>Kind</th><th>Themen</th></tr>";
  for (const ChildInfo& c : school.children(cls)) {
    // The same call decides in worksheets who gets a Förderblatt, so this table and the PDF agree
    // as long as the activity does not change in between.
    const auto topics = sheets::topicsToPractise(school.activity(c.uuid));
    body += "<tr data-child=\"" + escapeHtml(c.name) + "\"><td>" + escapeHtml(c.name) +
            "</td><td>" +
            (topics.empty() ? std::string("nichts zu üben: bekommt kein Förderblatt")
                            : topicNames(topics)) +
            "</td></tr>";
  }
  body += "</table>";
  return teacherPage("Arbeitsblätter " + escapeHtml(cls), body, &session);
}

// An ASCII file name from a class's name.
std::string fileName(const std::string& prefix, const std::string& cls) {
  // Works on bytes, not letters: an umlaut is two bytes in UTF-8, so "3ä" becomes "3__". Two
  // classes can therefore share a file name, which matters only for the saved file.
  std::string out = prefix;
  for (unsigned char ch : cls)
    out += (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')
               ? static_cast<char>(ch)
               : '_';
  return out;
}

// Collects one page per child, then renders them all at once. Every refusal comes before the PDF
// is sent, so an answer is either the form with a reason or the complete file.
void worksheets(School& school, const TeacherSession& session, const std::string& cls,
                const httplib::Request& req, httplib::Response& res) {
  const std::string group = formValue(req, "gruppe");
  // Any other value, or none, counts as the choice of a single topic.
  const bool practise = formValue(req, "art") == "foerder";
  // Shows the whole form again with the reason and status 400. It returns nothing, so callers can
  // leave with "return refuse(...)".
  auto refuse = [&](const std::string& why) {
    sendPage(res, 400, sheetsPage(school, session, cls, why));
  };
  std::vector<ChildInfo> children;
  try {
    children = childrenOf(school, cls, group);
  } catch (const AdminError& e) {
    return refuse(e.what());
  }
  sheets::Worksheets w;
  w.day = localTime(school.now(), "%Y-%m-%d");
  // The remainder stays below 8640000 and so fits into 32 bits. Requests made at the same clock
  // value get the same seed.
  w.seed = static_cast<std::uint32_t>(school.now() % 8640000);
  std::vector<std::string> leftOut;
  int topic = 0;
  if (!practise) {
    const auto codes = parseTopicCodes(formValue(req, "thema"));
    // Exactly one topic is accepted here, while a plan may hold several. The size check also
    // guarantees that front() below has an element.
    if (!codes || codes->size() != 1)
      return refuse("Bitte ein Thema als Nummer angeben, etwa 111 (trainer --list).");
    topic = codes->front();
  }
  for (const ChildInfo& c : children) {
    // Every child gets the same topic, and the flag false marks an ordinary sheet; the Förderblatt
    // pages below set it to true.
    if (!practise) {
      w.pages.push_back({c.name, {topic}, false});
      continue;
    }
    auto topics = sheets::topicsToPractise(school.activity(c.uuid));
    if (topics.empty())
      leftOut.push_back(c.name);
    else
      w.pages.push_back({c.name, std::move(topics), true});
  }
  // Either there were no children at all, or a Förderblatt was asked for and each child was left
  // out. With a single topic, every child has a page.
  if (w.pages.empty())
    return refuse(children.empty() ? "In dieser Gruppe ist kein Kind."
                                   : "Kein Kind hat etwas zu üben.");
  std::string pdf, error;
  if (!sheets::renderWorksheets(w, pdf, error)) return refuse(error);
  // Who was left out (the page names them too), for whatever shows the PDF.
  if (!leftOut.empty()) {
    // Each name is escaped on its own, since raw UTF-8 is unreliable in a header, and the commas
    // are added afterwards as separators. The header is set only once rendering has succeeded, so
    // a refusal does not carry it.
    std::string names;
    for (const auto& n : leftOut) {
      if (!names.empty()) names += ',';
      names += escapeUrl(n);
    }
    res.set_header("X-Ohne-Foerderblatt", names);
  }
  sendPdf(res, pdf, fileName("arbeitsblaetter-", cls));
}

// ---- Join cards ----------------------------------------------------------------------------

void joinCards(School& school, const std::string& cls, const std::string& address,
               const httplib::Request& req, httplib::Response& res, bool secure,
               const TeacherSession& session) {
  sheets::JoinCards cards;
  cards.address = address;
  if (cards.address.empty())
    cards.address = (secure ? "https://" : "http://") + req.get_header_value("Host");
  for (const auto& [name, code] : school.joinCodes(cls))
    cards.cards.push_back({name, cls, displayJoinCode(code)});
  std::string pdf, error;
  // An empty class and a failed rendering both end up as text in error, which leads to one common
  // answer. Rendering is skipped when a reason is already there.
  if (cards.cards.empty()) error = "In dieser Klasse ist noch kein Kind.";
  if (error.empty()) sheets::renderJoinCards(cards, pdf, error);
  if (!error.empty()) return sendMessage(res, 400, "Keine Karten", error, &session);
  sendPdf(res, pdf, fileName("karten-", cls));
}

}  // namespace

void installPlanPages(httplib::Server& server, School& school, Login& login,
                      const std::string& address, bool secure) {
  // The group takes exactly one path segment, because it cannot contain a slash; handlers read it
  // as matches[1].
  const std::string base = R"(/lehrer/klasse/([^/]+)/)";
  server.Get(base + "wochenplan",
             [&school, &login](const httplib::Request& req, httplib::Response& res) {
               const std::string cls = req.matches[1];
               if (const auto s = allowed(login, req, res, cls))
                 sendPage(res, 200, planPage(school, *s, cls, ""));
             });
  server.Post(base + "wochenplan",
              [&school, &login](const httplib::Request& req, httplib::Response& res) {
                const std::string cls = req.matches[1];
                const auto s = allowed(login, req, res, cls);
                if (!s) return;
                try {
                  changePlans(school, cls, req);
                } catch (const AdminError& e) {
                  // Only AdminError, whose text is meant for the teacher, becomes a page here. The
                  // page is built anew from School, so it shows the plans as they are now stored.
                  return sendPage(res, 400, planPage(school, *s, cls, e.what()));
                }
                seeOther(res, classUrl(cls, "wochenplan"));
              });
  server.Get(base + "arbeitsblaetter",
             [&school, &login](const httplib::Request& req, httplib::Response& res) {
               const std::string cls = req.matches[1];
               if (const auto s = allowed(login, req, res, cls))
                 sendPage(res, 200, sheetsPage(school, *s, cls, ""));
             });
  // Answers with the PDF directly instead of redirecting, as nothing in School is changed. Being a
  // POST, it still needs the form's token.
  server.Post(base + "arbeitsblaetter",
              [&school, &login](const httplib::Request& req, httplib::Response& res) {
                const std::string cls = req.matches[1];
                if (const auto s = allowed(login, req, res, cls))
                  worksheets(school, *s, cls, req, res);
              });
  // address and secure are copied into the handler, because the parameter is a reference whose
  // string may be gone when a request arrives.
  server.Get(base + "karten", [&school, &login, address, secure](const httplib::Request& req,
                                                                 httplib::Response& res) {
    const std::string cls = req.matches[1];
    if (const auto s = allowed(login, req, res, cls))
      joinCards(school, cls, address, req, res, secure, *s);
  });
}

}  // namespace kz
