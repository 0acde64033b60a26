#pragma once
// Reading back a PDF the way a user's tools do.
#include <string>
#include <vector>

namespace pdf_reading {

// The text of each page (pdftotext -layout), UTF-8.
std::vector<std::string> pageTexts(const std::string& pdfPath);
// What the QR codes on every page say (each page rendered by pdftoppm, read by zbarimg).
std::vector<std::string> qrTexts(const std::string& pdfPath);
// The PDF's bytes written to a fresh file; its path.
std::string saved(const std::string& pdf);
// The lines of text.
std::vector<std::string> lines(const std::string& text);

}  // namespace pdf_reading
