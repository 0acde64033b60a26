#pragma once
#include "platform/video/backend.h"

namespace pc {

// No window, no terminal: the screen lives in memory only.
class HeadlessBackend : public VideoBackend {
 public:
  bool open(const std::string&, std::string&) override { return true; }
  void close() override {}
  void present(const Screen&) override {}
  void pump(int, std::vector<InputEvent>&) override {}
  bool keyHeld() override { return false; }
};

}  // namespace pc
