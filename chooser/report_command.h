#pragma once
// mathe --report: the Lernstand from the shell.
namespace chooser {

// mathe --report [--child NAME] [--days N] [--csv | --pdf FILE]; the exit code.
int reportMain(int argc, char** argv);
// Whether the arguments ask for a report.
bool wantsReport(int argc, char** argv);

}  // namespace chooser
