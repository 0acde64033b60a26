// The sync of the desktop's record while a program runs: linked into the programs that
// record (an object library, so that it installs itself before main). It opens a connection
// of its own to the record in a thread of its own; a record with no class link for the
// child does nothing at all.
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "klassenzimmer/sync/store_record.h"
#include "lernstand/recorder.h"
#include "lernstand/store.h"

namespace kz {

namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(1);  // also what the end may take

class DesktopRunSync : public lernstand::RunSync {
 public:
  ~DesktopRunSync() override { end(); }

  void begin(const std::string& child) override {
    opener_ = std::thread([this, child] { open(child); });
  }

  void recorded() override {
    std::lock_guard l(mutex_);
    if (client_) client_->nudge();
  }

  void end() override {
    if (opener_.joinable()) opener_.join();
    std::lock_guard l(mutex_);
    if (!client_) return;
    client_->stop();
    // One more sync for what the last moments recorded, while the server answers.
    const auto last = client_->lastResult();
    if (last && last->ok && SyncClient(*record_, options_).syncNow().ok) {
      std::lock_guard s(storeLock_);
      try {
        store_->noteSync(lernstand::now());
      } catch (const lernstand::StoreError&) {
      }
    }
    client_.reset();
  }

 private:
  void open(const std::string& child) {
    try {
      auto store = lernstand::openStore(lernstand::OpenMode::Existing);
      const auto chosen = lernstand::chosenChild(*store, child);
      if (!chosen) return;
      const auto link = store->classLink(chosen->id);
      if (!link || store->syncState().token.empty()) return;
      std::lock_guard l(mutex_);
      store_ = std::move(store);
      record_ = std::make_unique<StoreRecord>(*store_, storeLock_);
      options_.url = link->server;
      options_.timeout = kRequestTimeout;
      client_ = std::make_unique<SyncClient>(*record_, options_);
      client_->start();
    } catch (const std::exception&) {  // no record to sync: nothing to do
    }
  }

  std::thread opener_;
  std::mutex mutex_, storeLock_;
  std::unique_ptr<lernstand::Store> store_;
  std::unique_ptr<StoreRecord> record_;
  SyncOptions options_;
  std::unique_ptr<SyncClient> client_;
};

const bool kInstalled = [] {
  lernstand::installRunSync(std::make_unique<DesktopRunSync>());
  return true;
}();

}  // namespace

}  // namespace kz
