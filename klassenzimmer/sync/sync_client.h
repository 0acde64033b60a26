#pragma once
// Syncing a device's record with the school's server, off the child's path: a thread of its
// own pulls what the server says about the children and pushes the record's unacknowledged
// events in batches, backing off while the server cannot be reached. Any record (the
// desktop's SQLite file, the browser's IndexedDB) plugs in through SyncRecord.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kz {

using nlohmann::json;

struct PulledChild {
  std::string id, name, className;
};

// What a pull says: the server's names, and the children to erase or to stop sending.
struct PullResult {
  std::int64_t version = 0;
  std::vector<PulledChild> children;
  std::vector<std::string> deletions;  // erase the child with everything recorded of it
  std::vector<std::string> unlinked;   // keep what was recorded, but send it no more
  std::string assignments;             // the teacher's plan as sent (JSON), kept for later
};

// What the sync needs of a record. The client calls it from its own thread, one call at a
// time; the record keeps each change whole (as every write of the Lernstand).
class SyncRecord {
 public:
  virtual ~SyncRecord() = default;
  virtual std::string token() = 0;       // the device token of the join; empty: not joined
  virtual std::string epoch() = 0;       // 32 hex digits, made at the record's first run
  virtual std::int64_t watermark() = 0;  // the highest sequence number acknowledged
  // The events after the watermark that are to be sent (of linked children), by sequence,
  // at most max; each as on the wire, with "seq" and "child".
  virtual std::vector<json> unacknowledged(std::size_t max) = 0;
  // The server holds every event up to seq: they need not be sent again.
  virtual void acknowledge(std::int64_t seq) = 0;
  // After a clash (a restored or cloned record) or a gap: a new random epoch, the
  // unacknowledged events numbered from 1 in it, the watermark 0.
  virtual void renewEpoch() = 0;
  virtual std::int64_t pulledVersion() = 0;
  virtual void applyPull(const PullResult& pulled) = 0;  // keeps pulled.version too
};

struct SyncOptions {
  std::string url;                             // "http://schule.lan:8080"
  std::chrono::milliseconds afterEvent{3000};  // how soon a nudge syncs
  std::chrono::milliseconds firstRetry{2000};
  std::chrono::milliseconds longestRetry{std::chrono::minutes(5)};
  std::chrono::seconds timeout{10};
  // The device's clock as sent with each push; local time with its offset by default.
  std::function<std::string()> clock;
};

struct SyncResult {
  bool ok = false;
  int status = 0;  // the last HTTP status, 0 when the server did not answer
  std::string error;
  std::int64_t sent = 0;         // events sent
  std::int64_t clockOffset = 0;  // the device's clock minus the server's, seconds
};

class SyncClient {
 public:
  SyncClient(SyncRecord& record, SyncOptions options);
  ~SyncClient();  // stops the thread
  // Syncs in a thread of its own: at once, then after each nudge, retrying while it fails.
  void start();
  void stop();
  // Something was recorded: syncs soon. Returns at once.
  void nudge();
  // One sync in the caller's thread: a pull, then every unacknowledged event.
  SyncResult syncNow();
  // The wait before the next try after failures (firstRetry when the last sync went well).
  std::chrono::milliseconds retryDelay();
  // The result of the last sync, for the settings page.
  std::optional<SyncResult> lastResult();

 private:
  void loop();
  SyncRecord& record_;
  SyncOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stopping_ = false;
  std::optional<std::chrono::steady_clock::time_point> due_;
  std::chrono::milliseconds delay_;
  bool backingOff_ = false;
  std::optional<SyncResult> last_;
};

struct JoinResult {
  int status = 0;  // 200 joined; 404 unknown code; 429 too many tries; 0 no answer
  std::string token;
  PulledChild child;
  std::string error;
};

// Links a record's child to the server's by the child's join code; token is the record's
// (empty at its first join).
JoinResult joinClass(const std::string& url, const std::string& code, const std::string& token,
                     std::chrono::seconds timeout = std::chrono::seconds(10));

// The moment in local time with its offset: "2026-03-04T10:00:05+01:00".
std::string localInstant(std::chrono::system_clock::time_point t);

}  // namespace kz
