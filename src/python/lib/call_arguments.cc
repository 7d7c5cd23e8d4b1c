/*
 * Reads the structured Python arguments of the registry methods into C++ records, and hands read
 * failures back as values rather than raising them. Options records are read by one table-driven
 * loop: each record type has a constant array of OptionKey entries, and read_options walks a
 * mapping's items, finds each key in the table, rejects repeats and calls that entry's reader on
 * the value. read_optional_keys accepts any subset of the keys, while provided_io_from_py then
 * requires all of them. parse_write_options and parse_checksum_mode differ: they raise the Python
 * exception themselves and return raised(). Updates are read as a free-form object, and a batch as
 * a sequence of two-element items.
 */
#include "python/lib/call_arguments.h"

#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "python/convert/code_unit_py.h"
#include "python/convert/free_form.h"
#include "python/convert/read_rules.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

// One key of an options record and the reader of its value into the record.
template <typename R>
struct OptionKey {
  std::string_view name;
  // A plain function pointer, so captureless lambdas and function template instances can fill the
  // constant tables below.
  ReadStep (*read)(R& record, PyObject* value);
};

// Reads `obj` by the mapping rule into `record`: every key must be a str, a key that names no
// entry of `keys` is dropped unread, a key met twice fails. `seen` tells which keys were given.
template <typename R, std::size_t N>
ReadStep read_options(PyObject* obj, const std::array<OptionKey<R>, N>& keys, R& record,
                      std::array<bool, N>& seen) {
  Nesting nesting;
  if (!nesting.status()) return fail(nesting.status().error());
  auto items = MappingItems::open(obj);
  if (!items) return fail(std::move(items.error()));
  for (Py_ssize_t i = 0; i < items->size(); ++i) {
    const auto key_object = items->key(i);  // `key` views its text
    if (!key_object) return fail(key_object.error());
    auto key = read_key(key_object->get());
    if (!key) return fail(std::move(key.error()));
    // Linear search over the table; index ends at N when the key names no entry.
    std::size_t index = 0;
    while (index < N && keys[index].name != *key) ++index;
    // Only a key that names an entry is checked for repeats, so an unknown key given twice is
    // dropped both times.
    if (index < N && seen[index]) return fail(read_errors::duplicate_field(keys[index].name));
    // A dataclass instance's value is looked up even for a key that is dropped.
    auto value = items->value(i);
    if (!value) return fail(std::move(value.error()));
    if (index == N) continue;
    seen[index] = true;
    // The first reader that fails ends the read; the callers below discard the partly filled
    // record.
    if (auto step = keys[index].read(record, value->get()); !step) return step;
  }
  return {};
}

// A text where None is absent.
ReadStep read_optional_text(std::optional<std::string>& out, PyObject* obj) {
  // None clears the value, so an explicit None and an omitted key both read as absent.
  if (obj == Py_None) {
    out.reset();
    return {};
  }
  auto text = read_text(obj);
  if (!text) return fail(std::move(text.error()));
  out = std::move(*text);
  return {};
}

ReadStep read_fields(PyFindOptions& options, PyObject* obj) {
  if (obj == Py_None) {
    options.fields.reset();
    return {};
  }
  auto fields = read_each<std::string>(obj, &read_text);
  if (!fields) return fail(std::move(fields.error()));
  options.fields = std::move(*fields);
  return {};
}

ReadStep read_bindings(PyFindOptions& options, PyObject* obj) {
  if (obj == Py_None) {
    options.bindings.reset();
    return {};
  }
  auto items = MappingItems::open(obj);
  if (!items) return fail(std::move(items.error()));
  std::map<std::string, std::string, std::less<>> bindings;
  // insert_or_assign keeps the last text of a name met twice; the std::less<> comparator matches
  // the type of the bindings member of PyFindOptions.
  auto step = read_items(*items, &read_text, &read_text, [&](std::string name, std::string text) {
    bindings.insert_or_assign(std::move(name), std::move(text));
  });
  if (!step) return step;
  options.bindings = std::move(bindings);
  return {};
}

// The member pointer is a template argument, so each instance is a plain function that fits
// OptionKey::read.
template <typename R, typename T, T R::*member>
ReadStep read_record_value(R& record, PyObject* obj) {
  auto value = python::from_py<T>(obj);
  if (!value) return fail(std::move(value.error()));
  record.*member = std::move(*value);
  return {};
}

// In each table the array order is the order in which read_options searches; for kProvidedIoKeys
// it also decides which missing key is reported.
constexpr std::array<OptionKey<PyWriteOptions>, 1> kWriteOptionKeys{{
    {"checksum_mode",
     [](PyWriteOptions& o, PyObject* v) { return read_optional_text(o.checksum_mode, v); }},
}};

constexpr std::array<OptionKey<PyFindOptions>, 4> kFindOptionKeys{{
    {"filter", [](PyFindOptions& o, PyObject* v) { return read_optional_text(o.filter, v); }},
    {"fields", &read_fields},
    {"include_dependencies",
     [](PyFindOptions& o, PyObject* v) -> ReadStep {
       auto truth = read_truth(v);
       if (!truth) return fail(std::move(truth.error()));
       o.include_dependencies = *truth;
       return {};
     }},
    {"bindings", &read_bindings},
}};

using script_io::ProvidedIo;

constexpr std::array<OptionKey<ProvidedIo>, 2> kProvidedIoKeys{{
    {"direction", &read_record_value<ProvidedIo, ScriptIoDirection, &ProvidedIo::direction>},
    {"path", &read_record_value<ProvidedIo, ScriptIoPath, &ProvidedIo::path>},
}};

// Reads a record whose keys are all optional.
template <typename R, std::size_t N>
FromPy<R> read_optional_keys(PyObject* obj, const std::array<OptionKey<R>, N>& keys) {
  // Value-initialised, so a key that is not given keeps its default, such as include_dependencies
  // being false.
  R record{};
  std::array<bool, N> seen{};
  if (auto step = read_options(obj, keys, record, seen); !step) return fail(std::move(step.error()));
  return record;
}

// Whether `obj` is read as a batch item: a list, tuple or other Sequence, never a set.
bool is_sequence(PyObject* obj) {
  // Lists and tuples are recognised by their own type checks before the abstract Sequence test.
  return PyList_Check(obj) || PyTuple_Check(obj) || is_abc_sequence(obj);
}

FromPy<std::pair<std::string, UpdateList>> read_batch_item(PyObject* item) {
  if (!is_sequence(item)) return fail(read_errors::not_instance(item, "Sequence"));
  const Py_ssize_t size = PySequence_Size(item);
  // PySequence_Size returns -1 with a Python error set when the length cannot be taken.
  if (size < 0) return fail(read_errors::python_error());
  // An item written as ("id",) fails here with an expected length of 2 and a found length of 1.
  if (size != 2) return fail(read_errors::sequence_length(2, static_cast<std::size_t>(size)));
  // PySequence_GetItem returns a new reference, which Ref::steal takes over.
  Ref first = Ref::steal(PySequence_GetItem(item, 0));
  if (!first) return fail(read_errors::python_error());
  auto id = read_text(first.get());
  if (!id) return fail(std::move(id.error()));
  Ref second = Ref::steal(PySequence_GetItem(item, 1));
  if (!second) return fail(read_errors::python_error());
  auto updates = read_updates(second.get());
  if (!updates) return fail(std::move(updates.error()));
  return std::pair{std::move(*id), std::move(*updates)};
}

}  // namespace

FromPy<PyWriteOptions> PyWriteOptions::from_py(PyObject* obj) {
  return read_optional_keys(obj, kWriteOptionKeys);
}

FromPy<PyFindOptions> PyFindOptions::from_py(PyObject* obj) {
  return read_optional_keys(obj, kFindOptionKeys);
}

// Callable only on an rvalue, so the caller must move the options; filter, fields and bindings are
// moved out.
FindOptions PyFindOptions::to_find_options() && {
  return {.filter = std::move(filter),
          .fields = std::move(fields),
          .bindings = std::move(bindings),
          .include_dependencies = include_dependencies};
}

PyResult<ChecksumMode> parse_checksum_mode(std::string_view text) {
  auto mode = ChecksumMode::parse(text);
  if (!mode) {
    raise_vemo_error(std::move(mode.error()));
    return raised();
  }
  return *mode;
}

PyResult<WriteOptions> parse_write_options(PyObject* options) {
  // A null options is the omitted argument.
  if (options == nullptr || options == Py_None) return WriteOptions{};
  auto read = PyWriteOptions::from_py(options);
  if (!read) {
    raise_read_error(read.error());
    return raised();
  }
  // An absent or None checksum_mode gives the default options without parsing any text.
  if (!read->checksum_mode) return WriteOptions{};
  auto mode = parse_checksum_mode(*read->checksum_mode);
  // parse_checksum_mode has already raised VemoError, so only the raised state is passed on.
  if (!mode) return raised();
  return WriteOptions{.checksum_mode = *mode};
}

FromPy<std::vector<CodeUnit>> read_code_units(PyObject* obj) {
  return read_each<CodeUnit>(obj, &python::from_py<CodeUnit>);
}

FromPy<script_io::ProvidedIo> provided_io_from_py(PyObject* obj) {
  script_io::ProvidedIo record{};
  std::array<bool, 2> seen{};
  if (auto step = read_options(obj, kProvidedIoKeys, record, seen); !step) {
    return fail(std::move(step.error()));
  }
  // The direction is checked first, so a record with neither key reports the direction.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i]) {
      return fail(read_errors::message(fmt::format("missing field `{}`", kProvidedIoKeys[i].name)));
    }
  }
  return record;
}

FromPy<UpdateList> read_updates(PyObject* obj) {
  auto object = read_free_form_object(obj);
  if (!object) return fail(std::move(object.error()));
  // The object keeps its keys in ascending byte order.
  UpdateList updates;
  // Each key becomes exactly one pair, so the object's size is the final length.
  updates.reserve(object->size());
  for (auto& [path, value] : *object) updates.emplace_back(path, std::move(value));
  return updates;
}

FromPy<std::vector<std::pair<std::string, UpdateList>>> read_update_batch(PyObject* obj) {
  // Each item must be a two-element sequence holding an id text and an updates mapping, as
  // read_batch_item reads it.
  return read_each<std::pair<std::string, UpdateList>>(obj, &read_batch_item);
}

FromPy<std::vector<script_io::ProvidedIo>> read_provided_io(PyObject* obj) {
  return read_each<script_io::ProvidedIo>(obj, &provided_io_from_py);
}

}  // namespace vemo::python
