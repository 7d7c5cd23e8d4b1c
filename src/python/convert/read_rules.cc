#include "python/convert/read_rules.h"

#include <algorithm>
#include <utility>

#include "core/types/json_text.h"
#include "python/binding/fault.h"
#include "python/binding/process_wide.h"

namespace vemo::python {
namespace {

// The depth of the reads in progress on this thread.
thread_local std::size_t nesting_depth = 0;

PyObject* abc_class(ProcessWide& slot, const char* name) {
  return slot.get_or_fault(
      [name]() -> PyObject* {
        Ref module = Ref::steal(PyImport_ImportModule("collections.abc"));
        if (!module) return nullptr;
        return PyObject_GetAttrString(module.get(), name);
      },
      "collections.abc." + std::string(name));
}

PyObject* interned(ProcessWide& slot, const char* text) {
  return slot.get_or_fault([text] { return PyUnicode_InternFromString(text); },
                           "an attribute name could not be created");
}

PyObject* dataclass_fields_name() {
  static ProcessWide slot;
  return interned(slot, "__dataclass_fields__");
}

PyObject* dict_name() {
  static ProcessWide slot;
  return interned(slot, "__dict__");
}

PyObject* field_type_name() {
  static ProcessWide slot;
  return interned(slot, "_field_type");
}

// dataclasses._FIELD, the marker of a field that lives on the instance.
PyObject* ordinary_field_marker() {
  static ProcessWide slot;
  return slot.get_or_fault(
      []() -> PyObject* {
        Ref module = Ref::steal(PyImport_ImportModule("dataclasses"));
        if (!module) return nullptr;
        return PyObject_GetAttrString(module.get(), "_FIELD");
      },
      "dataclasses._FIELD");
}

// Whether a value of __dataclass_fields__ stands for a ClassVar or an InitVar, which the class
// lists but its instances never hold. A field whose _field_type cannot be read counts as an
// ordinary one.
bool is_pseudo_field(PyObject* field) {
  Ref field_type = Ref::steal(PyObject_GetAttr(field, field_type_name()));
  if (!field_type) {
    PyErr_Clear();
    return false;
  }
  return field_type.get() != ordinary_field_marker();
}

// A tuple of our own with the items of `list`, a new list; an empty Ref, the error set, when
// `list` is empty (the call that made it failed) or the copy fails.
Ref own_tuple(Ref list) {
  if (!list) return list;
  return Ref::steal(PySequence_Tuple(list.get()));
}

// The names of the fields that a dataclass instance holds, in the class's order, as a tuple.
Ref instance_field_names(PyObject* fields) {
  Ref pairs = own_tuple(Ref::steal(PyDict_Items(fields)));
  if (!pairs) return pairs;
  Ref names = created(PyList_New(0));
  for (Py_ssize_t i = 0; i < PyTuple_Size(pairs.get()); ++i) {
    PyObject* pair = PyTuple_GetItem(pairs.get(), i);  // borrowed; `pairs` holds it
    if (is_pseudo_field(PyTuple_GetItem(pair, 1))) continue;
    if (PyList_Append(names.get(), PyTuple_GetItem(pair, 0)) < 0) return {};
  }
  return own_tuple(std::move(names));
}

bool is_instance(PyObject* obj, PyObject* cls) {
  const int result = PyObject_IsInstance(obj, cls);
  if (result < 0) {
    PyErr_WriteUnraisable(obj);
    return false;
  }
  return result == 1;
}

// Types whose instances never carry __dataclass_fields__: no lookup needed.
bool plain_builtin(PyObject* obj) {
  return obj == Py_None || PyDict_CheckExact(obj) || PyList_CheckExact(obj) ||
         PyTuple_CheckExact(obj) || PyUnicode_CheckExact(obj) || PyLong_CheckExact(obj) ||
         PyBool_Check(obj) || PyFloat_CheckExact(obj) || PyBytes_CheckExact(obj);
}

}  // namespace

Nesting::Nesting() {
  if (nesting_depth >= json_text::kMaxDepth) {
    status_ = fail(read_errors::message("recursion limit exceeded"));
    return;
  }
  if (Py_EnterRecursiveCall(" while reading a document") != 0) {
    // The interpreter's limit is reached, so str() of its RecursionError would fail too: the
    // text is the one that exception carries.
    PyErr_Clear();
    status_ = fail(ReadError{ReadErrorKind::kPython,
                             "RecursionError: maximum recursion depth exceeded while reading a "
                             "document"});
    return;
  }
  ++nesting_depth;
}

Nesting::~Nesting() {
  if (!status_) return;
  --nesting_depth;
  Py_LeaveRecursiveCall();
}

bool is_abc_mapping(PyObject* obj) {
  static ProcessWide slot;
  return is_instance(obj, abc_class(slot, "Mapping"));
}

bool is_abc_sequence(PyObject* obj) {
  static ProcessWide slot;
  return is_instance(obj, abc_class(slot, "Sequence"));
}

Ref dataclass_fields(PyObject* obj) {
  if (plain_builtin(obj)) return {};
  Ref fields = Ref::steal(PyObject_GetAttr(obj, dataclass_fields_name()));
  if (!fields) PyErr_Clear();
  return fields;
}

FromPy<MappingItems> MappingItems::open(PyObject* obj) {
  MappingItems items;
  if (Ref fields = dataclass_fields(obj)) {
    if (!PyDict_Check(fields.get())) return fail(read_errors::not_instance(fields.get(), "dict"));
    items.keys_ = instance_field_names(fields.get());
    if (!items.keys_) return fail(read_errors::python_error());
    items.instance_dict_ = Ref::steal(PyObject_GetAttr(obj, dict_name()));
    if (!items.instance_dict_) return fail(read_errors::python_error());
    if (!PyDict_Check(items.instance_dict_.get())) {
      return fail(read_errors::not_instance(items.instance_dict_.get(), "dict"));
    }
    items.size_ = PyTuple_Size(items.keys_.get());
    return items;
  }
  // A dict's own keys and values; a subclass may override keys(), values() and len(), so it
  // is read through them like any other mapping.
  if (PyDict_CheckExact(obj)) {
    items.keys_ = own_tuple(Ref::steal(PyDict_Keys(obj)));
    items.values_ = own_tuple(Ref::steal(PyDict_Values(obj)));
    if (!items.keys_ || !items.values_) return fail(read_errors::python_error());
    items.size_ = std::min(PyTuple_Size(items.keys_.get()), PyTuple_Size(items.values_.get()));
    return items;
  }
  if (!PyDict_Check(obj) && !is_abc_mapping(obj)) {
    return fail(read_errors::not_instance(obj, "Mapping"));
  }
  // keys() may hand out a list the mapping keeps: it is copied before values() runs.
  items.keys_ = own_tuple(Ref::steal(PyMapping_Keys(obj)));
  if (!items.keys_) return fail(read_errors::python_error());
  items.values_ = own_tuple(Ref::steal(PyMapping_Values(obj)));
  if (!items.values_) return fail(read_errors::python_error());
  // len() counts the pairs; a pair that keys() or values() lacks fails when it is reached.
  items.size_ = PyObject_Size(obj);
  if (items.size_ < 0) return fail(read_errors::python_error());
  return items;
}

Py_ssize_t MappingItems::readable() const {
  return std::min({size_, key_count(), value_count()});
}

FromPy<Ref> MappingItems::key(Py_ssize_t i) const {
  if (i >= readable()) {
    return fail(read_errors::mapping_length_mismatch(size_, key_count(), value_count()));
  }
  return Ref::borrow(PyTuple_GetItem(keys_.get(), i));
}

FromPy<Ref> MappingItems::value(Py_ssize_t i) const {
  if (values_) return Ref::borrow(PyTuple_GetItem(values_.get(), i));
  auto key = this->key(i);
  if (!key) return fail(std::move(key.error()));
  PyObject* value = PyDict_GetItemWithError(instance_dict_.get(), key->get());  // borrowed
  if (value == nullptr) {
    if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key->get());
    return fail(read_errors::python_error());
  }
  return Ref::borrow(value);
}

FromPy<std::string_view> read_key(PyObject* key) {
  if (!PyUnicode_Check(key)) return fail(read_errors::key_not_text());
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(key, &size);
  if (data == nullptr) return fail(read_errors::python_error());
  return std::string_view(data, static_cast<std::size_t>(size));
}

FromPy<std::string> read_text(PyObject* obj) {
  if (!PyUnicode_Check(obj)) return fail(read_errors::not_instance(obj, "str"));
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  if (data == nullptr) return fail(read_errors::python_error());
  return std::string(data, static_cast<std::size_t>(size));
}

FromPy<bool> read_truth(PyObject* obj) {
  const int truth = PyObject_IsTrue(obj);
  if (truth < 0) return fail(read_errors::python_error());
  return truth == 1;
}

FromPy<std::int64_t> read_integer(PyObject* obj) {
  Ref index;
  if (!PyLong_Check(obj)) {
    index = Ref::steal(PyNumber_Index(obj));
    if (!index) return fail(read_errors::python_error());
    obj = index.get();
  }
  const long long value = PyLong_AsLongLong(obj);
  if (value == -1 && PyErr_Occurred()) return fail(read_errors::python_error());
  return static_cast<std::int64_t>(value);
}

FromPy<Timestamp> read_timestamp(PyObject* obj) {
  auto text = read_text(obj);
  if (!text) return fail(std::move(text.error()));
  auto parsed = parse_timestamp(*text);
  if (!parsed) return fail(read_errors::message(std::move(parsed.error())));
  return *parsed;
}

ReadStep for_each_element(PyObject* obj, const std::function<void(std::size_t)>& size_hint,
                          const std::function<ReadStep(PyObject*)>& each) {
  if (PyList_Check(obj) || PyTuple_Check(obj) || PyUnicode_Check(obj) || is_abc_sequence(obj)) {
    const Py_ssize_t size = PyObject_Size(obj);
    if (size < 0) return fail(read_errors::python_error());
    if (holds_its_length(obj)) size_hint(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
      Ref element = Ref::steal(PySequence_GetItem(obj, i));
      if (!element) return fail(read_errors::python_error());
      if (auto step = each(element.get()); !step) return step;
    }
    return {};
  }
  if (!PyAnySet_Check(obj)) return fail(read_errors::not_instance(obj, "Sequence"));
  Ref iterator = Ref::steal(PyObject_GetIter(obj));
  if (!iterator) return fail(read_errors::python_error());
  while (Ref element = Ref::steal(PyIter_Next(iterator.get()))) {
    if (auto step = each(element.get()); !step) return step;
  }
  if (PyErr_Occurred()) return fail(read_errors::python_error());
  return {};
}

}  // namespace vemo::python
