#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/runtime/host.h"
#include "setup/setup_app.h"

int main() {
  std::string installedIn;
  int code = pc::runProgram({"setup", pc::VideoKind::Terminal}, [&] {
    setup::SetupApp app(pc::dos::programPath());
    app.runInstallation();
    if (app.installationComplete())
      installedIn = pc::dos::hostPath(app.targetDirectory).value_or("");
    return 0;
  });
  // The shell that started setup keeps its own directory: say where the programs are, once
  // the screen is restored.
  if (!installedIn.empty()) std::printf("%s\n", installedIn.c_str());
  return code;
}
