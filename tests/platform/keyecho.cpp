// A tiny program for the keyboard tests: shows the last key on the text screen, prints
// every key read on standard output, ends on Esc.
#include <cstdio>
#include <string>

#include "platform/keyboard/keyboard.h"
#include "platform/runtime/host.h"
#include "platform/text/console.h"

int main() {
  return pc::runProgram({"keyecho", pc::VideoKind::Headless}, [] {
    std::string shown;
    for (;;) {
      pc::con::gotoXY(1, 1);
      pc::con::write("Taste: " + shown);
      int k = pc::readKey();
      if (k == 0) {
        std::printf("0 %d\n", pc::readKey());
        shown.assign(1, '?');
      } else {
        std::printf("%d\n", k);
        shown = std::string(1, static_cast<char>(k));
      }
      std::fflush(stdout);
      if (k == 27) return 0;
    }
  });
}
