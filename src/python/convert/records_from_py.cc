// The readers of every document record and enumeration, instantiated once here.

#include "python/convert/code_unit_py.h"

#include "python/convert/record_from_py.h"

namespace vemo::python {

// Chooses the reader at compile time: an enumeration is read from its text or a one-key mapping,
// and anything else is read as a record by the mapping rule, which takes one Nesting level.
template <typename T>
FromPy<T> from_py(PyObject* obj) {
  // Only the chosen branch is instantiated, so read_record is never instantiated for an
  // enumeration type.
  if constexpr (DocumentEnum<T>) {
    return record_reading::read_enum<T>(obj);
  } else {
    return record_reading::read_record<T>(obj);
  }
}

// Each use explicitly instantiates from_py for one type in this file, so callers that see only the
// declaration in code_unit_py.h link against these definitions.
#define VEMO_FROM_PY(Type) template FromPy<Type> from_py<Type>(PyObject*);

// Records come first, then enumerations; a type left out of these lists is not instantiated here.
VEMO_FROM_PY(SourceMetadata)
VEMO_FROM_PY(TargetMetadata)
VEMO_FROM_PY(FileEntry)
VEMO_FROM_PY(ArtifactsEntry)
VEMO_FROM_PY(Files)
VEMO_FROM_PY(AiVerificationStatus)
VEMO_FROM_PY(AssessmentStatus)
VEMO_FROM_PY(ConversionStatus)
VEMO_FROM_PY(RegistrationStatus)
VEMO_FROM_PY(ResyncStatus)
VEMO_FROM_PY(StabilizationStatus)
VEMO_FROM_PY(CodeStatus)
VEMO_FROM_PY(TestingStatus)
VEMO_FROM_PY(DataMigrationStatus)
VEMO_FROM_PY(DataValidationStatus)
VEMO_FROM_PY(DeploymentStatus)
VEMO_FROM_PY(CloudStatus)
VEMO_FROM_PY(Dependency)
VEMO_FROM_PY(Dependencies)
VEMO_FROM_PY(Planning)
VEMO_FROM_PY(Issue)
VEMO_FROM_PY(PartTarget)
VEMO_FROM_PY(Part)
VEMO_FROM_PY(ColumnDef)
VEMO_FROM_PY(ParameterDef)
VEMO_FROM_PY(ReturnDef)
VEMO_FROM_PY(Parameters)
VEMO_FROM_PY(Signature)
VEMO_FROM_PY(ScriptBinding)
VEMO_FROM_PY(ScriptIoFormatOptions)
VEMO_FROM_PY(ScriptIoPath)
VEMO_FROM_PY(ScriptIoEntry)
VEMO_FROM_PY(ScriptMetadata)
VEMO_FROM_PY(CodeUnit)

VEMO_FROM_PY(Kind)
VEMO_FROM_PY(ObjectType)
VEMO_FROM_PY(OperationStatus)
VEMO_FROM_PY(SourcePlatform)
VEMO_FROM_PY(SourceFormat)
VEMO_FROM_PY(TargetFormat)
VEMO_FROM_PY(IssueSeverity)
VEMO_FROM_PY(ScriptBindingKind)
VEMO_FROM_PY(ParameterDefDirection)
VEMO_FROM_PY(ScriptIoDirection)
VEMO_FROM_PY(ScriptIoFormat)
VEMO_FROM_PY(ScriptIoPathKind)
VEMO_FROM_PY(ScriptIoProjection)
VEMO_FROM_PY(ScriptIoReachability)

#undef VEMO_FROM_PY

}  // namespace vemo::python
