#include "python/test_probes/codec_probes.h"

#include <cstddef>
#include <span>
#include <string_view>

#include "core/bindings/bindings.h"
#include "core/error/error.h"
#include "core/types/record_list.h"
#include "core/validation/script_io/script_io.h"
#include "python/binding/call.h"
#include "python/binding/raise.h"
#include "python/convert/free_form.h"
#include "python/convert/json_value.h"
#include "python/convert/record_from_py.h"
#include "python/convert/record_to_py.h"
#include "python/convert/result_to_py.h"
#include "python/lib/call_arguments.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

// Reads `obj` as T and writes the result back.
template <typename T>
Ref read_back(PyObject* obj) {
  auto value = record_reading::read_value<T>(obj);
  if (!value) return raise_read_error(value.error());
  return return_converted(record_writing::write_value(*value));
}

Ref read_back_json(PyObject* obj) {
  auto value = read_free_form_value(obj);
  if (!value) return raise_read_error(value.error());
  return return_converted(json_to_py(*value));
}

struct Reader {
  std::string_view name;
  Ref (*read)(PyObject*);
};

#define VEMO_READER(Type, ...) Reader{#Type, &read_back<vemo::Type>},
#define VEMO_COUNT(...) +1

constexpr Reader kReaders[] = {
    VEMO_DOCUMENT_RECORDS(VEMO_READER)  // one reader per record,
    VEMO_DOCUMENT_ENUMS(VEMO_READER)    // per enumeration,
    Reader{"json", &read_back_json},    // and one for a free-form value
};
constexpr std::size_t kRecordCount = 0 VEMO_DOCUMENT_RECORDS(VEMO_COUNT);
constexpr std::size_t kEnumCount = 0 VEMO_DOCUMENT_ENUMS(VEMO_COUNT);

#undef VEMO_COUNT
#undef VEMO_READER

Ref reader_names(std::span<const Reader> readers) {
  return return_converted(
      list_of(readers, [](const Reader& reader) { return Converted(new_str(reader.name)); }));
}

// The names of every record, and of every enumeration, that _probe_read reads.
Ref record_names(PyObject*) { return reader_names(std::span(kReaders).first(kRecordCount)); }
Ref enum_names(PyObject*) {
  return reader_names(std::span(kReaders).subspan(kRecordCount, kEnumCount));
}

constexpr const char* kReadParams[] = {"record", "value"};
constexpr Signature kRead{nullptr, "_probe_read", kReadParams, 2};

// The second argument read by the reader that the first one names.
Ref read_by_name(std::span<const Reader> readers, const Arguments& args) {
  auto name = args.text(0);
  if (!name) return {};
  for (const Reader& reader : readers) {
    if (reader.name == *name) return reader.read(args[1]);
  }
  raise_text(PyExc_ValueError, "no reader of that name");
  return {};
}

// `value` read as the record or enumeration named `record` ("json": one free-form value) and
// written back as a new object; a reading error raises ValueError with its text.
Ref probe_read(PyObject*, const Arguments& args) { return read_by_name(kReaders, args); }

constexpr const char* kBatchParams[] = {"succeeded", "failed", "side_effect_ids"};
constexpr Signature kBatch{nullptr, "_probe_batch_result", kBatchParams, 3};

// A BatchResult with the given ids, each failed id with a CodeUnitNotFound error, as a dict.
Ref probe_batch_result(PyObject*, const Arguments& args) {
  auto succeeded = args.text_list(0);
  if (!succeeded) return {};
  auto failed = args.text_list(1);
  if (!failed) return {};
  auto side_effect_ids = args.text_list(2);
  if (!side_effect_ids) return {};
  BatchResult result;
  result.succeeded = succeeded->value_or(std::vector<std::string>{});
  result.side_effect_ids = side_effect_ids->value_or(std::vector<std::string>{});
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
    return return_converted(to_py(bindings::BindingsDiff{{"A", "B"}, {}, {"C"}}));
  }
  if (*name == "ScriptIoDiff") {
    return return_converted(to_py(script_io::ScriptIoDiff{{"binding:IN"}, {"literal:/x"}, {}}));
  }
  raise_text(PyExc_ValueError, "no result sample of that name");
  return {};
}

Converted optional_text_to_py(const std::optional<std::string>& text) {
  return text ? new_str(*text) : new_none();
}

Converted pair_to_py(Ref first, Converted second) {
  if (!second) return second;
  Ref pair = created(PyTuple_New(2));
  PyTuple_SetItem(pair.get(), 0, first.release());
  PyTuple_SetItem(pair.get(), 1, second->release());
  return pair;
}

Converted updates_to_py(const UpdateList& updates) {
  return list_of(updates, [](const auto& update) {
    return pair_to_py(new_str(update.first), json_to_py(update.second));
  });
}

Converted write_options_to_py(const PyWriteOptions& options) {
  DictBuilder dict;
  dict.set("checksum_mode", optional_text_to_py(options.checksum_mode));
  return std::move(dict).finish();
}

Converted find_options_to_py(const PyFindOptions& options) {
  DictBuilder dict;
  dict.set("filter", optional_text_to_py(options.filter));
  dict.set("fields", options.fields ? texts_to_py(*options.fields) : new_none());
  dict.set("include_dependencies", new_bool(options.include_dependencies));
  if (options.bindings) {
    DictBuilder bindings;
    for (const auto& [name, value] : *options.bindings) bindings.set(new_str(name), new_str(value));
    dict.set("bindings", std::move(bindings).finish());
  } else {
    dict.set("bindings", new_none());
  }
  return std::move(dict).finish();
}

Converted provided_io_to_py(const std::vector<script_io::ProvidedIo>& provided) {
  return list_of(provided, [](const script_io::ProvidedIo& io) {
    return pair_to_py(new_str(enum_text(io.direction)), record_writing::write_record(io.path));
  });
}

// Reads `value` with one call-argument reader and writes the result back.
template <typename T, FromPy<T> (*read)(PyObject*), Converted (*write)(const T&)>
Ref argument_back(PyObject* obj) {
  auto value = read(obj);
  if (!value) return raise_read_error(value.error());
  return return_converted(write(*value));
}

using UpdateBatch = std::vector<std::pair<std::string, UpdateList>>;

Converted update_batch_to_py(const UpdateBatch& batch) {
  return list_of(batch, [](const auto& item) {
    return pair_to_py(new_str(item.first), updates_to_py(item.second));
  });
}

constexpr Reader kArgumentReaders[] = {
    {"write_options", &argument_back<PyWriteOptions, &PyWriteOptions::from_py, &write_options_to_py>},
    {"find_options", &argument_back<PyFindOptions, &PyFindOptions::from_py, &find_options_to_py>},
    {"provided", &argument_back<std::vector<script_io::ProvidedIo>, &read_provided_io,
                                 &provided_io_to_py>},
    {"updates", &argument_back<UpdateList, &read_updates, &updates_to_py>},
    {"update_batch", &argument_back<UpdateBatch, &read_update_batch, &update_batch_to_py>},
};

constexpr Signature kArgument{nullptr, "_probe_argument", kReadParams, 2};

// `value` read as the call argument named `record` and handed back as plain objects: options
// as dicts (absent values None), provided references, updates and batch items as pairs.
Ref probe_argument(PyObject*, const Arguments& args) {
  return read_by_name(kArgumentReaders, args);
}

}  // namespace

std::span<PyMethodDef> codec_probes() {
  static PyMethodDef table[] = {
      method_entry<kRead, probe_read>(0, nullptr),
      method_entry<kBatch, probe_batch_result>(0, nullptr),
      method_entry<kResult, probe_result>(0, nullptr),
      method_entry<kArgument, probe_argument>(0, nullptr),
      no_args_entry<record_names>("_record_names", nullptr),
      no_args_entry<enum_names>("_enum_names", nullptr),
  };
  return table;
}

}  // namespace vemo::python
