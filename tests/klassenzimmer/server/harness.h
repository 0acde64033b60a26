#pragma once
// The server for the tests: on SQLite in a temporary folder, or on a PostgreSQL cluster that
// the test process starts for itself (initdb in a temporary folder, as an unprivileged user,
// on a Unix socket only), each test with a fresh database.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <thread>

#include "klassenzimmer/server/school.h"
#include "klassenzimmer/server/server.h"
#include "klassenzimmer/sync/memory_record.h"

namespace kz_test {

// A fresh database of the backend ("sqlite" or "postgres"): a path or a postgresql:// URL.
// Empty, with the reason, when PostgreSQL's programs are not installed.
std::string freshDatabase(const std::string& backend, std::string& skipped);

// Skips the test clearly when the backend cannot run here.
#define KZ_DATABASE_OR_SKIP(backend, into)            \
  do {                                                \
    std::string skipped_;                             \
    into = kz_test::freshDatabase(backend, skipped_); \
    if (into.empty()) {                               \
      GTEST_SKIP() << skipped_;                       \
    }                                                 \
  } while (0)

// A running server on 127.0.0.1.
class RunningServer {
 public:
  RunningServer(const std::string& database, std::function<std::int64_t()> clock = {});
  ~RunningServer();
  kz::School& school() { return *school_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
  int port() const { return server_->port(); }

 private:
  std::unique_ptr<kz::School> school_;
  std::unique_ptr<kz::SyncServer> server_;
  std::thread thread_;
};

// "PROGRAM serve --port 0 ARGS..." started as a process of its own, once it has said its port.
struct Serving {
  pid_t pid = -1;
  int port = 0;  // 0: it did not start
  int out = -1;
  // Stops it with SIGTERM; its exit code.
  int stop();
};
Serving serve(const std::string& program, std::vector<std::string> args);

// A child in class "3a" with the record joined to it: the record's token and link are set.
struct JoinedChild {
  std::string uuid, code;
};
JoinedChild joinNewChild(RunningServer& s, kz::MemoryRecord& record, const std::string& name);

// An event of a solved task; n makes each one different.
nlohmann::json taskEvent(const std::string& child, int n,
                         const std::string& at = "2026-03-04T10:00:05+01:00");

// The events the server holds for the child, each without seq, in the server's order.
std::vector<nlohmann::json> serverEvents(kz::School& school, const std::string& child);

// The events pushed with the token in a new epoch, numbered from 1; the push's status.
int pushEvents(const std::string& url, const std::string& token, nlohmann::json events);

// A teacher's browser: the session cookie and the CSRF token of the session's forms.
struct Browser {
  std::string url, cookie, csrf;
  httplib::Result get(const std::string& path, httplib::Headers more = {}) const;
  httplib::Result post(const std::string& path, const httplib::Params& form) const;
};
// The answer to the login form sent with the name and password (after fetching the form).
httplib::Result logIn(const std::string& url, const std::string& name, const std::string& password);
// Logged in at /lehrer/ as the teacher, through the login form.
Browser loggedIn(const std::string& url, const std::string& name, const std::string& password);

// The backends, as test parameters named after them.
#define KZ_BACKENDS                                                  \
  ::testing::Values(std::string("sqlite"), std::string("postgres")), \
      [](const ::testing::TestParamInfo<std::string>& i) { return i.param; }

}  // namespace kz_test
