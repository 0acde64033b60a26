#include "klassenzimmer/server/server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

#include "klassenzimmer/server/login.h"
#include "klassenzimmer/server/pages.h"
#include "klassenzimmer/server/peer.h"
#include "klassenzimmer/server/plan_pages.h"

namespace kz {

namespace {

// An idle keep-alive connection holds a worker: many workers, and idle ones let go soon, so
// that a class of tablets never waits for one.
constexpr int kWorkers = 64;
constexpr int kKeepAliveSeconds = 1;
constexpr int kBacklog = 1024;

void reply(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  if (a.retryAfter) res.set_header("Retry-After", std::to_string(a.retryAfter));
  res.set_content(a.body.dump(), "application/json");
}

// A page of another origin (the web edition served elsewhere) may sync too: the API takes a
// bearer token, never a cookie, so it is open to any origin without credentials. The teachers'
// pages, which go by a cookie, stay same-origin: only the API says so.
bool isApi(const httplib::Request& req) { return req.path.starts_with("/v1/"); }

void answerPreflight(const httplib::Request&, httplib::Response& res) {
  res.status = 204;
  res.set_header("Access-Control-Allow-Methods", "GET, POST");
  res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
  res.set_header("Access-Control-Max-Age", "600");
}

std::string bearer(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  return h.starts_with(kPrefix) ? h.substr(kPrefix.size()) : std::string();
}

}  // namespace

struct SyncServer::Impl {
  School& school;
  ServeOptions options;
  std::unique_ptr<httplib::Server> http;
  std::unique_ptr<Login> login;
  int listening = -1;
};

SyncServer::SyncServer(School& owner, ServeOptions options)
    : impl_(std::make_unique<Impl>(Impl{owner, std::move(options), nullptr, nullptr})) {
  const ServeOptions& o = impl_->options;
  if (!o.tlsCert.empty())
    impl_->http = std::make_unique<httplib::SSLServer>(o.tlsCert.c_str(), o.tlsKey.c_str());
  else
    impl_->http = std::make_unique<httplib::Server>();
  httplib::Server& s = *impl_->http;
  s.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  s.set_tcp_nodelay(true);
  s.set_keep_alive_timeout(kKeepAliveSeconds);
  s.set_read_timeout(10);
  s.set_payload_max_length(kMaxBody);
  s.set_socket_options([this](int fd) {
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // "::" answers IPv4 as well, whatever the system's default (fails harmlessly on IPv4).
    const int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    impl_->listening = fd;
  });
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (impl_->options.allowRemote || isLocalPeer(req.remote_addr))
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Dieser Server antwortet nur im eigenen Netz.\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  School& school = impl_->school;
  s.Post("/v1/join", [&school](const httplib::Request& req, httplib::Response& res) {
    reply(res, school.join(req.body, bearer(req), req.remote_addr));
  });
  s.Post("/v1/push", [&school](const httplib::Request& req, httplib::Response& res) {
    reply(res, school.push(req.body, bearer(req)));
  });
  s.Get("/v1/pull", [&school](const httplib::Request& req, httplib::Response& res) {
    reply(res, school.pull(req.get_param_value("since"), bearer(req)));
  });
  s.Options(R"(/v1/.*)", answerPreflight);
  s.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (isApi(req)) res.set_header("Access-Control-Allow-Origin", "*");
  });
  impl_->login = std::make_unique<Login>(school, !o.tlsCert.empty());
  impl_->login->install(s);
  // Before the class page, whose path would take theirs as a class's name.
  installPlanPages(s, school, *impl_->login, o.address, !o.tlsCert.empty());
  installClassPages(s, school, *impl_->login);
  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
        std::string why = "?";
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& x) {
          why = x.what();
        } catch (...) {
        }
        std::fprintf(stderr, "klassenzimmer: %s\n", why.c_str());
        reply(res, {503, {{"error", "server"}}});
      });
  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!isApi(req) || !res.body.empty()) return;
    reply(res, {res.status, {{"error", res.status == 413 ? "size" : "request"}}});
  });
  if (!o.site.empty()) s.set_mount_point("/", o.site);
}

SyncServer::~SyncServer() { stop(); }

bool SyncServer::bind(std::string& error) {
  httplib::Server& s = *impl_->http;
  if (!s.is_valid()) {
    error = "Zertifikat oder Schlüssel lassen sich nicht lesen.";
    return false;
  }
  const ServeOptions& o = impl_->options;
  if (o.port == 0) {
    port_ = s.bind_to_any_port(o.host);
    if (port_ <= 0) port_ = 0;
  } else if (s.bind_to_port(o.host, o.port)) {
    port_ = o.port;
  }
  if (!port_ && o.host == "::") {  // a machine without IPv6
    impl_->options.host = "0.0.0.0";
    return bind(error);
  }
  if (!port_) {
    error = "Port " + std::to_string(o.port) + " lässt sich nicht öffnen (belegt?).";
    return false;
  }
  // The library listens with a backlog of 5: a class connecting at once would wait seconds.
  if (impl_->listening >= 0) ::listen(impl_->listening, kBacklog);
  return true;
}

void SyncServer::run() { impl_->http->listen_after_bind(); }

void SyncServer::stop() {
  if (impl_->http) impl_->http->stop();
}

}  // namespace kz
