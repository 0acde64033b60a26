#pragma once
// A Lernstand store as the sync client sees it: the desktop's SQLite file (or any Store) plugs
// into SyncClient through this. The store does the numbering and keeps each change whole; here
// its events become the wire's JSON and a pull becomes the store's news.
#include <mutex>

#include "klassenzimmer/sync/sync_client.h"
#include "lernstand/store.h"

namespace kz {

// The event as the server takes it (with seq and child).
json wireEvent(const lernstand::NumberedEvent& e);

class StoreRecord : public SyncRecord {
 public:
  // The store is used from the sync client's thread only while this lives; each call takes
  // the mutex the owner gives, so that the owner may use the store between calls.
  StoreRecord(lernstand::Store& store, std::mutex& lock) : store_(store), lock_(lock) {}

  std::string token() override;
  std::string epoch() override;
  std::int64_t watermark() override;
  std::vector<json> unacknowledged(std::size_t max) override;
  void acknowledge(std::int64_t seq) override;
  void renewEpoch() override;
  std::int64_t pulledVersion() override;
  void applyPull(const PullResult& pulled) override;

 private:
  lernstand::Store& store_;
  std::mutex& lock_;
};

}  // namespace kz
