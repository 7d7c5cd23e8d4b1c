#pragma once

// Binding the arguments of a call to a callable's parameter list, and extracting parameters
// directly (texts, a list of texts, a mapping of texts). Every TypeError that a caller sees
// for a misfit argument is raised here.

#include "python/binding/python_api.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/binding/ref.h"

namespace vemo::python {

// The parameters of one callable. Every parameter may be given by position or by keyword; the
// first `required` ones have no default.
struct Signature {
  const char* owner;  // the class of a method; null for a module function
  const char* name;
  std::span<const char* const> params;
  std::size_t required;

  // "CodeUnitRegistry.update()" or "validate_bindings()", as messages name the callable.
  std::string full_name() const;
};

inline constexpr std::size_t kMaxParams = 8;

// The arguments of one call, bound to a signature. Each bound value is held by a reference of
// its own: the caller's code that a body runs may empty the dict the keywords came in.
class Arguments {
 public:
  explicit Arguments(const Signature& signature) : signature_(signature) {}

  // Binds the positional tuple and the keyword dict (null when none were given). Fails with
  // TypeError when too many positional arguments, an unknown keyword, a parameter given twice
  // or a missing required parameter.
  [[nodiscard]] PyResult<void> bind(PyObject* args, PyObject* kwargs);

  // The argument of parameter `index` (borrowed, alive as long as these arguments), or null
  // when it was omitted.
  PyObject* operator[](std::size_t index) const { return values_[index].get(); }

  // Direct extraction of parameter `index`. A misfit raises TypeError
  // "argument '<name>': <why>"; other failures (a str that is not valid UTF-8) pass unchanged.
  // A text: an instance of str.
  [[nodiscard]] PyResult<std::string> text(std::size_t index) const;
  // A text, `fallback` when omitted; None is refused like any other non-text.
  [[nodiscard]] PyResult<std::string> text_or(std::size_t index, std::string_view fallback) const;
  // A text where None or omission means absent.
  [[nodiscard]] PyResult<std::optional<std::string>> optional_text(std::size_t index) const;
  // None or omission (absent), or a sequence other than str whose items are texts.
  [[nodiscard]] PyResult<std::optional<std::vector<std::string>>> text_list(
      std::size_t index) const;
  // An instance of dict whose keys and values are texts.
  [[nodiscard]] PyResult<std::map<std::string, std::string>> text_map(std::size_t index) const;
  // None or omission (null), or an instance of dict (borrowed).
  [[nodiscard]] PyResult<PyObject*> optional_dict(std::size_t index) const;

 private:
  const char* name_of(std::size_t index) const { return signature_.params[index]; }

  const Signature& signature_;
  std::array<Ref, kMaxParams> values_;
};

}  // namespace vemo::python
