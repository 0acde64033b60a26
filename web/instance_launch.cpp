// mathe's programs in the browser: each runs in a fresh instance of the module, as a process
// of its own would, while mathe's instance waits for its end.
#include <string>

#include "chooser/launch.h"
#include "platform/runtime/host.h"
#include "platform/web/page.h"
#include "web/programs.h"

extern char** environ;

namespace chooser {

std::string findProgram(const std::string& name) {
  return web::programMain(name) ? name : std::string();
}

ChildResult runChild(const std::string& path, const std::vector<std::string>& args, bool graphics) {
  pc::Host& h = pc::host();
  std::string environment;
  for (const std::string& var : childEnvironment(environ, graphics, h.videoKind()))
    environment += var + '\n';
  h.suspendVideo();
  const int code =
      wobbel_run_child(path.c_str(), args.empty() ? "" : args.front().c_str(), environment.c_str());
  h.resumeVideo();
  ChildResult result;
  result.started = code >= 0;
  result.exitCode = result.started ? code : 0;
  return result;
}

}  // namespace chooser
