#pragma once
// An in-process headless session for tests: the platform as a program would see it, with
// the simulated clock and a key script.
#include <memory>
#include <string>

#include "platform/runtime/host.h"

namespace testing_support {

struct HeadlessOptions {
  std::string clock = "2024-03-04T10:00:00";  // a Monday
  std::string keys;
  std::string trace;
  std::string lpt1;
  std::string name = "test";
  std::string child;  // PC_CHILD
};

class HeadlessSession {
 public:
  explicit HeadlessSession(const HeadlessOptions& options = {});
  pc::Host& host() { return session_->host(); }

 private:
  std::unique_ptr<pc::Session> session_;
};

}  // namespace testing_support
