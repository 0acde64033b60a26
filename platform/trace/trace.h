#pragma once
// The event trace (PC_TRACE): one tab-separated UTF-8 line per event.
#include <cstdio>
#include <string>
#include <string_view>

namespace pc {

class Trace {
 public:
  Trace() = default;
  explicit Trace(const std::string& path);  // appends; an empty path traces nothing
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool enabled() const { return file_ != nullptr; }

  // kind, then the fields, each already UTF-8.
  template <class... Fields>
  void line(std::string_view kind, const Fields&... fields) {
    if (!file_) return;
    std::string out(kind);
    ((out += '\t', out += std::string_view(fields)), ...);
    write(out);
  }

  // `text X Y COLOUR FONT SIZE STRING` for a text drawn on the graphics screen (STRING in cp437).
  void text(int x, int y, int colour, std::string_view font, int size, std::string_view cp437);
  // `screen COL ROW FG BG STRING` for a text written on the text screen (STRING in cp437).
  void screen(int col, int row, int fg, int bg, std::string_view cp437);

 private:
  void write(const std::string& line);
  std::FILE* file_ = nullptr;
};

}  // namespace pc
