#pragma once
// The teachers' pages of a class: the class at a glance (updating itself), a child's
// Lernstand with its report, the topics by children, and the exports.
#include <httplib.h>

#include <string>

#include "klassenzimmer/server/login.h"
#include "klassenzimmer/server/school.h"

namespace kz {

void installClassPages(httplib::Server& server, School& school, Login& login);

// The pages' HTML, for the benchmark: the class's table and the topics page's body.
std::string classTableHtml(School& school, const std::string& className, const std::string& today);
std::string topicsHtml(School& school, const std::string& className);

}  // namespace kz
