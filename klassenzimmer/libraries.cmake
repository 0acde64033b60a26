# Debian's libraries of the server and the sync, found once for every folder that uses them.
include_guard(GLOBAL)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET GLOBAL libpq)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET GLOBAL avahi-client)
find_package(nlohmann_json 3.10 REQUIRED GLOBAL)
