#pragma once

// Class objects built from a type spec, and the instances of the classes that wrap one core
// value. Such a class cannot be subclassed or called, and its instances have no dictionary and
// no weak references: only the static methods that build the core value make instances.

#include "python/binding/python_api.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "python/binding/process_wide.h"
#include "python/binding/ref.h"

namespace vemo::python {

// The object layout of a class wrapping a T.
template <typename T>
struct Instance {
  PyObject head;
  alignas(T) unsigned char storage[sizeof(T)];  // the T, built by placement new
  std::size_t borrows;                          // shared borrows held by running calls

  T& value() { return *std::launder(reinterpret_cast<T*>(storage)); }
};

struct ClassSpec {
  const char* module;  // the class's __module__; the type name itself has no module part
  const char* name;
  const char* doc;
  int basicsize;
  destructor dealloc;
  PyMethodDef* methods;  // null, or static storage ending in a {nullptr} entry
};

// A new class object, or null with the Python error set.
PyObject* create_class(const ClassSpec& spec);

// The PyType_Spec of a class whose instances wrap a T.
template <typename T>
ClassSpec wrapper_class_spec(const char* module, const char* name, const char* doc,
                             PyMethodDef* methods);

// The class wrapping a T with the methods of `methods()`, made once for the process in `slot`
// (borrowed); null with the Python error set when it cannot be made.
template <typename T>
PyObject* wrapper_class(ProcessWide& slot, const char* module, const char* name, const char* doc,
                        PyMethodDef* (*methods)()) {
  return slot.get(
      [=] { return create_class(wrapper_class_spec<T>(module, name, doc, methods())); });
}

// Wraps `value` in a new instance of `cls`, a class made from wrapper_class_spec<T>. When the
// allocation fails, `value` is released at once and the empty Ref leaves the allocation's
// exception set.
template <typename T>
Ref new_instance(PyObject* cls, T value) {
  static_assert(std::is_nothrow_move_constructible_v<T>);
  auto* type = reinterpret_cast<PyTypeObject*>(cls);
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  Ref obj = Ref::steal(alloc(type, 0));
  if (!obj) return obj;
  auto* instance = reinterpret_cast<Instance<T>*>(obj.get());
  new (instance->storage) T(std::move(value));
  instance->borrows = 0;
  return obj;
}

// The wrapped value of `self`, which must be an instance of `cls` (or of a subclass);
// otherwise TypeError "'<type of self>' object is not an instance of '<class>'".
template <typename T>
PyResult<Instance<T>*> instance_of(PyObject* self, PyObject* cls);

// A shared borrow of an instance for the duration of one call.
template <typename T>
class SharedBorrow {
 public:
  explicit SharedBorrow(Instance<T>* instance) : instance_(instance) { ++instance_->borrows; }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  ~SharedBorrow() { --instance_->borrows; }

  T& operator*() const { return instance_->value(); }
  T* operator->() const { return &instance_->value(); }

 private:
  Instance<T>* instance_;
};

namespace detail {

std::unexpected<Raised> refuse_foreign_self(PyObject* self, PyObject* cls);

// Destroys the wrapped value and frees the object through its own type's free slot. Nothing
// here may run Python code: no file or Python object is held by a wrapped value.
template <typename T>
void dealloc_instance(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<Instance<T>*>(self)->value().~T();
  auto free_object = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_object(self);
  Py_DECREF(type);  // an instance of a heap type holds a reference to it
}

}  // namespace detail

template <typename T>
ClassSpec wrapper_class_spec(const char* module, const char* name, const char* doc,
                             PyMethodDef* methods) {
  return {module, name, doc, static_cast<int>(sizeof(Instance<T>)), &detail::dealloc_instance<T>,
          methods};
}

template <typename T>
PyResult<Instance<T>*> instance_of(PyObject* self, PyObject* cls) {
  if (!PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(cls))) {
    return detail::refuse_foreign_self(self, cls);
  }
  return reinterpret_cast<Instance<T>*>(self);
}

}  // namespace vemo::python
