#include "common/lernstand/store.h"

namespace lernstand {

Child chooseChild(Store& store, std::string_view name) {
  const std::vector<Child> children = store.children();
  if (!name.empty()) {
    for (const Child& c : children)
      if (c.name == name) return c;
    return {store.addChild(name), std::string(name)};
  }
  const std::string last = store.setting(kLastChild);
  for (const Child& c : children)
    if (std::to_string(c.id) == last) return c;
  if (!children.empty()) return children.front();
  constexpr std::string_view kFirstName = "Kind";
  return {store.addChild(kFirstName), std::string(kFirstName)};
}

}  // namespace lernstand
