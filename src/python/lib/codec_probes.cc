/*
 * Exposes private probe functions that push values through the Python converters so that tests can
 * check the round trip. _probe_read looks a record or enumeration name up in a fixed reader table,
 * reads the Python value as that type and converts it back. _probe_batch_result builds a
 * BatchResult from three id lists. _probe_result returns a fixed sample of a diff record.
 * codec_probes hands out one static method table that lives for the process.
 */
#include "python/lib/codec_probes.h"

#include <string_view>

#include "core/bindings/bindings.h"
#include "core/error/error.h"
#include "core/validation/script_io/script_io.h"
#include "python/binding/call.h"
#include "python/convert/code_unit_py.h"
#include "python/convert/free_form.h"
#include "python/convert/json_value.h"
#include "python/convert/result_to_py.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

// Returns an empty Ref after setting ValueError, so that a caller can report a failed read with a
// single return statement.
Ref raise_read_error(const ReadError& error) {
  PyErr_SetString(PyExc_ValueError, error.text.c_str());
  return {};
}

// Reads `obj` as T and writes the result back.
template <typename T>
Ref read_back(PyObject* obj) {
  // Any failure to read the Python object as T ends here as ValueError, before anything is written
  // back.
  auto value = from_py<T>(obj);
  if (!value) return raise_read_error(value.error());
  // Enumerations come back as their document text through enum_text, so an enum probe yields a
  // str. Records go through to_py, and return_converted turns a conversion failure into
  // RuntimeError.
  if constexpr (DocumentEnum<T>) {
    return new_str(enum_text(*value));
  } else {
    return return_converted(to_py(*value));
  }
}

// Backs the "json" entry: any free-form value is read without a schema and rebuilt with
// json_to_py.
Ref read_back_json(PyObject* obj) {
  auto value = read_free_form_value(obj);
  if (!value) return raise_read_error(value.error());
  return return_converted(json_to_py(*value));
}

// A name and a plain function pointer, which lets the reader table be constexpr.
struct Reader {
  std::string_view name;
  Ref (*read)(PyObject*);
};

// The name is the stringized type, so VEMO_READER(Issue) becomes {"Issue",
// &read_back<vemo::Issue>}, and the probe name must match the C++ type name exactly, case
// included.
#define VEMO_READER(Type) Reader{#Type, &read_back<vemo::Type>}

constexpr Reader kReaders[] = {
    VEMO_READER(CodeUnit), VEMO_READER(CodeStatus), VEMO_READER(CloudStatus),
    VEMO_READER(TestingStatus), VEMO_READER(DeploymentStatus), VEMO_READER(AiVerificationStatus),
    VEMO_READER(AssessmentStatus), VEMO_READER(StabilizationStatus), VEMO_READER(Files),
    VEMO_READER(FileEntry), VEMO_READER(SourceMetadata), VEMO_READER(TargetMetadata),
    VEMO_READER(Planning), VEMO_READER(Issue), VEMO_READER(Dependencies),
    VEMO_READER(Dependency), VEMO_READER(Signature), VEMO_READER(Parameters),
    VEMO_READER(ColumnDef), VEMO_READER(ParameterDef), VEMO_READER(ReturnDef), VEMO_READER(Part),
    VEMO_READER(PartTarget), VEMO_READER(ScriptMetadata), VEMO_READER(ScriptIoEntry),
    VEMO_READER(ScriptIoPath), VEMO_READER(ScriptIoFormatOptions), VEMO_READER(ScriptBinding),
    VEMO_READER(Kind), VEMO_READER(ObjectType), VEMO_READER(OperationStatus),
    VEMO_READER(IssueSeverity), VEMO_READER(ScriptBindingKind), VEMO_READER(ParameterDefDirection),
    VEMO_READER(ScriptIoDirection), VEMO_READER(TargetFormat), VEMO_READER(SourcePlatform),
    Reader{"json", &read_back_json},
};

#undef VEMO_READER

constexpr const char* kReadParams[] = {"record", "value"};
constexpr Signature kRead{nullptr, "_probe_read", kReadParams, 2};

// `value` read as the record or enumeration named `record` ("json": one free-form value) and
// written back as a new object; a reading error raises ValueError with its text.
Ref probe_read(PyObject*, const Arguments& args) {
  // If the record name cannot be read as text, the empty result passes straight back to the
  // caller.
  auto name = args.text(0);
  if (!name) return {};
  // The search runs in table order and the first entry with an equal name wins.
  for (const Reader& reader : kReaders) {
    // The second argument goes to the reader untouched. What it must look like depends on the
    // chosen type.
    if (reader.name == *name) return reader.read(args[1]);
  }
  PyErr_SetString(PyExc_ValueError, "no reader of that name");
  return {};
}

constexpr const char* kBatchParams[] = {"succeeded", "failed", "side_effect_ids"};
constexpr Signature kBatch{nullptr, "_probe_batch_result", kBatchParams, 3};

// A BatchResult with the given ids, each failed id with a CodeUnitNotFound error, as a dict.
Ref probe_batch_result(PyObject*, const Arguments& args) {
  // Each list is read in turn, and the first argument that fails stops the probe. A list that is
  // present but empty, or one that is absent, becomes an empty vector through value_or.
  auto succeeded = args.text_list(0);
  if (!succeeded) return {};
  auto failed = args.text_list(1);
  if (!failed) return {};
  auto side_effect_ids = args.text_list(2);
  if (!side_effect_ids) return {};
  BatchResult result;
  result.succeeded = succeeded->value_or(std::vector<std::string>{});
  result.side_effect_ids = side_effect_ids->value_or(std::vector<std::string>{});
  // Failed ids keep their order and their duplicates. Each one is paired with the error info that
  // code_unit_not_found builds for that id.
  for (const std::string& id : failed->value_or(std::vector<std::string>{})) {
    result.failed.push_back({id, Error::code_unit_not_found(id).to_error_info()});
  }
  return return_converted(to_py(result));
}

constexpr const char* kResultParams[] = {"record"};
constexpr Signature kResult{nullptr, "_probe_result", kResultParams, 1};

// A sample of the result record named `record`, as Python receives it.
Ref probe_result(PyObject*, const Arguments& args) {
  auto name = args.text(0);
  if (!name) return {};
  if (*name == "BindingsDiff") {
    // A fixed sample whose three lists are {"A","B"}, empty and {"C"}, so that the converted dict
    // shows a filled list and an empty one.
    return return_converted(to_py(bindings::BindingsDiff{{"A", "B"}, {}, {"C"}}));
  }
  if (*name == "ScriptIoDiff") {
    return return_converted(to_py(script_io::ScriptIoDiff{{"binding:IN"}, {"literal:/x"}, {}}));
  }
  PyErr_SetString(PyExc_ValueError, "no result sample of that name");
  return {};
}

}  // namespace

// The table is static because Python keeps pointers to its entries for as long as the functions
// exist. Each entry has flags 0 and no docstring.
std::span<PyMethodDef> codec_probes() {
  static PyMethodDef table[] = {
      method_entry<kRead, probe_read>(0, nullptr),
      method_entry<kBatch, probe_batch_result>(0, nullptr),
      method_entry<kResult, probe_result>(0, nullptr),
  };
  return table;
}

}  // namespace vemo::python
