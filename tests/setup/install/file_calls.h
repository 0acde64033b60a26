#pragma once
// The fsync and rename calls the test program makes while a FileCalls is alive, in order:
// "fsync PATH" (the file or folder the descriptor names) and "rename FROM TO", host paths.
#include <string>
#include <vector>

class FileCalls {
 public:
  FileCalls();
  ~FileCalls();
  FileCalls(const FileCalls&) = delete;
  FileCalls& operator=(const FileCalls&) = delete;
  const std::vector<std::string>& calls() const;
  // The index of the first call equal to call, or -1.
  int indexOf(const std::string& call) const;
};
