/*
 * Prints chunks of code page 437 text through the printer of a headless session and checks what
 * reaches each destination: raw and text files, PDF files, the lp command and the default choice.
 * A form feed ends a page or document and the end of the session ends the last one, so many tests
 * run a whole session in printRun() and look at the results afterwards. Shell scripts on the PATH
 * take the place of the CUPS commands, and PDFs are read back with pdfinfo and pdftotext. The
 * failure tests expect one line on standard error and a run that goes on.
 */
#include "platform/printer/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include "tests/support/headless.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux.h"

namespace {

using Kind = pc::PrinterDestination::Kind;
using testing_support::readFile;
using testing_support::tempDir;
using testing_support::writeFile;

// A run that prints the chunks, as the program hands them over; returns its standard error.
std::string printRun(const std::string& lpt1, const std::vector<std::string>& chunks) {
  // Capturing starts before the session and stops after its destructor, so messages from finishing
  // the last document are included too.
  testing::internal::CaptureStderr();
  {
    testing_support::HeadlessSession session(testing_support::HeadlessOptions{.lpt1 = lpt1});
    for (const auto& c : chunks) pc::printer().printText(c);
  }
  return testing::internal::GetCapturedStderr();
}

int lineCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Stand-ins for the CUPS commands, found first on the PATH.
class FakeCups : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = tempDir();
    jobs = tempDir();
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);  // nothing but the fakes
  }
  // PATH belongs to the whole process, so it is put back for the tests that come later; GoogleTest
  // calls this after a failed assertion as well.
  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }
  void tool(const std::string& name, const std::string& body) {
    const std::string path = bin + "/" + name;
    // The script sets its own PATH because the one it inherits holds nothing but the fakes, and
    // cat or mv would not be found.
    writeFile(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n");
    chmod(path.c_str(), 0755);
  }
  // Each job becomes a file of its own, named with the shell's process number: the arguments on
  // the first line, then what came in on standard input.
  void lpThatSpools() { tool("lp", "{ echo \"$@\"; cat; } > " + jobs + "/job.$$"); }
  std::multiset<std::string> spooled() {
    std::multiset<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(jobs)) out.insert(readFile(e.path()));
    return out;
  }
  std::string bin, jobs, savedPath;
};

// Returns -1 when pdfinfo cannot be run or prints no page count, so a missing or unreadable PDF
// fails the comparison with an expected count. The file name reaches the shell in single quotes,
// which allows spaces but no single quote.
int pdfPages(const std::string& file) {
  std::FILE* p = popen(("pdfinfo '" + file + "' 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  char line[256];
  int pages = -1;
  while (std::fgets(line, sizeof line, p))
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  pclose(p);
  return pages;
}

std::string pdfText(const std::string& file) {
  std::FILE* p = popen(("pdftotext -layout '" + file + "' - 2>/dev/null").c_str(), "r");
  std::string out;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

// An empty setting leaves the choice open, a known prefix picks the kind, and other text is the
// path of a raw file. The command is meant by lp alone or with a colon, so lpx is a file name.
TEST(PrinterDestination, ParsedFromTheSetting) {
  struct Case {
    std::string setting;
    pc::PrinterDestination d;
  } cases[] = {
      {"", {Kind::Default, ""}},
      {"file:/tmp/a b.prn", {Kind::Raw, "/tmp/a b.prn"}},
      {"/tmp/lpt1.prn", {Kind::Raw, "/tmp/lpt1.prn"}},
      {"lpt1.prn", {Kind::Raw, "lpt1.prn"}},
      {"text:out.txt", {Kind::Text, "out.txt"}},
      {"pdf:/tmp/x.pdf", {Kind::Pdf, "/tmp/x.pdf"}},
      {"lp", {Kind::Lp, ""}},
      {"lp:Laser_2", {Kind::Lp, "Laser_2"}},
      {"lpx", {Kind::Raw, "lpx"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::parsePrinterDestination(c.setting), c.d) << c.setting;
}

// Code page 437 as the trainer prints it: "Zeile äß", a rule of 196, a form feed, more.
const std::vector<std::string> kChunks = {"Zeile \x84\xe1\r", "\n\xc4\xc4\r\n", "\f\r\n", "B\r\n"};

TEST(PrinterFiles, EachDestinationGetsItsBytesAppended) {
  struct Case {
    std::string prefix, expected;
  } cases[] = {
      {"file:", "alt\nZeile \x84\xe1\r\n\xc4\xc4\r\n\f\r\nB\r\n"},
      {"", "alt\nZeile \x84\xe1\r\n\xc4\xc4\r\n\f\r\nB\r\n"},
      {"text:", "alt\nZeile äß\n──\n\f\nB\n"},
  };
  for (const auto& c : cases) {
    const std::string file = tempDir() + "/lpt1";
    // The old line must survive, which shows that printing appends. The chunks also split one line
    // end between \r and \n: raw files keep both bytes, while text files drop \r, turn byte 196
    // into ─ and keep the form feed.
    writeFile(file, "alt\n");
    EXPECT_EQ(printRun(c.prefix + file, kChunks), "");
    EXPECT_EQ(readFile(file), c.expected) << c.prefix;
  }
}

TEST(PrinterFiles, NothingPrintedLeavesNoFile) {
  const std::string dir = tempDir();
  for (std::string prefix : {"file:", "text:", "pdf:"}) {
    printRun(prefix + dir + "/out", {});
    EXPECT_FALSE(std::filesystem::exists(dir + "/out")) << prefix;
  }
}

TEST(PrinterPdf, OnePagePerFormFeedWithTheText) {
  const std::string file = tempDir() + "/sheet.pdf";
  // The literal is broken after \xe1 because a hex escape takes in all hex digits that follow, and
  // the e of Grüße is one. Two form feeds and the text left over at the end make three pages.
  EXPECT_EQ(printRun("pdf:" + file, {"\r\n   R E C H E N B L A T T\r\n", "\f\r\n",
                                     "Gr\x81\xe1"
                                     "e\r\n\f\r\n",
                                     "Ende\r\n"}),
            "");
  ASSERT_EQ(pdfPages(file), 3) << "pdfinfo (poppler-utils) is needed";
  const std::string text = pdfText(file);
  EXPECT_NE(text.find("R E C H E N B L A T T"), std::string::npos) << text;
  EXPECT_NE(text.find("Grüße"), std::string::npos) << text;
  EXPECT_NE(text.find("Ende"), std::string::npos) << text;
}

TEST(PrinterPdf, AFullSheetGoesOnToTheNext) {
  const std::string file = tempDir() + "/long.pdf";
  std::string text;
  // There is no form feed, so the 100 lines must break by themselves. Two pages means that a sheet
  // holds at least 50 lines but fewer than 100.
  for (int i = 1; i <= 100; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  printRun("pdf:" + file, {text});
  EXPECT_EQ(pdfPages(file), 2);
}

TEST_F(FakeCups, EveryDocumentIsOneJobInUtf8) {
  lpThatSpools();
  // The form feed and its line end close a job and are not sent. The empty line before Zwei is
  // kept because text follows it, while the lone line end in the third chunk makes no job.
  EXPECT_EQ(printRun("lp:Laser", {"Eins \x84\r\n\f\r\n", "\r\nZwei\r\n\f\r\n", "\r\n"}), "");
  EXPECT_EQ(spooled(),
            (std::multiset<std::string>{"-s -d Laser\nEins ä\n", "-s -d Laser\n\nZwei\n"}));
}

TEST_F(FakeCups, TheLastDocumentIsSentWhenTheRunEnds) {
  lpThatSpools();
  printRun("lp", {"Protokoll\r\n"});
  EXPECT_EQ(spooled(), (std::multiset<std::string>{"-s\nProtokoll\n"}));
}

TEST_F(FakeCups, UnsetUsesTheDefaultPrinterWhenCupsHasOne) {
  tool("lpstat", "echo 'system default destination: Buero'");
  lpThatSpools();
  printRun("", {"Hallo\r\n\f\r\n"});
  EXPECT_EQ(spooled(), (std::multiset<std::string>{"-s\nHallo\n"}));
}

// A home of the test's own, for the documents folder.
class Home {
 public:
  Home() {
    for (const char* v : {"HOME", "XDG_CONFIG_HOME"}) {
      // An unset variable is kept as nullopt, apart from one set to an empty string, so that the
      // destructor can unset it again.
      const char* was = std::getenv(v);
      saved_.emplace_back(v, was ? std::optional<std::string>(was) : std::nullopt);
    }
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  ~Home() {
    for (const auto& [v, was] : saved_) was ? setenv(v, was->c_str(), 1) : unsetenv(v);
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;
  // Initialised before the constructor body runs, which already needs it for HOME.
  const std::string dir = tempDir();

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(PrinterFolder, IsDrWobbelInTheDocumentsFolderWhereAParentLooks) {
  {
    Home home;  // neither folder there yet: the German one is made
    EXPECT_EQ(pc::defaultPrinterFolder(), home.dir + "/Dokumente/Dr. Wobbel");
  }
  {
    Home home;
    std::filesystem::create_directory(home.dir + "/Documents");
    EXPECT_EQ(pc::defaultPrinterFolder(), home.dir + "/Documents/Dr. Wobbel");
  }
  {
    Home home;  // as the desktop names it
    // With XDG_CONFIG_HOME unset, the settings are looked for in .config under HOME, and the $HOME
    // inside the entry has to be replaced by this home.
    std::filesystem::create_directory(home.dir + "/.config");
    writeFile(home.dir + "/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Eigene Dateien\"\n");
    EXPECT_EQ(pc::defaultPrinterFolder(), home.dir + "/Eigene Dateien/Dr. Wobbel");
  }
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code, a missing folder gives an end iterator, so the result is an empty list
  // instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FakeCups, UnsetWithoutCupsMakesEachDocumentAPdfNamedForWhatItIs) {
  Home home;
  tool("lpstat", "echo 'no system default destination'");
  {
    testing_support::HeadlessSession session;
    // A name holds for the documents that follow until the next name is given: Eins goes under
    // Rechenblatt 305, then both Zwei b and Drei under Protokoll 203.
    pc::printer().nameDocument("Rechenblatt 305");
    pc::printer().printText("Eins\r\n\f\r\n");
    pc::printer().nameDocument("Protokoll 203");
    pc::printer().printText("Zwei\r\n");
    pc::printer().printText("Zwei b\r\n\f\r\n");
    pc::printer().printText("Drei\r\n");  // unnamed after the last: as the last is named
  }
  printRun("", {"Vier\r\n"});            // a run that names nothing
  setenv("PATH", savedPath.c_str(), 1);  // for pdfinfo
  const std::string folder = home.dir + "/Dokumente/Dr. Wobbel";
  const auto names = filesIn(folder);
  ASSERT_EQ(names.size(), 4u) << testing::PrintToString(names);
  // Names carry the date and the time to the minute. The two Protokoll 203 files would collide if
  // written in the same minute, so one may carry a number in brackets; if the minute changes
  // between them none is needed, hence the optional group.
  const std::regex named(
      "(Ausdruck|Protokoll 203|Rechenblatt 305) 20[0-9][0-9]-[01][0-9]-[0-3][0-9] "
      "[0-2][0-9]-[0-5][0-9]( \\([0-9]\\))?\\.pdf");
  const std::vector<std::pair<std::string, std::string>> expected = {{"Ausdruck", "Vier"},
                                                                     {"Protokoll 203", "Zwei b"},
                                                                     {"Protokoll 203", "Drei"},
                                                                     {"Rechenblatt 305", "Eins"}};
  std::multiset<std::string> found, wanted;
  for (const auto& n : names) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(n, m, named)) << n;
    EXPECT_EQ(pdfPages(folder + "/" + n), 1) << n;
    const std::string text = pdfText(folder + "/" + n);
    // Ties each file's name to its text: a file counts when both belong to the same expected pair,
    // so a swapped name leaves a gap in found.
    for (const auto& [name, line] : expected)
      if (m[1] == name && text.find(line) != std::string::npos) found.insert(name + ":" + line);
  }
  for (const auto& [name, line] : expected) wanted.insert(name + ":" + line);
  EXPECT_EQ(found, wanted);
  EXPECT_TRUE(spooled().empty());
}

TEST_F(FakeCups, AFinishedPdfIsAnnouncedOnTheDesktop) {
  Home home;
  tool("lpstat", "exit 1");
  const std::string told = tempDir() + "/told";
  // Writing to a side file and renaming it means that the file waited for below is complete as
  // soon as it exists. Each argument is followed by a bar, which lets the checks match where
  // arguments begin and end.
  tool("gdbus", "printf '%s|' \"$@\" > " + told + ".part; mv " + told + ".part " + told);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  printRun("", {"Eins\r\n\f\r\n"});
  ASSERT_TRUE(testing_support::TmuxTerminal::waitUntil(
      [&] { return std::filesystem::exists(told); }, 10000));
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string args = readFile(told);
  EXPECT_NE(args.find("org.freedesktop.Notifications.Notify|Dr. Wobbel|"), std::string::npos)
      << args;
  EXPECT_NE(args.find("|Ausdruck fertig|Ausdruck 20"), std::string::npos) << args;
  EXPECT_NE(args.find("/Dokumente/Dr. Wobbel|"), std::string::npos) << args;
}

TEST_F(FakeCups, FailingDestinationsAreReportedOnceAndTheRunGoesOn) {
  tool("lpfails", "echo 'lp: The printer or class does not exist.' >&2; exit 1");
  std::rename((bin + "/lpfails").c_str(), (bin + "/lp").c_str());
  const std::string missingDir = tempDir() + "/no/such/dir";
  // /dev/full can be opened but refuses data, so it reaches the write error, while the missing
  // folder already fails on opening.
  struct Case {
    std::string setting, mentions;
  } cases[] = {
      {"file:" + missingDir + "/lpt1", "lpt1 lässt sich nicht öffnen"},
      {"text:/dev/full", "/dev/full lässt sich nicht schreiben"},
      {"pdf:" + missingDir + "/x.pdf", "x.pdf lässt sich nicht öffnen"},
      {"lp", "The printer or class does not exist."},
  };
  const std::vector<std::string> chunks = {"A\r\n\f\r\n", "B\r\n\f\r\n", "C\r\n\f\r\n", "D\r\n"};
  for (const auto& c : cases) {
    const std::string err = printRun(c.setting, chunks);
    EXPECT_EQ(lineCount(err), 1) << c.setting << ": " << err;
    EXPECT_EQ(err.rfind("test: Drucken geht nicht, in diesem Lauf wird nichts mehr gedruckt (", 0),
              0u)
        << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
  }
  // PATH holds nothing but the fakes, so without this file there is no lp at all, which is a
  // different failure from an lp that exits with an error.
  std::filesystem::remove(bin + "/lp");
  const std::string err = printRun("lp", chunks);
  EXPECT_EQ(lineCount(err), 1) << err;
  EXPECT_NE(err.find("lp lässt sich nicht starten"), std::string::npos) << err;
}

// Each document is a whole PDF on the disk as soon as its form feed is printed, while the
// run goes on; what follows is added when the next one ends or the run does.
TEST(PrinterPdf, EachDocumentIsAWholeFileAsSoonAsItIsPrinted) {
  const std::string file = tempDir() + "/sheet.pdf";
  testing_support::HeadlessSession session(testing_support::HeadlessOptions{.lpt1 = "pdf:" + file});
  pc::printer().printText("Blatt eins\r\n");
  EXPECT_FALSE(std::filesystem::exists(file)) << "half a page is no document yet";
  pc::printer().printText("\f\r\n");
  EXPECT_EQ(pdfPages(file), 1);
  EXPECT_NE(pdfText(file).find("Blatt eins"), std::string::npos);
  pc::printer().printText("Blatt zwei\r\n\f\r\n");
  EXPECT_EQ(pdfPages(file), 2);
  pc::printer().printText("Protokoll\r\n");
  session.host().finish();
  EXPECT_EQ(pdfPages(file), 3);
  for (const auto& f :
       std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
    EXPECT_EQ(f.path().string(), file) << "a temporary file left behind";
}

// A disk that fills up (a limit on the file size stands in for it): one German line, the
// run goes on, and the file under its name is the last whole one, never a broken one.
TEST(PrinterPdf, AFullDiskLeavesTheLastWholeFileAndSaysSo) {
  const std::string file = tempDir() + "/voll.pdf";
  struct sigaction ignore {
  }, saved{};
  // By default SIGXFSZ ends the process when a write passes the file size limit; with the signal
  // ignored, the write fails with EFBIG like an ordinary error.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  testing::internal::CaptureStderr();
  {
    testing_support::HeadlessSession session(
        testing_support::HeadlessOptions{.lpt1 = "pdf:" + file});
    pc::printer().printText("Blatt eins\r\n\f\r\n");
    ASSERT_EQ(pdfPages(file), 1);
    const std::string whole = readFile(file);
    rlimit small = before;
    // The soft limit alone is lowered, since an ordinary process may not raise the hard one again.
    small.rlim_cur = whole.size() + 2000;  // room for one page more, not for the next ones
    setrlimit(RLIMIT_FSIZE, &small);
    std::string many;
    for (int i = 0; i < 40; ++i) many += "Seite " + std::to_string(i) + "\r\n\f\r\n";
    pc::printer().printText(many);
    pc::printer().printText("mehr\r\n\f\r\n");
    // Put back before the checks, whose own output to files would fall under the limit as well.
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(pc::printer().failed());
    EXPECT_EQ(readFile(file), whole) << "the file is what it was before the disk filled up";
  }
  const std::string err = testing::internal::GetCapturedStderr();
  sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_EQ(lineCount(err), 1) << err;
  EXPECT_NE(err.find("Drucken geht nicht"), std::string::npos) << err;
  EXPECT_NE(err.find("voll.pdf lässt sich nicht schreiben"), std::string::npos) << err;
  for (const auto& f :
       std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
    EXPECT_EQ(f.path().string(), file) << "a temporary file left behind";
}

// A named pipe as the printer: without a reader the run goes on at once and says so; a
// reader that goes away is a failed write, never SIGPIPE.
TEST(PrinterFiles, ANamedPipeWithoutAReaderNeverHoldsTheRunUp) {
  const std::string fifo = tempDir() + "/lpt1";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string prefix : {"file:", "text:", "pdf:"}) {
    const std::string err = printRun(prefix + fifo, {"A\r\n\f\r\n", "B\r\n"});
    EXPECT_EQ(lineCount(err), 1) << prefix << err;
    EXPECT_NE(err.find("kein Programm liest"), std::string::npos) << prefix << err;
    // A printer that put a new file in place by renaming would leave an ordinary file here.
    struct stat st {};
    EXPECT_TRUE(::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe is kept";
  }
  std::string err;

  testing::internal::CaptureStderr();
  {
    testing_support::HeadlessSession session(testing_support::HeadlessOptions{.lpt1 = fifo});
    // O_NONBLOCK lets the open return without a writer; otherwise this thread would wait for
    // itself, as it also does the printing.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    pc::printer().printText("A\r\n");
    char got[8] = {};
    // The three bytes are A, \r and \n, and they must be in the pipe by the time printText
    // returns.
    EXPECT_EQ(::read(reader, got, sizeof got), 3);
    ::close(reader);  // the reader leaves
    // Writing to a pipe without a reader raises SIGPIPE, whose default action ends the process;
    // getting to the next line shows that this did not happen.
    pc::printer().printText("B\r\n");
    EXPECT_TRUE(pc::printer().failed());
  }
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lineCount(err), 1) << err;
  EXPECT_NE(err.find("lässt sich nicht schreiben"), std::string::npos) << err;
}

}  // namespace
