#pragma once

// Every record and enumeration of a code-unit document, listed once. Code that needs one line
// per type expands a list with a macro of its own:
//   #define VEMO_DEFINE(Type, Form) ...
//   VEMO_DOCUMENT_RECORDS(VEMO_DEFINE)
// The names are those of namespace vemo: qualify them (vemo::Type) when expanding elsewhere.
// record_json.cc checks at compile time that the lists hold exactly the types a CodeUnit is
// made of, so a record added to the field tables and not here fails to build.

#include <tuple>

// The records in the order of records.h. X(Type, Form): Form is Record (read from an object or
// by position) or ObjectRecord (read from an object only; keeps unknown members in `extra`).
#define VEMO_DOCUMENT_RECORDS(X)   \
  X(SourceMetadata, Record)        \
  X(TargetMetadata, Record)        \
  X(FileEntry, Record)             \
  X(ArtifactsEntry, Record)        \
  X(Files, Record)                 \
  X(AiVerificationStatus, Record)  \
  X(AssessmentStatus, Record)      \
  X(ConversionStatus, Record)      \
  X(RegistrationStatus, Record)    \
  X(ResyncStatus, Record)          \
  X(StabilizationStatus, Record)   \
  X(CodeStatus, ObjectRecord)      \
  X(TestingStatus, Record)         \
  X(DataMigrationStatus, Record)   \
  X(DataValidationStatus, Record)  \
  X(DeploymentStatus, Record)      \
  X(CloudStatus, ObjectRecord)     \
  X(Dependency, Record)            \
  X(Dependencies, Record)          \
  X(Planning, Record)              \
  X(Issue, Record)                 \
  X(PartTarget, Record)            \
  X(Part, Record)                  \
  X(ColumnDef, Record)             \
  X(ParameterDef, Record)          \
  X(ReturnDef, Record)             \
  X(Parameters, Record)            \
  X(Signature, Record)             \
  X(ScriptBinding, Record)         \
  X(ScriptIoFormatOptions, Record) \
  X(ScriptIoPath, Record)          \
  X(ScriptIoEntry, Record)         \
  X(ScriptMetadata, Record)        \
  X(CodeUnit, Record)

// The enumerations in the order of enums.h. X(Type).
#define VEMO_DOCUMENT_ENUMS(X) \
  X(Kind)                      \
  X(ObjectType)                \
  X(OperationStatus)           \
  X(IssueSeverity)             \
  X(SourcePlatform)            \
  X(SourceFormat)              \
  X(TargetFormat)              \
  X(ScriptBindingKind)         \
  X(ParameterDefDirection)     \
  X(ScriptIoDirection)         \
  X(ScriptIoFormat)            \
  X(ScriptIoPathKind)          \
  X(ScriptIoProjection)        \
  X(ScriptIoReachability)

// The types of one list as a std::tuple type, for code that walks them with templates:
// VEMO_TUPLE_OF(VEMO_DOCUMENT_ENUMS) is std::tuple<Kind, ObjectType, ...>. Unevaluated.
#define VEMO_TUPLE_ELEMENT(Type, ...) std::tuple<Type>(),
#define VEMO_TUPLE_OF(LIST) decltype(std::tuple_cat(LIST(VEMO_TUPLE_ELEMENT) std::tuple<>()))
