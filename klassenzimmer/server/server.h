#pragma once
// The HTTP side: the web edition's site at /, the sync API under /v1/.
#include <memory>
#include <string>

#include "klassenzimmer/server/school.h"

namespace kz {

struct ServeOptions {
  std::string host = "::";  // both IPv6 and IPv4
  int port = 8080;          // 0: any free port
  bool allowRemote = false;
  std::string site;  // the web edition's folder; empty: none
  std::string tlsCert, tlsKey;
  // The address the join cards print ("http://schule.lan:8080"); empty: the request's Host.
  std::string address;
};

class SyncServer {
 public:
  SyncServer(School& school, ServeOptions options);
  ~SyncServer();
  // Binds the port; false with the German reason.
  bool bind(std::string& error);
  int port() const { return port_; }
  // Answers until stop(); call after bind.
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace kz
