#pragma once
// What every teacher's page shares: escaping, the frame with its style sheet, the answers.
#include <httplib.h>

#include <string>
#include <string_view>

namespace kz {

struct TeacherSession;

// Text for HTML, in an element or a quoted attribute.
std::string escapeHtml(std::string_view text);
// A part of a URL path (a class's or child's name in a link).
std::string escapeUrl(std::string_view text);

// A whole page: title and body are HTML already. With a session, the bar with the classes
// link and the logout.
std::string teacherPage(std::string_view title, std::string_view body,
                        const TeacherSession* session);
// The page as the answer, never cached (it shows a class's current state).
void sendPage(httplib::Response& res, int status, const std::string& html);
// The style sheet and the script of every page: /lehrer/stil.css, /lehrer/seite.js.
void installAssets(httplib::Server& server);
// A page with a German message, e.g. 403 or 404.
void sendMessage(httplib::Response& res, int status, std::string_view title,
                 std::string_view message, const TeacherSession* session);

}  // namespace kz
