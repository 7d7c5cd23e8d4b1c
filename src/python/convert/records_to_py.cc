// The converters of every document record, instantiated once here.

#include "python/convert/code_unit_py.h"

#include "python/convert/record_to_py.h"

namespace vemo::python {

// One body serves every document record by handing it to record_writing::write_record; the
// explicit instantiations below emit it once for each listed type, so other files can call to_py
// without seeing this definition.
template <DocumentRecord R>
Converted to_py(const R& record) {
  return record_writing::write_record(record);
}

Converted code_units_to_py(const std::vector<CodeUnit>& units) {
  // Each element goes through to_py<CodeUnit>, which is one of the instantiations below.
  return list_of(units, [](const CodeUnit& unit) { return to_py(unit); });
}

// Each use is an explicit instantiation definition; a record left out of the list gets no to_py of
// its own from this file.
#define VEMO_TO_PY(Type) template Converted to_py<Type>(const Type&);

VEMO_TO_PY(SourceMetadata)
VEMO_TO_PY(TargetMetadata)
VEMO_TO_PY(FileEntry)
VEMO_TO_PY(ArtifactsEntry)
VEMO_TO_PY(Files)
VEMO_TO_PY(AiVerificationStatus)
VEMO_TO_PY(AssessmentStatus)
VEMO_TO_PY(ConversionStatus)
VEMO_TO_PY(RegistrationStatus)
VEMO_TO_PY(ResyncStatus)
VEMO_TO_PY(StabilizationStatus)
VEMO_TO_PY(CodeStatus)
VEMO_TO_PY(TestingStatus)
VEMO_TO_PY(DataMigrationStatus)
VEMO_TO_PY(DataValidationStatus)
VEMO_TO_PY(DeploymentStatus)
VEMO_TO_PY(CloudStatus)
VEMO_TO_PY(Dependency)
VEMO_TO_PY(Dependencies)
VEMO_TO_PY(Planning)
VEMO_TO_PY(Issue)
VEMO_TO_PY(PartTarget)
VEMO_TO_PY(Part)
VEMO_TO_PY(ColumnDef)
VEMO_TO_PY(ParameterDef)
VEMO_TO_PY(ReturnDef)
VEMO_TO_PY(Parameters)
VEMO_TO_PY(Signature)
VEMO_TO_PY(ScriptBinding)
VEMO_TO_PY(ScriptIoFormatOptions)
VEMO_TO_PY(ScriptIoPath)
VEMO_TO_PY(ScriptIoEntry)
VEMO_TO_PY(ScriptMetadata)
VEMO_TO_PY(CodeUnit)

#undef VEMO_TO_PY

}  // namespace vemo::python
