/*
 * Wraps ready-made HTML bodies in the shared teacher frame and sends them with headers that keep
 * them out of caches. Handlers escape plain text with escapeHtml or escapeUrl first, hand title
 * and body to teacherPage and give the result to sendPage; sendMessage runs these steps itself
 * from plain text. Nothing is kept between calls: the session passed in decides whether the
 * classes link, the teacher's name and the logout form appear. installAssets serves the style
 * sheet and the script that the frame links to.
 */
#include "klassenzimmer/server/html.h"

#include "klassenzimmer/server/login.h"

namespace kz {

namespace {

// Readable on a tablet, a laptop and a projector; "gross" is the large type for the projector.
constexpr const char* kStyle = R"css(
:root { --ink: #1d2330; --paper: #fdfcf8; --line: #d8d4c8; --accent: #1f5fa8; --warn: #b3261e;
  --good: #2e7d32; font-family: system-ui, "DejaVu Sans", sans-serif; font-size: 16px; }
html.gross { font-size: 26px; }
body { margin: 0; color: var(--ink); background: var(--paper); line-height: 1.4; }
header { display: flex; flex-wrap: wrap; gap: .5rem 1rem; align-items: center;
  padding: .5rem 1rem; background: var(--accent); color: #fff; }
header a, header button { color: #fff; }
header .wer { margin-left: auto; }
header form { display: inline; margin: 0; }
header button { background: none; border: 1px solid #fff; border-radius: .3rem;
  font: inherit; padding: .3rem .7rem; min-height: 2.2rem; cursor: pointer; }
main { padding: 1rem; max-width: 80rem; }
h1 { font-size: 1.6rem; margin: .3rem 0 1rem; }
h2 { font-size: 1.25rem; margin: 1.5rem 0 .5rem; }
a { color: var(--accent); }
table { border-collapse: collapse; margin: .5rem 0 1rem; }
th, td { border-bottom: 1px solid var(--line); padding: .35rem .6rem; text-align: left;
  vertical-align: top; }
th { background: #eeebe2; position: sticky; top: 0; }
td.zahl, th.zahl { text-align: right; font-variant-numeric: tabular-nums; }
.breit { overflow-x: auto; }
.warnung { color: var(--warn); font-weight: bold; }
.leise { color: #5a6070; font-size: .9em; }
.gut { color: var(--good); }
.knapp { color: var(--warn); }
svg.balken rect { fill: var(--accent); }
svg.balken rect.heute { fill: var(--good); }
form.anmelden { display: grid; gap: .6rem; max-width: 22rem; }
input, button.knopf { font: inherit; padding: .5rem .7rem; min-height: 2.6rem;
  border: 1px solid #888; border-radius: .3rem; }
button.knopf { background: var(--accent); color: #fff; border-color: var(--accent);
  cursor: pointer; }
ul.liste li { margin: .3rem 0; }
td ul { margin: 0; padding-left: 1.1rem; }
.fehler { color: var(--warn); font-weight: bold; }
@media print { header { display: none; } }
)css";

// The large type switch, kept on this browser.
constexpr const char* kScript = R"js(
(function () {
  var root = document.documentElement;
  try { if (localStorage.getItem('kz-gross') === '1') root.classList.add('gross'); } catch (e) {}
  document.addEventListener('DOMContentLoaded', function () {
    var b = document.getElementById('gross');
    if (!b) return;
    b.addEventListener('click', function () {
      var on = root.classList.toggle('gross');
      try { localStorage.setItem('kz-gross', on ? '1' : '0'); } catch (e) {}
    });
  });
})();
)js";

// Does more than its name says: these headers also limit what the browser may load. With
// default-src 'self' inline scripts and style blocks do not run, so a page has to take both from a
// URL of this server.
void noStore(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  // Nothing from elsewhere; no other site may frame the pages.
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; "
                 "form-action 'self'");
  res.set_header("X-Content-Type-Options", "nosniff");
  // Links to a child carry the class and the child's name in the URL; this way other sites are
  // sent no referrer.
  res.set_header("Referrer-Policy", "same-origin");
}

}  // namespace

// One pass over the input, so the ampersand of an entity just written is not escaped again.
// Escaping a finished result once more would show the entity as text: escape each value exactly
// once, where it enters the HTML.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string escapeUrl(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since the bytes of an umlaut lie above 127 and a negative char would index kHex
  // below its start. In UTF-8 ü is the bytes C3 BC and becomes %C3%BC; a slash becomes %2F and so
  // stays inside its part of the path. The result holds no character that escapeHtml would change.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string teacherPage(std::string_view title, std::string_view body,
                        const TeacherSession* session) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>";
  html += title;
  // The script sits in the head without defer, so a stored choice of large type is applied before
  // the body is drawn. The button does not exist yet at that moment, which is why the script waits
  // for DOMContentLoaded to find it.
  html +=
      " – Klassenzimmer</title><link rel=\"stylesheet\" href=\"/lehrer/stil.css\">"
      "<script src=\"/lehrer/seite.js\"></script></head><body><header>"
      "<strong>Klassenzimmer</strong>";
  if (session) html += "<a href=\"/lehrer/\">Meine Klassen</a>";
  html +=
      "<button type=\"button\" id=\"gross\" title=\"Große Schrift für den Beamer\">"
      "Große Schrift</button>";
  // Logging out is a POST with the session's token, because it changes the database; the handler
  // refuses it without the token.
  if (session) {
    html += "<span class=\"wer\">" + escapeHtml(session->teacher) + "</span>";
    html += "<form method=\"post\" action=\"/lehrer/abmelden\">" + csrfField(*session) +
            "<button type=\"submit\">Abmelden</button></form>";
  }
  html += "</header><main>";
  html += body;
  html += "</main></body></html>\n";
  return html;
}

void sendPage(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  noStore(res);
  res.set_content(html, "text/html; charset=utf-8");
}

void sendMessage(httplib::Response& res, int status, std::string_view title,
                 std::string_view message, const TeacherSession* session) {
  // The title arrives as plain text and is escaped from the original both times, once for the
  // heading and once for teacherPage.
  std::string body =
      "<h1>" + escapeHtml(title) + "</h1><p class=\"fehler\">" + escapeHtml(message) + "</p>";
  if (session) body += "<p><a href=\"/lehrer/\">Zu meinen Klassen</a></p>";
  sendPage(res, status, teacherPage(escapeHtml(title), body, session));
}

void installAssets(httplib::Server& server) {
  server.Get("/lehrer/stil.css", [](const httplib::Request&, httplib::Response& res) {
    // The browser may keep the file but must ask again before using it, so a changed one shows at
    // the next page. No session is asked for, as the login page needs the style sheet and the
    // script too.
    res.set_header("Cache-Control", "no-cache");
    res.set_content(kStyle, "text/css; charset=utf-8");
  });
  server.Get("/lehrer/seite.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-cache");
    res.set_content(kScript, "text/javascript; charset=utf-8");
  });
}

}  // namespace kz
