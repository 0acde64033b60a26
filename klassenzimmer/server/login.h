#pragma once
// The teachers' login under /lehrer/: a session kept in the database behind an HttpOnly,
// SameSite=Strict cookie, a CSRF token per session for every form, wrong logins limited per
// name and per peer. The teachers' pages ask it who is asking and check their forms with it.
#include <httplib.h>

#include <optional>
#include <string>

#include "klassenzimmer/server/school.h"

namespace kz {

struct TeacherSession {
  std::string teacher;  // the name, as in classes.teacher
  std::string csrf;     // what every form of this session carries in the field "csrf"
};

// Wrong logins within kLoginWindow seconds after which a name or a peer must wait.
inline constexpr int kLoginTriesPerName = 5;
inline constexpr int kLoginTriesPerPeer = 20;
inline constexpr int kLoginWindow = 600;
// A session ends this long after the login (a school day).
inline constexpr int kSessionSeconds = 12 * 3600;

class Login {
 public:
  // secure: the pages are served over TLS (the cookie is marked Secure).
  Login(School& school, bool secure);

  // GET and POST /lehrer/ (the form, the login), POST /lehrer/abmelden.
  void install(httplib::Server& server);

  // This request's teacher; without a valid session, res becomes a redirect to the login.
  std::optional<TeacherSession> teacher(const httplib::Request& req, httplib::Response& res);
  // Whether a POST carries the session's CSRF token in the field "csrf"; if not, res becomes
  // a 403 page. Check before changing anything.
  bool checkCsrf(const TeacherSession& session, const httplib::Request& req,
                 httplib::Response& res);
  // Whether the teacher may see the class (classes.teacher).
  bool teaches(const TeacherSession& session, const std::string& className);

 private:
  std::optional<TeacherSession> lookup(const httplib::Request& req);
  School& school_;
  bool secure_;
};

// The hidden field of a form: <input type="hidden" name="csrf" value="...">.
std::string csrfField(const TeacherSession& session);
// A form field of a POST (application/x-www-form-urlencoded) or of the query.
std::string formValue(const httplib::Request& req, const std::string& name);

}  // namespace kz
