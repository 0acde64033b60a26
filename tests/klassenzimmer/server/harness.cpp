/*
 * Gives the server tests their surroundings: a database, a running server (in this process or as a
 * program of its own), joined children, pushed events and a teacher's browser. A test first takes
 * a database from freshDatabase, which for PostgreSQL starts one cluster per test process on first
 * need and creates a new database in it. RunningServer then serves a School on that database from
 * its own thread, on a free port. The remaining helpers reach it over HTTP through its URL or
 * directly through the School. Most helpers record a gtest failure and still return, so callers
 * must expect empty fields after a failed step.
 */
#include "tests/klassenzimmer/server/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>

#include "klassenzimmer/sync/identity.h"
#include "tests/support/run_process.h"

namespace kz_test {

namespace {

const std::string kPgBin = "/usr/lib/postgresql/15/bin";

// Runs argv, as the unprivileged user when this process is root (PostgreSQL refuses root).
pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
  // The parent gets the pid at once and has to wait for it; everything below runs in the child
  // only.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Opened before the user changes, so the child can still write to a log that root created.
  // Appending keeps initdb's output when postgres later uses the same file.
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  if (getuid() == 0) {
    const passwd* pw = getpwnam("postgres");
    if (!pw) pw = getpwnam("nobody");
    // The order matters: after setuid the process no longer has the right to change its groups.
    if (!pw || setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
      _exit(126);
  }
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv failed. _exit skips the static destructors; a plain exit would run
  // gCluster's destructor in the child and delete the folder the parent is using.
  _exit(127);
}

// A private PostgreSQL cluster, started lazily and shared by the tests of this process. It is in
// one of three states: untried (started_ false, why_ empty), running (started_ true) or failed
// (why_ holds the reason).
class Cluster {
 public:
  // Starts the cluster on first use; empty with the reason when it cannot.
  std::string socketDir(std::string& why) {
    std::lock_guard lock(mutex_);
    // The first attempt decides for the whole process: after a failure later callers get the same
    // reason at once instead of waiting through another start.
    if (started_ || !why_.empty()) {
      why = why_;
      return started_ ? dir_ + "/socket" : "";
    }
    start();
    why = why_;
    return started_ ? dir_ + "/socket" : "";
  }
  ~Cluster() {
    if (pid_ > 0) {
      kill(pid_, SIGINT);  // the fast shutdown
      // The server must have ended before its data folder is removed below.
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

 private:
  void start() {
    if (!std::filesystem::exists(kPgBin + "/initdb")) {
      why_ = "PostgreSQL 15 ist nicht installiert (" + kPgBin + "/initdb fehlt)";
      return;
    }
    // A writable array, because mkdtemp replaces the six X in place.
    char templ[] = "/tmp/kzpg-XXXXXX";
    if (!mkdtemp(templ)) {
      why_ = "kein temporärer Ordner";
      return;
    }
    dir_ = templ;
    std::filesystem::create_directory(dir_ + "/socket");
    // mkdtemp makes the folder accessible to its owner only, so under root it is handed to the
    // user that spawn switches to; otherwise initdb could not create the data folder in it.
    if (getuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw) pw = getpwnam("nobody");
      for (const auto& p : {dir_, dir_ + "/socket"})
        if (!pw || chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0) why_ = "chown " + p;
      if (!why_.empty()) return;
    }
    const std::string log = dir_ + "/log";
    // The user name given here is the one the connection strings use, and no password is asked
    // for. Skipping the syncs is acceptable because the data does not outlive the process.
    const pid_t init = spawn({kPgBin + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U",
                              "wobbel", "-E", "UTF8", "--locale=C", "--no-sync"},
                             log);
    int status = 0;
    waitpid(init, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      why_ = "initdb ging nicht: " + testing_support::readFile(log);
      return;
    }
    pid_ = spawn({kPgBin + "/postgres", "-D", dir_ + "/data", "-k", dir_ + "/socket", "-c",
                  "listen_addresses=", "-c", "fsync=off", "-c", "max_connections=200"},
                 log);
    // Ready when it accepts connections.
    const std::string conninfo = "host=" + dir_ + "/socket user=wobbel dbname=postgres";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (PQping(conninfo.c_str()) != PQPING_OK) {
      // Polls every 20 ms for at most 60 s. The non-blocking waitpid notices a postgres that has
      // already exited, so a bad start is reported without sitting out the deadline.
      if (std::chrono::steady_clock::now() > deadline || waitpid(pid_, &status, WNOHANG) == pid_) {
        why_ = "postgres startete nicht: " + testing_support::readFile(log);
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    started_ = true;
  }

  std::mutex mutex_;
  std::string dir_, why_;
  pid_t pid_ = -1;
  bool started_ = false;
};

Cluster gCluster;
int gDatabases = 0;

}  // namespace

// SQLite needs only a path in a new folder. For PostgreSQL, a cluster that cannot start yields an
// empty result and so a skipped test, while a failing CREATE DATABASE is also recorded as a test
// failure.
std::string freshDatabase(const std::string& backend, std::string& skipped) {
  if (backend == "sqlite") return testing_support::tempDir() + "/klassenzimmer.sqlite";
  const std::string socket = gCluster.socketDir(skipped);
  if (socket.empty()) return "";
  // Process id and counter make the name, such as t4711_1 and then t4711_2. The leading letter
  // lets it stand unquoted in the SQL.
  std::string name = "t";
  name += std::to_string(getpid());
  name += '_';
  name += std::to_string(++gDatabases);
  PGconn* c = PQconnectdb(("host=" + socket + " user=wobbel dbname=postgres").c_str());
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  // A failed connection ends up here too: PQexec then returns null, which PQresultStatus reports
  // as a fatal error. The message is copied before PQfinish frees it.
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) skipped = std::string("CREATE DATABASE: ") + PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  if (!ok) {
    ADD_FAILURE() << skipped;
    return "";
  }
  return "postgresql:///" + name + "?host=" + socket + "&user=wobbel";
}

RunningServer::RunningServer(const std::string& database, std::function<std::int64_t()> clock)
    : school_(std::make_unique<kz::School>(database, std::move(clock))) {
  kz::ServeOptions o;
  o.host = "127.0.0.1";
  o.port = 0;
  server_ = std::make_unique<kz::SyncServer>(*school_, o);
  std::string error;
  // Binding happens before the thread starts, so port() and url() are usable as soon as the
  // constructor returns, and a failure throws while there is no thread to join.
  if (!server_->bind(error)) throw std::runtime_error(error);
  thread_ = std::thread([this] { server_->run(); });
}

RunningServer::~RunningServer() {
  // run() has to return before the join can, and the thread must be joined before the members it
  // uses are destroyed.
  server_->stop();
  thread_.join();
}

JoinedChild joinNewChild(RunningServer& s, kz::MemoryRecord& record, const std::string& name) {
  // A second child finds class 3a already there; the AdminError is swallowed so that one server
  // can take several children.
  try {
    s.school().addClass("3a", "");
  } catch (const kz::AdminError&) {
  }
  JoinedChild c;
  c.code = s.school().addChild("3a", name);
  const kz::JoinResult j = kz::joinClass(s.url(), c.code, record.token());
  EXPECT_EQ(j.status, 200) << j.error;
  record.setToken(j.token);
  record.link(j.child.id);
  c.uuid = j.child.id;
  return c;
}

nlohmann::json taskEvent(const std::string& child, int n, const std::string& at) {
  // The tries follow from n modulo 3: n = 3 gives "3 + 1" right at the first try, n = 4 gives one
  // wrong try, n = 5 two. No seq is set here; pushEvents numbers the events.
  nlohmann::json e = kz::taskEvent({.topic = 101,
                                    .question = std::to_string(n) + " + 1",
                                    .expected = std::to_string(n + 1),
                                    .wrongTries = n % 3,
                                    .firstTry = n % 3 == 0,
                                    .seconds = 1.5},
                                   at);
  e["child"] = child;
  e["run"] = 1;
  return e;
}

std::vector<nlohmann::json> serverEvents(kz::School& school, const std::string& child) {
  std::vector<nlohmann::json> out;
  for (const kz::StoredEvent& e : school.events(child)) {
    nlohmann::json one = e.event;
    one["child"] = child;
    out.push_back(std::move(one));
  }
  return out;
}

int Serving::stop() {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out);
  // A process that a signal ended has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Serving serve(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), {program, "serve", "--port", "0"});
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With the parent's copy of the write end closed, the read below sees end of file if the program
  // exits without printing a line, instead of blocking forever.
  close(out[1]);
  // "Klassenzimmer läuft auf Port N."
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  Serving s{pid, 0, out[0]};
  const auto at = line.find("Port ");
  // Skips the five characters of "Port "; atoi stops at the full stop after the number. Without
  // that text the port stays 0.
  if (at != std::string::npos) s.port = std::atoi(line.c_str() + at + 5);
  return s;
}

namespace {

// Returns name and value without the attributes, ready for a Cookie header: "kz_sitzung=ab;
// Path=/" gives "kz_sitzung=ab". Empty when the cookie is not set.
std::string cookieOf(const httplib::Response& r, const std::string& name) {
  for (auto [it, end] = r.headers.equal_range("Set-Cookie"); it != end; ++it)
    if (it->second.starts_with(name + "=")) return it->second.substr(0, it->second.find(';'));
  return {};
}

// Depends on the attribute order name, then value, and takes the first such field of the page;
// empty when there is none.
std::string csrfIn(const std::string& html) {
  std::smatch m;
  return std::regex_search(html, m, std::regex(R"re(name="csrf" value="([0-9a-f]+)")re"))
             ? m[1].str()
             : std::string();
}

}  // namespace

// Overwrites any seq with 1, 2, 3 and so on in the order given. Returns 0 when no HTTP answer
// came.
int pushEvents(const std::string& url, const std::string& token, nlohmann::json events) {
  for (std::size_t i = 0; i < events.size(); ++i) events[i]["seq"] = i + 1;
  const nlohmann::json body = {
      {"epoch", kz::makeEpoch()}, {"clock", "2026-03-04T10:00:00+01:00"}, {"events", events}};
  httplib::Client c(url);
  const auto r =
      c.Post("/v1/push", {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
  return r ? r->status : 0;
}

httplib::Result Browser::get(const std::string& path, httplib::Headers more) const {
  httplib::Client c(url);
  more.emplace("Cookie", cookie);
  return c.Get(path, more);
}

// Sends the form as it stands: the csrf field is not added, so a caller that needs it puts it in
// from the csrf member.
httplib::Result Browser::post(const std::string& path, const httplib::Params& form) const {
  httplib::Client c(url);
  return c.Post(path, {{"Cookie", cookie}}, form);
}

httplib::Result logIn(const std::string& url, const std::string& name,
                      const std::string& password) {
  httplib::Client c(url);
  auto form = c.Get("/lehrer/");
  EXPECT_TRUE(form && form->status == 200);
  if (!form) return form;
  // The form's cookie and its csrf value come from the same fetched page and go back together. The
  // client does not follow redirects, so the caller sees the 303 and its session cookie.
  return c.Post(
      "/lehrer/", {{"Cookie", cookieOf(*form, "kz_formular")}},
      httplib::Params{{"csrf", csrfIn(form->body)}, {"name", name}, {"passwort", password}});
}

Browser loggedIn(const std::string& url, const std::string& name, const std::string& password) {
  Browser b{url, "", ""};
  const auto r = logIn(url, name, password);
  EXPECT_TRUE(r && r->status == 303);
  if (!r) return b;
  b.cookie = cookieOf(*r, "kz_sitzung");
  EXPECT_FALSE(b.cookie.empty());
  // The token is read again from a page fetched with the session cookie, since the one in the
  // login form was fetched before the session existed.
  const auto page = b.get("/lehrer/");
  if (page) b.csrf = csrfIn(page->body);
  EXPECT_FALSE(b.csrf.empty());
  return b;
}

}  // namespace kz_test
