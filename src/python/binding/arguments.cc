/*
 * Binds a Python call's positional tuple and keyword dict to a Signature's parameter slots, then
 * reads bound values as C++ texts, text lists and text maps. bind fills values_ in three steps:
 * positional items first, then each keyword found by a scan of params, then a check that every
 * required slot is filled. Each misfit raises a TypeError worded like the interpreter's own. The
 * readers go through read_text, read_text_list or read_text_map and then through named, which puts
 * the argument's name in front of a TypeError. Asking for a required parameter that has no bound
 * value throws Fault instead.
 */
#include "python/binding/arguments.h"

#include <fmt/format.h>

#include "python/binding/fault.h"
#include "python/binding/object_text.h"
#include "python/binding/raise.h"
#include "python/binding/sequence_length.h"

namespace vemo::python {
namespace {

std::unexpected<Raised> raise_type_error(std::string_view text) {
  raise_text(PyExc_TypeError, text);
  return raised();
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'".
std::string quoted_list(const std::vector<const char*>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Two names are joined by " and "; three or more get ", " with ", and " before the last. For
    // example, with {a, b, c}, i=1 adds ", " and i=2 adds ", and ".
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += fmt::format("'{}'", names[i]);
  }
  return out;
}

std::unexpected<Raised> refuse_too_many(const Signature& signature, Py_ssize_t given) {
  const char* verb = given == 1 ? "was" : "were";
  // When every parameter is required the count is exact. Otherwise a range is named: with 1 of 3
  // required and 4 given, the text is "takes from 1 to 3 positional arguments but 4 were given".
  if (signature.required == signature.params.size()) {
    return raise_type_error(fmt::format("{} takes {} positional arguments but {} {} given",
                                        signature.full_name(), signature.params.size(), given,
                                        verb));
  }
  return raise_type_error(
      fmt::format("{} takes from {} to {} positional arguments but {} {} given",
                  signature.full_name(), signature.required, signature.params.size(), given, verb));
}

// The wrong type of value for a directly extracted parameter expecting `expected`.
std::unexpected<Raised> refuse(PyObject* value, const char* expected) {
  // None gets its own wording rather than its type's name.
  if (value == Py_None) {
    return raise_type_error(fmt::format("'None' is not an instance of '{}'", expected));
  }
  return raise_type_error(
      fmt::format("'{}' object is not an instance of '{}'", type_qualname(value), expected));
}

PyResult<std::string> read_text(PyObject* value) {
  if (!PyUnicode_Check(value)) return refuse(value, "str");
  Py_ssize_t size = 0;
  // On failure the error set by the conversion is returned as it is and is not turned into a
  // TypeError.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return raised();
  return std::string(data, static_cast<std::size_t>(size));
}

PyResult<std::vector<std::string>> read_text_list(PyObject* value) {
  // A str is itself a sequence of texts, so without this check "abc" would be read as ["a", "b",
  // "c"].
  if (PyUnicode_Check(value)) return raise_type_error("Can't extract `str` to `Vec`");
  if (!PySequence_Check(value)) return refuse(value, "Sequence");
  Py_ssize_t size = PySequence_Size(value);
  if (size < 0) return raised();
  std::vector<std::string> texts;
  if (holds_its_length(value)) texts.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    // PySequence_GetItem returns a new reference, so it is stolen. A failing item lookup returns
    // its error.
    Ref item = Ref::steal(PySequence_GetItem(value, i));
    if (!item) return raised();
    auto text = read_text(item.get());
    // A non-str item fails with the TypeError from refuse, which the caller's named() then
    // prefixes.
    if (!text) return raised();
    texts.push_back(std::move(*text));
  }
  return texts;
}

PyResult<std::map<std::string, std::string>> read_text_map(PyObject* value) {
  if (!PyDict_Check(value)) return refuse(value, "dict");
  std::map<std::string, std::string> texts;
  Py_ssize_t position = 0;
  PyObject *key = nullptr, *item = nullptr;  // borrowed
  // PyDict_Next gives borrowed key and value pointers. The std::map orders entries by key text,
  // not in the dict's order.
  while (PyDict_Next(value, &position, &key, &item)) {
    auto key_text = read_text(key);
    if (!key_text) return raised();
    auto item_text = read_text(item);
    if (!item_text) return raised();
    texts.insert_or_assign(std::move(*key_text), std::move(*item_text));
  }
  return texts;
}

// Replaces a pending TypeError by TypeError "argument '<name>': <its text>" with the same
// cause. Any other pending exception stays as it is.
void name_the_argument(const char* name) {
  // Only TypeErrors are reworded, so other errors, such as one from a failed UTF-8 conversion,
  // keep their type and text.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // Normalizing makes `value` an exception instance, which str() and PyException_GetCause need.
  PyErr_NormalizeException(&type, &value, &traceback);
  // These refs release the original exception when the function returns. Its traceback is dropped.
  Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value), tb_ref = Ref::steal(traceback);
  std::string text =
      fmt::format("argument '{}': {}", name, str_or(value, "<exception str() failed>"));
  Ref replacement = created(PyObject_CallFunction(PyExc_TypeError, "s#", text.data(),
                                                  static_cast<Py_ssize_t>(text.size())));
  // PyException_GetCause returns a new reference, and PyException_SetCause takes it over.
  if (PyObject* cause = PyException_GetCause(value)) {
    PyException_SetCause(replacement.get(), cause);  // steals the new reference
  }
  PyErr_SetObject(PyExc_TypeError, replacement.get());
}

template <typename T>
PyResult<T> named(const char* name, PyResult<T> result) {
  if (!result) name_the_argument(name);
  return result;
}

}  // namespace

std::string Signature::full_name() const {
  // For example, owner "CodeUnitRegistry" and name "update" give "CodeUnitRegistry.update()"; a
  // null owner gives "validate_bindings()".
  if (owner == nullptr) return fmt::format("{}()", name);
  return fmt::format("{}.{}()", owner, name);
}

PyResult<void> Arguments::bind(PyObject* args, PyObject* kwargs) {
  const std::size_t count = signature_.params.size();
  // values_ has only kMaxParams slots, so a longer signature would index past it. This is a
  // binding fault, not a caller's error.
  if (count > kMaxParams) throw Fault("a callable has more parameters than the binder holds");
  // A null tuple means no positional arguments. PyTuple_Size gives -1 with an error set for a
  // non-tuple.
  const Py_ssize_t given = args == nullptr ? 0 : PyTuple_Size(args);
  if (given < 0) return raised();
  // This check runs before any copying, so the index in the copy loop stays below count.
  if (static_cast<std::size_t>(given) > count) return refuse_too_many(signature_, given);
  for (Py_ssize_t i = 0; i < given; ++i) {
    // PyTuple_GetItem returns a borrowed pointer, so the slot takes a reference of its own.
    values_[static_cast<std::size_t>(i)] = Ref::borrow(PyTuple_GetItem(args, i));
  }

  Py_ssize_t position = 0;
  PyObject *keyword = nullptr, *value = nullptr;  // borrowed
  while (kwargs != nullptr && PyDict_Next(kwargs, &position, &keyword, &value)) {
    if (!PyUnicode_Check(keyword)) return raise_type_error("keywords must be strings");
    std::size_t index = 0;
    // The scan is linear over at most kMaxParams names and compares the keyword with each ASCII
    // parameter name.
    while (index < count &&
           PyUnicode_CompareWithASCIIString(keyword, signature_.params[index]) != 0) {
      ++index;
    }
    if (index == count) {
      // The keyword is converted to quote it in the message. If the conversion fails, that error
      // is raised instead.
      auto text = read_text(keyword);
      if (!text) return raised();
      return raise_type_error(fmt::format("{} got an unexpected keyword argument '{}'",
                                          signature_.full_name(), *text));
    }
    // Dict keys are unique, so a filled slot here means the parameter was also given by position.
    // For example, f("a", path="b") with params {"path"} fails here.
    if (values_[index]) {
      return raise_type_error(fmt::format("{} got multiple values for argument '{}'",
                                          signature_.full_name(), signature_.params[index]));
    }
    values_[index] = Ref::borrow(value);
  }

  std::vector<const char*> missing;
  // Only the first `required` slots are checked. Later omitted slots stay empty for text_or,
  // optional_text and the other readers to treat as absent.
  for (std::size_t i = 0; i < signature_.required; ++i) {
    if (!values_[i]) missing.push_back(signature_.params[i]);
  }
  if (missing.empty()) return {};
  // For example, two missing parameters give "X() missing 2 required positional arguments: 'a' and
  // 'b'".
  return raise_type_error(fmt::format("{} missing {} required positional {}: {}",
                                      signature_.full_name(), missing.size(),
                                      missing.size() == 1 ? "argument" : "arguments",
                                      quoted_list(missing)));
}

PyResult<std::string> Arguments::text(std::size_t index) const {
  PyObject* value = (*this)[index];
  // text() is for required parameters, so a missing value here is a fault in the binding, not a
  // caller's TypeError.
  if (value == nullptr) throw Fault(fmt::format("parameter '{}' has no argument", name_of(index)));
  return named(name_of(index), read_text(value));
}

PyResult<std::string> Arguments::text_or(std::size_t index, std::string_view fallback) const {
  // Only omission takes the fallback. A None that was passed goes on to text() and is refused.
  if (!values_[index]) return std::string(fallback);
  return text(index);
}

PyResult<std::optional<std::string>> Arguments::optional_text(std::size_t index) const {
  PyObject* value = (*this)[index];
  // None and omission both give an empty optional.
  if (value == nullptr || value == Py_None) return std::optional<std::string>();
  auto text = named(name_of(index), read_text(value));
  if (!text) return raised();
  return std::optional<std::string>(std::move(*text));
}

PyResult<std::optional<std::vector<std::string>>> Arguments::text_list(std::size_t index) const {
  PyObject* value = (*this)[index];
  if (value == nullptr || value == Py_None) return std::optional<std::vector<std::string>>();
  // A failure has the argument's name added before the optional wrapping is skipped.
  auto texts = named(name_of(index), read_text_list(value));
  if (!texts) return raised();
  return std::optional<std::vector<std::string>>(std::move(*texts));
}

PyResult<std::map<std::string, std::string>> Arguments::text_map(std::size_t index) const {
  PyObject* value = (*this)[index];
  if (value == nullptr) throw Fault(fmt::format("parameter '{}' has no argument", name_of(index)));
  return named(name_of(index), read_text_map(value));
}

PyResult<PyObject*> Arguments::optional_dict(std::size_t index) const {
  PyObject* value = (*this)[index];
  // The returned dict pointer is borrowed and stays valid while these Arguments hold it.
  if (value == nullptr || value == Py_None) return nullptr;
  if (PyDict_Check(value)) return value;
  // The template argument is named because refuse returns std::unexpected, from which
  // PyResult<PyObject*> cannot be deduced.
  return named<PyObject*>(name_of(index), refuse(value, "dict"));
}

}  // namespace vemo::python
