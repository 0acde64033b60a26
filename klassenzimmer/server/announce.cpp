/*
 * Publishes the server's port as a DNS-SD service through the Avahi daemon for as long as the
 * Announcement lives. The constructor starts Avahi's own thread, and the service is registered
 * from the client callback once the daemon is running. The destructor stops that thread before it
 * frees what the thread uses.
 */
#include "klassenzimmer/server/announce.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

namespace kz {

namespace {
constexpr const char* kServiceName = "Dr. Wobbel Klassenzimmer";
constexpr const char* kServiceType = "_wobbel._tcp";
}  // namespace

struct Announcement::Impl {
  int port = 0;
  bool tls = false;
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  AvahiEntryGroup* group = nullptr;

  static void changed(AvahiClient* c, AvahiClientState state, void* self) {
    auto* me = static_cast<Impl*>(self);
    // Avahi can call this from within avahi_client_new, before impl_->client is set, so the client
    // is taken from c. The check of group keeps a later RUNNING state from registering the service
    // a second time.
    if (state != AVAHI_CLIENT_S_RUNNING || me->group) return;
    me->group = avahi_entry_group_new(c, nullptr, nullptr);
    if (!me->group) return;
    if (avahi_entry_group_add_service(me->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                      static_cast<AvahiPublishFlags>(0), kServiceName, kServiceType,
                                      nullptr, nullptr, static_cast<std::uint16_t>(me->port),
                                      "path=/v1/", me->tls ? "tls=1" : "tls=0", nullptr) == 0)
      avahi_entry_group_commit(me->group);
  }
};

Announcement::Announcement(int port, bool tls) : impl_(std::make_unique<Impl>()) {
  impl_->port = port;
  impl_->tls = tls;
  impl_->poll = avahi_threaded_poll_new();
  int error = 0;
  if (impl_->poll)
    impl_->client =
        avahi_client_new(avahi_threaded_poll_get(impl_->poll), static_cast<AvahiClientFlags>(0),
                         &Impl::changed, impl_.get(), &error);
  if (!impl_->client) {
    note_ = "Hinweis: ohne Avahi nicht im Netz angekündigt (" + std::string(avahi_strerror(error)) +
            "); die Geräte brauchen die Adresse.";
    if (impl_->poll) avahi_threaded_poll_free(impl_->poll);
    // A null poll tells the destructor that there is nothing to stop or free.
    impl_->poll = nullptr;
    return;
  }
  avahi_threaded_poll_start(impl_->poll);
}

Announcement::~Announcement() {
  if (!impl_->poll) return;
  avahi_threaded_poll_stop(impl_->poll);
  if (impl_->client) avahi_client_free(impl_->client);  // frees the group too
  avahi_threaded_poll_free(impl_->poll);
}

}  // namespace kz
