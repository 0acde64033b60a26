/*
 * Signs teachers in and tells the other pages who is asking. The login form's token is also in a
 * cookie, so the POST can be matched without stored state; then the try is counted, the password
 * checked and a session row written. The browser gets the session id as a cookie, the database
 * only its hash. Later requests go through lookup, which finds the row by that hash, and teacher
 * adds the redirect when there is none. Logout shows the order for a change: teacher first, then
 * checkCsrf with the session it found.
 */
#include "klassenzimmer/server/login.h"

#include <algorithm>

#include "klassenzimmer/server/html.h"
#include "klassenzimmer/sync/identity.h"

namespace kz {

namespace {

constexpr const char* kSessionCookie = "kz_sitzung";
// Before the login: the form's token is also in this cookie (no state on the server).
constexpr const char* kFormCookie = "kz_formular";

// Splits the header at semicolons and returns the first part whose name matches, as a copy, since
// the views point into the local string. In "a=1; kz_formular=x" the second part loses its leading
// space before the names are compared. A missing cookie and an empty one both give an empty
// string.
std::string cookie(const httplib::Request& req, std::string_view name) {
  const std::string all = req.get_header_value("Cookie");
  std::string_view rest = all;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view part = rest.substr(0, end);
    // The last part has no semicolon after it: substr has then taken the whole remainder, and an
    // empty rest ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (part.starts_with(' ')) part.remove_prefix(1);
    const auto eq = part.find('=');
    if (eq != std::string_view::npos && part.substr(0, eq) == name)
      return std::string(part.substr(eq + 1));
  }
  return {};
}

// Lets lookup skip the database when the cookie is missing or cannot be a session id.
bool isToken(const std::string& t) {
  return t.size() == 64 && std::all_of(t.begin(), t.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Comparing a secret in a time that does not depend on where it differs.
bool sameSecret(std::string_view a, std::string_view b) {
  // Two empty strings count as equal, so both callers turn away an empty token themselves.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// A maxAge of 0 makes the browser drop the cookie. That needs the same name and path as when it
// was set, so both cases are built here.
std::string setCookie(std::string_view name, std::string_view value, bool secure, int maxAge) {
  std::string c = std::string(name) + "=" + std::string(value) +
                  "; Path=/lehrer/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAge);
  if (secure) c += "; Secure";
  return c;
}

void loginForm(httplib::Response& res, int status, bool secure, std::string_view message,
               std::string_view name) {
  // Each form gets a new token, in the hidden field and in a cookie that lasts an hour. A failed
  // login comes back through here too, so the next try again has a matching pair.
  const std::string token = makeToken();
  std::string body = "<h1>Anmelden</h1>";
  if (!message.empty())
    body += "<p class=\"fehler\" id=\"meldung\">" + escapeHtml(message) + "</p>";
  body +=
      "<form class=\"anmelden\" method=\"post\" action=\"/lehrer/\">"
      "<input type=\"hidden\" name=\"csrf\" value=\"" +
      token + "\"><label>Name<br><input name=\"name\" autocomplete=\"username\" required value=\"" +
      escapeHtml(name) +
      "\"></label><label>Passwort<br><input name=\"passwort\" type=\"password\" "
      "autocomplete=\"current-password\" required></label>"
      "<button class=\"knopf\" type=\"submit\">Anmelden</button></form>";
  res.set_header("Set-Cookie", setCookie(kFormCookie, token, secure, 3600));
  sendPage(res, status, teacherPage("Anmelden", body, nullptr));
}

void redirect(httplib::Response& res, const std::string& to) {
  // After a 303 the browser goes on with a GET, so reloading the page reached by a login does not
  // send the password again.
  res.status = 303;
  res.set_header("Location", to);
  res.set_header("Cache-Control", "no-store");
}

}  // namespace

std::string csrfField(const TeacherSession& session) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + escapeHtml(session.csrf) + "\">";
}

std::string formValue(const httplib::Request& req, const std::string& name) {
  // Parameters httplib has already parsed come first, those of the query included; the body is
  // parsed here only when the name is not among them. A missing field and an empty one both give
  // an empty string.
  if (req.has_param(name.c_str())) return req.get_param_value(name.c_str());
  if (req.method != "POST" ||
      !req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
    return {};
  httplib::Params form;
  httplib::detail::parse_query_text(req.body, form);
  const auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

Login::Login(School& school, bool secure) : school_(school), secure_(secure) {}

std::optional<TeacherSession> Login::teacher(const httplib::Request& req, httplib::Response& res) {
  auto found = lookup(req);
  if (!found) redirect(res, "/lehrer/");
  return found;
}

std::optional<TeacherSession> Login::lookup(const httplib::Request& req) {
  const std::string id = cookie(req, kSessionCookie);
  std::optional<TeacherSession> found;
  if (isToken(id)) {
    // The join drops a session whose teacher is no longer in the table. Requests do not move
    // expires, so a session ends at the time set at login, however busy it is.
    school_.database().transaction([&](Connection& c) {
      const auto rows = c.query(
          "SELECT s.teacher, s.csrf FROM sessions s JOIN teachers t ON t.name = s.teacher "
          "WHERE s.id_hash = ? AND s.expires > ?",
          {tokenHash(id), school_.now()});
      if (!rows.empty()) found = TeacherSession{*rows[0][0], *rows[0][1]};
    });
  }
  return found;
}

bool Login::checkCsrf(const TeacherSession& session, const httplib::Request& req,
                      httplib::Response& res) {
  const std::string sent = formValue(req, "csrf");
  if (!sent.empty() && sameSecret(sent, session.csrf)) return true;
  sendMessage(res, 403, "Nicht erlaubt",
              "Das Formular ist abgelaufen oder kam nicht von dieser Seite. Bitte die Seite neu "
              "laden und es noch einmal versuchen.",
              &session);
  return false;
}

bool Login::teaches(const TeacherSession& session, const std::string& className) {
  bool yes = false;
  school_.database().transaction([&](Connection& c) {
    // A class that does not exist and one of another teacher both give no row, which lets the
    // pages answer both alike.
    yes = !c.query("SELECT 1 FROM classes WHERE name = ? AND teacher = ?",
                   {className, session.teacher})
               .empty();
  });
  return yes;
}

void Login::install(httplib::Server& server) {
  installAssets(server);
  server.Get("/lehrer",
             [](const httplib::Request&, httplib::Response& res) { redirect(res, "/lehrer/"); });
  server.Get("/lehrer/", [this](const httplib::Request& req, httplib::Response& res) {
    // Uses lookup, not teacher: without a session teacher would redirect to this same address,
    // over and over.
    const auto session = lookup(req);
    if (!session) return loginForm(res, 200, secure_, "", "");
    std::vector<std::string> classes;
    school_.database().transaction([&](Connection& c) {
      for (const Row& r :
           c.query("SELECT name FROM classes WHERE teacher = ? ORDER BY name", {session->teacher}))
        classes.push_back(*r[0]);
    });
    std::string body = "<h1>Meine Klassen</h1>";
    if (classes.empty()) body += "<p>Ihnen ist noch keine Klasse zugeordnet.</p>";
    body += "<ul class=\"liste\" id=\"klassen\">";
    for (const auto& name : classes)
      body += "<li><a href=\"/lehrer/klasse/" + escapeUrl(name) + "\">" + escapeHtml(name) +
              "</a></li>";
    body += "</ul>";
    sendPage(res, 200, teacherPage("Meine Klassen", body, &*session));
  });
  server.Post("/lehrer/", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string name = formValue(req, "name");
    const std::string form = cookie(req, kFormCookie);
    const std::string sent = formValue(req, "csrf");
    // Comes before the counting, so a form that has expired does not use up a try.
    if (form.empty() || !sameSecret(form, sent))
      return loginForm(res, 403, secure_,
                       "Das Formular ist abgelaufen. Bitte noch einmal anmelden.", name);
    const std::int64_t now = school_.now();
    // The prefixes keep names and addresses apart in the one column who, so a name that looks like
    // an address does not share its count.
    const std::string byName = "name:" + name, byPeer = "peer:" + req.remote_addr;
    // The try counts before the password is checked: tries at once cannot pass the limit.
    std::int64_t wait = 0;
    school_.database().transaction([&](Connection& c) {
      // Tries that have left the window go first, so the COUNT and MIN below see only those that
      // still matter.
      c.query("DELETE FROM login_tries WHERE at <= ?", {now - kLoginWindow});
      for (const auto& [who, limit] :
           {std::pair{byName, kLoginTriesPerName}, std::pair{byPeer, kLoginTriesPerPeer}}) {
        const auto r = c.query("SELECT COUNT(*), MIN(at) FROM login_tries WHERE who = ?", {who});
        // The wait lasts until the oldest try leaves the window: if that was 100 s ago, 600 - 100
        // = 500 s remain. When both limits are reached, the longer wait holds.
        if (toInt(r[0][0]) >= limit)
          wait = std::max(wait, std::max<std::int64_t>(1, toInt(r[0][1]) + kLoginWindow - now));
      }
      // A request that is turned away is not recorded, so trying again during the wait does not
      // prolong it.
      if (wait) return;
      c.query("INSERT INTO login_tries (who, at) VALUES (?, ?)", {byName, now});
      c.query("INSERT INTO login_tries (who, at) VALUES (?, ?)", {byPeer, now});
    });
    if (wait) {
      // The header takes seconds, the message minutes rounded up: 500 s give (500 + 59) / 60 = 9.
      res.set_header("Retry-After", std::to_string(wait));
      return loginForm(res, 429, secure_,
                       "Zu viele falsche Anmeldungen. Bitte in " +
                           std::to_string((wait + 59) / 60) + " Minuten noch einmal versuchen.",
                       name);
    }
    if (!school_.teacherPasswordMatches(name, formValue(req, "passwort")))
      return loginForm(res, 401, secure_, "Name oder Passwort stimmt nicht.", name);
    const std::string id = makeToken();
    school_.database().transaction([&](Connection& c) {
      c.query("DELETE FROM sessions WHERE expires <= ?", {now});
      // Only the name's tries are cleared. Those of the peer run out with the window, so one good
      // login does not reset the count for other names tried from there.
      c.query("DELETE FROM login_tries WHERE who = ?", {byName});
      c.query("INSERT INTO sessions (id_hash, teacher, csrf, expires) VALUES (?, ?, ?, ?)",
              {tokenHash(id), name, makeToken(), now + kSessionSeconds});
    });
    // In httplib set_header adds a header and does not replace one of the same name, so both
    // cookies reach the browser.
    res.set_header("Set-Cookie", setCookie(kSessionCookie, id, secure_, kSessionSeconds));
    res.set_header("Set-Cookie", setCookie(kFormCookie, "", secure_, 0));
    redirect(res, "/lehrer/");
  });
  server.Post("/lehrer/abmelden", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = teacher(req, res);
    // Whichever of the two fails has already filled res, so nothing is left to do but return.
    if (!session || !checkCsrf(*session, req, res)) return;
    const std::string id = cookie(req, kSessionCookie);
    // Deleting the row is what ends the session; the id would otherwise stay valid until it
    // expires, even with the cookie gone from this browser.
    school_.database().transaction(
        [&](Connection& c) { c.query("DELETE FROM sessions WHERE id_hash = ?", {tokenHash(id)}); });
    res.set_header("Set-Cookie", setCookie(kSessionCookie, "", secure_, 0));
    redirect(res, "/lehrer/");
  });
}

}  // namespace kz
