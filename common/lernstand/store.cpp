/*
 * Picks the child a run belongs to: by name if one is given, else by the last id stored, else the
 * first in the list.
 */
#include "common/lernstand/store.h"

namespace lernstand {

std::optional<Child> chosenChild(Store& store, std::string_view name) {
  const std::vector<Child> children = store.children();
  if (!name.empty()) {
    for (const Child& c : children)
      if (c.name == name) return c;
    // An unknown name never falls back to another child, so chooseChild adds it.
    return std::nullopt;
  }
  const std::string last = store.setting(kLastChild);
  for (const Child& c : children)
    if (std::to_string(c.id) == last) return c;
  if (!children.empty()) return children.front();
  return std::nullopt;
}

Child chooseChild(Store& store, std::string_view name) {
  if (auto c = chosenChild(store, name)) return *c;
  const std::string_view newName = name.empty() ? std::string_view("Kind") : name;
  return {store.addChild(newName), std::string(newName)};
}

}  // namespace lernstand
