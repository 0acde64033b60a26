#pragma once
// The server on the school's network under DNS-SD (_wobbel._tcp), where Avahi runs. Without
// Avahi the server runs all the same; only the note says so.
#include <memory>
#include <string>

namespace kz {

class Announcement {
 public:
  Announcement(int port, bool tls);
  ~Announcement();
  // What to tell the administrator (German), empty when announced.
  const std::string& note() const { return note_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string note_;
};

}  // namespace kz
