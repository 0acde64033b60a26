#pragma once
// mathe: the suite's menu on the text page.
namespace chooser {

// Runs the menu until Esc; returns the exit code.
int chooserMain();

}  // namespace chooser
