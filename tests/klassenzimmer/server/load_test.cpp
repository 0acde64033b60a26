// A class at work: 25 devices on loopback record and sync at once for a few seconds; every
// event reaches the server once. Bounded in devices, events and time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/klassenzimmer/server/harness.h"

namespace {

constexpr int kDevices = 25;
constexpr int kEventsEach = 120;
constexpr auto kPace = std::chrono::milliseconds(20);  // a busy child: 50 events a second

class Load : public ::testing::TestWithParam<std::string> {};

TEST_P(Load, TwentyFiveDevicesLoseNoEvent) {
  std::string db;
  KZ_DATABASE_OR_SKIP(GetParam(), db);
  kz_test::RunningServer s(db);
  std::vector<std::unique_ptr<kz::MemoryRecord>> records;
  std::vector<std::string> children;
  for (int d = 0; d < kDevices; ++d) {
    records.push_back(std::make_unique<kz::MemoryRecord>());
    children.push_back(kz_test::joinNewChild(s, *records.back(), "Kind " + std::to_string(d)).uuid);
  }
  std::vector<std::unique_ptr<kz::SyncClient>> clients;
  for (auto& r : records) {
    clients.push_back(std::make_unique<kz::SyncClient>(
        *r, kz::SyncOptions{.url = s.url(),
                            .afterEvent = std::chrono::milliseconds(100),
                            .firstRetry = std::chrono::milliseconds(50),
                            .longestRetry = std::chrono::milliseconds(400)}));
    clients.back()->start();
  }
  std::vector<std::thread> devices;
  for (int d = 0; d < kDevices; ++d)
    devices.emplace_back([&, d] {
      for (int n = 1; n <= kEventsEach; ++n) {
        records[d]->add(kz_test::taskEvent(children[d], n));
        clients[d]->nudge();
        std::this_thread::sleep_for(kPace);
      }
    });
  for (auto& t : devices) t.join();
  // Every device's last events go with its next sync; then all are acknowledged.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  for (int d = 0; d < kDevices; ++d) {
    while (records[d]->watermark() < kEventsEach && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(records[d]->watermark(), kEventsEach) << "device " << d;
  }
  for (auto& c : clients) c->stop();
  for (int d = 0; d < kDevices; ++d)
    EXPECT_EQ(kz_test::serverEvents(s.school(), children[d]), records[d]->recorded(children[d]))
        << "device " << d;
}

INSTANTIATE_TEST_SUITE_P(Backends, Load, KZ_BACKENDS);

}  // namespace
