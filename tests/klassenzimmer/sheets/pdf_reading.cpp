/*
 * Reads a PDF back through command line programs and hands the tests plain strings. A test gives
 * its PDF bytes to saved, then passes the returned path to pageTexts or qrTexts. A program that
 * fails is recorded as a test failure, and reading goes on with whatever it put out.
 */
#include "tests/klassenzimmer/sheets/pdf_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/run_process.h"

namespace pdf_reading {

using testing_support::runProcess;

std::vector<std::string> pageTexts(const std::string& pdfPath) {
  const auto r = runProcess("/usr/bin/pdftotext", {"-layout", "-enc", "UTF-8", pdfPath, "-"}, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> pages = testing_support::splitText(r.out, '\f');
  if (!pages.empty() && pages.back().empty()) pages.pop_back();  // after the last page's feed
  return pages;
}

std::vector<std::string> qrTexts(const std::string& pdfPath) {
  const std::string dir = testing_support::tempDir();
  const auto png =
      runProcess("/usr/bin/pdftoppm", {"-r", "150", "-png", pdfPath, dir + "/page"}, {});
  EXPECT_EQ(png.exitCode, 0) << png.err;
  std::vector<std::string> texts;
  std::vector<std::string> images;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    images.push_back(e.path().string());
  // A directory is listed in no particular order; sorting the image names brings the pages into
  // order.
  std::sort(images.begin(), images.end());
  for (const auto& image : images) {
    // All barcode types are switched off before QR is switched on, so the order of these options
    // matters.
    const auto r = runProcess("/usr/bin/zbarimg",
                              {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", image}, {});
    // zbarimg also exits with an error when it finds no code, so a page without a QR code fails
    // here.
    EXPECT_EQ(r.exitCode, 0) << image << ": " << r.err;
    for (const auto& line : lines(r.out))
      if (!line.empty()) texts.push_back(line);
  }
  return texts;
}

std::string saved(const std::string& pdf) {
  const std::string path = testing_support::tempDir() + "/read.pdf";
  testing_support::writeFile(path, pdf);
  return path;
}

std::vector<std::string> lines(const std::string& text) {
  return testing_support::splitText(text, '\n');
}

}  // namespace pdf_reading
