#include "setup/install_files.h"

#include <vector>

#include "platform/dos/dos.h"
#include "setup/setup_app.h"

namespace setup {

// Plain files from the source directory into the target directory, in script order.
void installFiles(SetupApp& app) {
  std::vector<std::string> lines;
  app.loadedScript.forEachSectionLine("FILES", [&](const std::string& l) { lines.push_back(l); });
  pc::dos::makeDirectory(app.targetDirectory);
  for (std::string rest : lines) {
    takeField(rest, ':');
    const std::string source = takeField(rest, ',');
    const std::string description = takeField(rest, ',');
    app.showProgress("Kopiere %S", description.empty() ? source : description);
    const std::string name = source.substr(source.rfind('\\') + 1);
    auto in = pc::dos::File::openRead(app.sourceDirectory + source);
    auto out = pc::dos::File::create(app.targetDirectory + "\\" + name);
    bool ok = in && out;
    std::vector<char> buffer(35256);
    for (long n = 0; ok && (n = in->read(buffer.data(), buffer.size())) != 0;)
      ok = n > 0 && out->write(buffer.data(), static_cast<std::size_t>(n));
    if (out) ok = out->close() && ok;
    if (!ok) {
      pc::tui::messageBox(fillIn("Datei %s konnte nicht installiert werden!", name),
                          pc::tui::MessageKind::Error, pc::tui::buttons::Cancel);
      app.installFailed = 1;
      return;
    }
  }
}

}  // namespace setup
