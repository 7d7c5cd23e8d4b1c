#pragma once

// Small units for dependency tests: an id and the ids its entries name.

#include <initializer_list>
#include <string>

#include "core/types/records.h"

namespace vemo::testing {

inline Dependency entry(std::string id) { return Dependency{.id = std::move(id)}; }

// A unit whose unit-level `dependsOn` names `depends_on`; no `dependencies` when empty.
inline CodeUnit unit(std::string id, std::initializer_list<const char*> depends_on = {}) {
  CodeUnit result{.id = std::move(id)};
  if (depends_on.size() == 0) return result;
  result.dependencies = Dependencies{};
  for (const char* name : depends_on) result.dependencies->depends_on.push_back(entry(name));
  return result;
}

// The unit with one more part, whose `dependsOn` names `depends_on`.
inline CodeUnit with_part(CodeUnit unit, std::initializer_list<const char*> depends_on) {
  Part part{.dependencies = Dependencies{}};
  for (const char* name : depends_on) part.dependencies->depends_on.push_back(entry(name));
  if (!unit.parts) unit.parts.emplace();
  unit.parts->push_back(std::move(part));
  return unit;
}

}  // namespace vemo::testing
