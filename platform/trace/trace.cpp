/*
 * Formats drawing events as tab-separated fields and appends them to a log that is flushed after
 * each line, so earlier events survive a crash.
 */
#include "platform/trace/trace.h"

#include "platform/cp437/cp437.h"

namespace pc {

Trace::Trace(const std::string& path) {
  if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

Trace::~Trace() {
  if (file_) std::fclose(file_);
}

// Needs an open file_; line() checks that before it calls.
void Trace::write(const std::string& line) {
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void Trace::text(int x, int y, int colour, std::string_view font, int size, std::string_view cp437) {
  line("text", std::to_string(x), std::to_string(y), std::to_string(colour), font, std::to_string(size),
       toUtf8(cp437));
}

void Trace::screen(int col, int row, int fg, int bg, std::string_view cp437) {
  line("screen", std::to_string(col), std::to_string(row), std::to_string(fg), std::to_string(bg),
       toUtf8(cp437));
}

}  // namespace pc
