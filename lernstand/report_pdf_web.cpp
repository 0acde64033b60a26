// The web edition draws no PDF: the browser's own print dialog saves pages as PDF.
#include "lernstand/report.h"

namespace lernstand {

bool writePdfReport(const Report&, const std::string&, std::string& error) {
  error = "diese Ausgabe schreibt kein PDF; der Browser druckt und speichert als PDF";
  return false;
}

}  // namespace lernstand
