#pragma once

// The keys of the dicts that the writers of records build, created once per process.

#include "python/binding/python_api.h"

#include <cstddef>
#include <iterator>
#include <string_view>
#include <tuple>

#include "python/binding/fault.h"
#include "python/binding/process_wide.h"

namespace vemo::python {

// The key of field I of a description `Info` (a record's `fields` tuple, each with a `name`),
// created on first use and shared for the life of the process (borrowed).
template <typename Info, std::size_t I>
PyObject* field_key() {
  static ProcessWide key;
  PyObject* made = key.get([] {
    const std::string_view name = std::get<I>(Info::fields).name;
    return PyUnicode_FromStringAndSize(name.data(), std::ssize(name));
  });
  if (made == nullptr) created(nullptr);  // reports the error and ends the call
  return made;
}

}  // namespace vemo::python
