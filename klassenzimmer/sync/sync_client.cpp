/*
 * Brings a record and the server into step, over HTTP. syncNow() does one whole sync in the
 * caller's thread: it pulls the server's news first, then pushes open events in batches until none
 * are left. start() runs it in a background thread, where loop() waits for due_; nudge() brings
 * that moment closer, and a failure sets it by a growing delay. mutex_ guards this schedule and
 * the last result and is not held during a sync. joinClass() stands apart and needs no client.
 */
#include "klassenzimmer/sync/sync_client.h"

#include <httplib.h>

#include <algorithm>
#include <ctime>

#include "klassenzimmer/sync/event.h"

namespace kz {

namespace {

// Clashes and removed children renew the epoch; more of them in one sync mean something
// else is wrong.
constexpr int kMaxRenewals = 3;

// The timeout holds for connecting, reading and writing separately, so one request can take longer
// than it. Keep-alive lets the pull and the pushes of one sync share a connection.
std::unique_ptr<httplib::Client> clientFor(const std::string& url, std::chrono::seconds timeout) {
  auto c = std::make_unique<httplib::Client>(url);
  c->set_tcp_nodelay(true);
  c->set_keep_alive(true);
  c->set_connection_timeout(timeout);
  c->set_read_timeout(timeout);
  c->set_write_timeout(timeout);
  return c;
}

httplib::Headers authorized(const std::string& token) {
  return token.empty() ? httplib::Headers{}
                       : httplib::Headers{{"Authorization", "Bearer " + token}};
}

json bodyOf(const httplib::Result& r) {
  // Parses without exceptions: a body that is not JSON, or not an object, becomes {}, and the
  // callers' defaults apply. r must hold a response.
  json j = json::parse(r->body, nullptr, false);
  return j.is_object() ? j : json::object();
}

}  // namespace

std::string localInstant(std::chrono::system_clock::time_point t) {
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  char text[40], zone[8];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::strftime(zone, sizeof zone, "%z", &tm);  // +0100
  const std::string_view z = zone;
  std::string out = text;
  // strftime gives the zone without a colon: "+0100" is put together as "+01:00".
  out.append(z.substr(0, 3)).append(":").append(z.substr(3, 2));
  return out;
}

SyncClient::SyncClient(SyncRecord& record, SyncOptions options)
    : record_(record), options_(std::move(options)), delay_(options_.firstRetry) {
  if (!options_.clock)
    options_.clock = [] { return localInstant(std::chrono::system_clock::now()); };
}

SyncClient::~SyncClient() { stop(); }

void SyncClient::start() {
  std::lock_guard lock(mutex_);
  // A second start() while the thread exists does nothing; after stop() has joined it, a new one
  // can be started.
  if (thread_.joinable()) return;
  stopping_ = false;
  due_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { loop(); });
}

void SyncClient::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without the lock, which the loop needs in order to finish. A sync under way is waited
  // for, so this can take as long as its requests do.
  if (thread_.joinable()) thread_.join();
}

void SyncClient::nudge() {
  {
    std::lock_guard lock(mutex_);
    // While the server is away the backoff decides; a nudge never makes it try sooner.
    if (backingOff_) return;
    const auto soon = std::chrono::steady_clock::now() + options_.afterEvent;
    // The moment only ever moves closer: a stream of events cannot keep putting the sync off, and
    // those within the wait go together.
    if (!due_ || *due_ > soon) due_ = soon;
  }
  wake_.notify_all();
}

std::chrono::milliseconds SyncClient::retryDelay() {
  std::lock_guard lock(mutex_);
  return delay_;
}

std::optional<SyncResult> SyncClient::lastResult() {
  std::lock_guard lock(mutex_);
  return last_;
}

void SyncClient::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // After a successful sync nothing is due, and the thread sleeps until a nudge or stop.
    if (!due_) {
      wake_.wait(lock, [&] { return stopping_ || due_.has_value(); });
      continue;
    }
    // Woken by a nudge or stop, or when it is time: the loop looks again either way.
    wake_.wait_until(lock, *due_);
    if (stopping_) break;
    if (!due_ || std::chrono::steady_clock::now() < *due_) continue;
    // Cleared before the lock is released, so that a nudge during the sync sets a new moment and
    // its event is not left waiting.
    due_.reset();
    lock.unlock();
    SyncResult r;
    try {
      r = syncNow();
    } catch (const std::exception& e) {  // the record could not be read or written now
      r.error = e.what();
    }
    lock.lock();
    last_ = r;
    if (r.ok) {
      backingOff_ = false;
      delay_ = options_.firstRetry;
      continue;
    }
    // Not reachable, or refused for now: try again later, each time waiting twice as long.
    backingOff_ = true;
    due_ = std::chrono::steady_clock::now() + delay_;
    // With a first delay of 2 s and a longest of 10 s, the waits are 2, 4, 8, 10 and 10 s. A
    // success starts again at 2.
    delay_ = std::min(delay_ * 2, options_.longestRetry);
  }
}

SyncResult SyncClient::syncNow() {
  SyncResult result;
  const std::string token = record_.token();
  // In the background thread this counts as a failure like any other, so the token is looked for
  // again after the delay.
  if (token.empty()) {
    result.error = "nicht mit einer Klasse verbunden";
    return result;
  }
  auto http = clientFor(options_.url, options_.timeout);
  const auto headers = authorized(token);
  bool keepsAnswers = false;  // what the pull says

  auto pull = [&]() -> bool {
    // Asks for changes since the version the last applied pull left in the record.
    const auto r =
        http->Get(("/v1/pull?since=" + std::to_string(record_.pulledVersion())).c_str(), headers);
    if (!r) {
      result.error = "keine Antwort vom Server";
      return false;
    }
    result.status = r->status;
    if (r->status != 200) {
      result.error = "die Abfrage wurde abgelehnt (" + std::to_string(r->status) + ")";
      return false;
    }
    const json j = bodyOf(r);
    const json optional = j.value("optional", json::array());
    // A server that sends no "optional" list gets its events without the wrong answers.
    keepsAnswers = std::find(optional.begin(), optional.end(), kWrongAnswers) != optional.end();
    PullResult p;
    p.version = j.value("version", std::int64_t{0});
    for (const json& c : j.value("children", json::array()))
      p.children.push_back({c.value("id", ""), c.value("name", ""), c.value("class", "")});
    for (const json& d : j.value("deletions", json::array()))
      if (d.is_string()) p.deletions.push_back(d.get<std::string>());
    for (const json& d : j.value("unlinked", json::array()))
      if (d.is_string()) p.unlinked.push_back(d.get<std::string>());
    if (const auto a = j.find("assignments"); a != j.end() && a->is_array())
      p.assignments = a->dump();
    record_.applyPull(p);
    // An erased or unlinked child leaves gaps in the numbers: the rest goes in a new epoch.
    if (!p.deletions.empty() || !p.unlinked.empty()) record_.renewEpoch();
    return true;
  };

  // Pulled before anything is sent, so that events of children removed on the server are not
  // pushed first.
  if (!pull()) return result;
  int renewals = 0;
  // Each round either moves the watermark forward, uses up one of the renewals or returns, so the
  // loop cannot go on forever against a server that makes no progress.
  for (;;) {
    std::vector<json> batch = record_.unacknowledged(500);
    if (batch.empty()) break;
    if (!keepsAnswers)
      for (json& e : batch) e.erase(kWrongAnswers);
    // The batch comes in rising order, so its last event has the highest number. With the
    // watermark from before the push, it bounds what the answer may acknowledge.
    const std::int64_t last = batch.back().value("seq", std::int64_t{0});
    const std::int64_t before = record_.watermark();
    const json body = {{"epoch", record_.epoch()}, {"clock", options_.clock()}, {"events", batch}};
    const auto r = http->Post("/v1/push", headers, body.dump(), "application/json");
    if (!r) {
      result.error = "keine Antwort vom Server";
      return result;
    }
    result.status = r->status;
    const json answer = bodyOf(r);
    if (r->status == 200) {
      // Counts events in accepted pushes, so those sent again in a new epoch count again.
      result.sent += static_cast<std::int64_t>(batch.size());
      result.clockOffset = answer.value("clockOffset", std::int64_t{0});
      // Never past what this batch sent: the server's epoch may hold more than this record.
      const std::int64_t acked = std::min(answer.value("acked", std::int64_t{0}), last);
      if (acked > before) {
        record_.acknowledge(acked);
        continue;
      }
      // The server lacks earlier events of this epoch (its database was restored from a
      // backup): the rest goes in a new epoch, so that it counts again.
      if (++renewals > kMaxRenewals) {
        result.error = "der Server bestätigt nichts";
        return result;
      }
      record_.renewEpoch();
      continue;
    }
    // Counts before the status is looked at, and shares the count with the case above: the fourth
    // push without progress ends the sync.
    if (++renewals > kMaxRenewals) {
      result.error = "der Server lehnt die Ereignisse ab (" + std::to_string(r->status) + ")";
      return result;
    }
    if (r->status == 409) {
      // The events before the clash are stored as they are here.
      const std::int64_t same = std::min(answer.value("acked", std::int64_t{0}),
                                         answer.value("seq", std::int64_t{1}) - 1);
      if (same > before) record_.acknowledge(same);
      record_.renewEpoch();
      continue;
    }
    // A child in the answer means the refusal concerns that child, so the news is fetched and the
    // push tried again. A 403 without one ends the sync.
    if (r->status == 410 || (r->status == 403 && answer.contains("child"))) {
      if (!pull()) return result;
      // The pull renews the epoch itself only when it names removed children; this covers the
      // other case, and a second renewal merely numbers the events again.
      record_.renewEpoch();
      continue;
    }
    result.error = "der Server lehnt die Ereignisse ab (" + std::to_string(r->status) + ")";
    return result;
  }
  result.ok = true;
  result.error.clear();
  return result;
}

// Trades a join code for a device token and the child it belongs to. An empty token sends no
// Authorization header. Nothing is stored here: the caller has to keep the result, and error stays
// empty when the server answered 200.
JoinResult joinClass(const std::string& url, const std::string& code, const std::string& token,
                     std::chrono::seconds timeout) {
  JoinResult out;
  auto http = clientFor(url, timeout);
  const auto r =
      http->Post("/v1/join", authorized(token), json{{"code", code}}.dump(), "application/json");
  if (!r) {
    out.error = "keine Antwort vom Server";
    return out;
  }
  out.status = r->status;
  const json j = bodyOf(r);
  if (r->status != 200) {
    out.error = r->status == 404   ? "Diesen Code gibt es nicht."
                : r->status == 429 ? "Zu viele falsche Codes; bitte später noch einmal."
                                   : "Der Server lehnt ab (" + std::to_string(r->status) + ").";
    return out;
  }
  out.token = j.value("token", "");
  const json c = j.value("child", json::object());
  out.child = {c.value("id", ""), c.value("name", ""), c.value("class", "")};
  return out;
}

}  // namespace kz
