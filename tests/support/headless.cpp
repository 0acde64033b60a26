/*
 * Builds a platform session from test options, with headless video and no sound, and owns it as
 * long as the object lives.
 */
#include "tests/support/headless.h"

namespace testing_support {

HeadlessSession::HeadlessSession(const HeadlessOptions& o) {
  pc::Settings s;
  s.video = pc::VideoKind::Headless;
  s.clock = o.clock;
  s.keys = o.keys;
  s.trace = o.trace;
  s.lpt1 = o.lpt1;
  s.child = o.child;
  s.audio = false;
  session_ = std::make_unique<pc::Session>(pc::ProgramInfo{o.name, pc::VideoKind::Headless}, s);
}

}  // namespace testing_support
