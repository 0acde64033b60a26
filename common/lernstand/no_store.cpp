// The web edition keeps no record yet: opening it says so, and the programs record nothing.
#include "common/lernstand/store.h"

namespace lernstand {

namespace {
StoreError unavailable() {
  return StoreError(StoreError::Kind::Unavailable, "this edition keeps no Lernstand");
}
}  // namespace

std::string recordPath() { return {}; }

std::unique_ptr<Store> openStore(OpenMode) { throw unavailable(); }

std::unique_ptr<Store> startNewRecord(std::string&) { throw unavailable(); }

}  // namespace lernstand
