// The JSON entry points of every record, all driven by the field tables.

#include <string_view>

#include "core/types/json_text.h"
#include "core/types/json_view.h"
#include "core/types/record_fields.h"
#include "core/types/record_reader.h"
#include "core/types/record_writer.h"

namespace vemo {
namespace {

// Declaration order must be the byte order of the JSON names: the writer relies on it for the
// key order and the object reader for its single walk.
template <DocumentRecord R>
constexpr bool names_ascending() {
  const auto& names = json_reader::FieldTable<R, JsonRef>::names;
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (!(names[i - 1] < names[i])) return false;
  }
  return true;
}

}  // namespace

#define VEMO_DEFINE_OBJECT_RECORD(Type)                                         \
  static_assert(names_ascending<Type>());                                       \
  nlohmann::json Type::to_json_value() const {                                  \
    return json_writer::write_record(*this);                                    \
  }                                                                             \
  ReadResult<Type> Type::from_json_object(JsonObject members) {                 \
    nlohmann::json value(std::move(members));                                   \
    return json_reader::read_object<Type>(JsonRef(value));                      \
  }

#define VEMO_DEFINE_RECORD(Type)                                                \
  VEMO_DEFINE_OBJECT_RECORD(Type)                                               \
  ReadResult<Type> Type::from_json_value(nlohmann::json value) {                \
    return json_reader::read_record<Type>(JsonRef(value));                      \
  }                                                                             \
  ReadResult<Type> Type::from_json_array(nlohmann::json::array_t elements) {    \
    nlohmann::json value(std::move(elements));                                  \
    return json_reader::read_array<Type>(JsonRef(value));                       \
  }

VEMO_DEFINE_RECORD(SourceMetadata)
VEMO_DEFINE_RECORD(TargetMetadata)
VEMO_DEFINE_RECORD(FileEntry)
VEMO_DEFINE_RECORD(ArtifactsEntry)
VEMO_DEFINE_RECORD(Files)
VEMO_DEFINE_RECORD(AiVerificationStatus)
VEMO_DEFINE_RECORD(AssessmentStatus)
VEMO_DEFINE_RECORD(ConversionStatus)
VEMO_DEFINE_RECORD(RegistrationStatus)
VEMO_DEFINE_RECORD(ResyncStatus)
VEMO_DEFINE_RECORD(StabilizationStatus)
VEMO_DEFINE_OBJECT_RECORD(CodeStatus)
VEMO_DEFINE_RECORD(TestingStatus)
VEMO_DEFINE_RECORD(DataMigrationStatus)
VEMO_DEFINE_RECORD(DataValidationStatus)
VEMO_DEFINE_RECORD(DeploymentStatus)
VEMO_DEFINE_OBJECT_RECORD(CloudStatus)
VEMO_DEFINE_RECORD(Dependency)
VEMO_DEFINE_RECORD(Dependencies)
VEMO_DEFINE_RECORD(Planning)
VEMO_DEFINE_RECORD(Issue)
VEMO_DEFINE_RECORD(PartTarget)
VEMO_DEFINE_RECORD(Part)
VEMO_DEFINE_RECORD(ColumnDef)
VEMO_DEFINE_RECORD(ParameterDef)
VEMO_DEFINE_RECORD(ReturnDef)
VEMO_DEFINE_RECORD(Parameters)
VEMO_DEFINE_RECORD(Signature)
VEMO_DEFINE_RECORD(ScriptBinding)
VEMO_DEFINE_RECORD(ScriptIoFormatOptions)
VEMO_DEFINE_RECORD(ScriptIoPath)
VEMO_DEFINE_RECORD(ScriptIoEntry)
VEMO_DEFINE_RECORD(ScriptMetadata)
VEMO_DEFINE_RECORD(CodeUnit)

#undef VEMO_DEFINE_RECORD
#undef VEMO_DEFINE_OBJECT_RECORD

ReadResult<CodeUnit> code_unit_from_json_text(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return CodeUnit::from_json_value(std::move(*value));
}

std::expected<void, JsonError> check_printable(const CodeUnit& document) {
  return json_writer::check_record(document, 0);
}

}  // namespace vemo
