#pragma once

// The options of find_all.

#include <optional>
#include <string>
#include <vector>

#include "core/bindings/bindings.h"

namespace vemo {

struct FindOptions {
  // A WHERE expression of the filter language; without one every unit is returned.
  std::optional<std::string> filter{};
  // Dotted paths to keep in each returned unit. An empty list keeps only the defaulted fields.
  std::optional<std::vector<std::string>> fields{};
  // Binding name to value, substituted into the returned units after the projection.
  std::optional<bindings::BindingMap> bindings{};
  // Adds every unit the selected ones depend on, to any depth (with a filter only).
  bool include_dependencies = false;
};

}  // namespace vemo
