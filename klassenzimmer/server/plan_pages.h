#pragma once
// The teacher's planning pages of a class: the Wochenplan (plans and groups), the
// Arbeitsblätter (a worksheet PDF per class or group) and the join cards (a PDF).
#include <httplib.h>

#include <string>

#include "klassenzimmer/server/login.h"
#include "klassenzimmer/server/school.h"

namespace kz {

// address: the server's address as the cards print it ("http://schule.lan:8080"); empty: the
// request's own (its Host).
void installPlanPages(httplib::Server& server, School& school, Login& login,
                      const std::string& address, bool secure);

}  // namespace kz
