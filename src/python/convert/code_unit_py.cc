// The converters the module's callables use, instantiated once here. The test probes reach
// the other records through record_from_py.h and record_to_py.h.

#include "python/convert/code_unit_py.h"

#include "python/binding/collector_pause.h"
#include "python/convert/record_from_py.h"
#include "python/convert/record_to_py.h"

namespace vemo::python {

template <typename T>
FromPy<T> from_py(PyObject* obj) {
  return record_reading::read_value<T>(obj);
}

template <DocumentRecord R>
Converted to_py(const R& record) {
  return record_writing::write_record(record);
}

Converted code_units_to_py(const std::vector<CodeUnit>& units) {
  // The documents are fresh dicts and lists of plain values: nothing to collect.
  const CollectorPause pause;
  return list_of(units, [](const CodeUnit& unit) { return to_py(unit); });
}

template FromPy<CodeUnit> from_py<CodeUnit>(PyObject*);
template FromPy<ScriptIoPath> from_py<ScriptIoPath>(PyObject*);
template FromPy<ScriptIoDirection> from_py<ScriptIoDirection>(PyObject*);

template Converted to_py<CodeUnit>(const CodeUnit&);

}  // namespace vemo::python
