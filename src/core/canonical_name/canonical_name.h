#pragma once

// Canonical names: the computed identifier of each side of a code unit, stored in
// `source.canonicalName` and `target.canonicalName`. Database objects are named by their dotted
// qualified name ("D.S.P.PROC(VARCHAR,NUMBER)"); scripts and ETL packages by platform, format and
// file path ("teradata:bteq:source/etl/load.bteq"). Every input is used exactly as stored: no
// trimming, no change of case, no quoting of dots. None of these functions fails; a side that
// cannot be named has no name. All are pure and may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/enums.h"
#include "core/types/records.h"

namespace vemo::canonical_name {

enum class Side : std::uint8_t { kSource, kTarget };

// The inputs of the database-object form. `package` only ever comes from the source side;
// `arguments` is null when the unit has no `signature.parameters`.
struct ObjectNameParts {
  std::optional<std::string_view> database{};
  std::optional<std::string_view> schema{};
  std::optional<std::string_view> package{};
  std::optional<std::string_view> name{};
  std::optional<ObjectType> object_type{};
  const std::vector<ParameterDef>* arguments = nullptr;
};

// The name of one side of `unit`: the file form for scripts and ETL packages, the dotted form
// for every other kind (or none). No result when the side cannot be named; a present result may
// be empty.
[[nodiscard]] std::optional<std::string> compute_canonical_name(const CodeUnit& unit, Side side);

// The database-object form. No result only when a name is required (object types other than
// `database` and `schema`) and absent. Routines (`function`, `procedure`) given arguments with
// types get the suffix "(T1,T2)"; without any type they get no parentheses.
[[nodiscard]] std::optional<std::string> dotted_name(const ObjectNameParts& parts, Side side);

// The argument types of a routine signature in list order: `type` on the source side,
// `targetType` on the target side, each cut before its first "(". Arguments without that field
// are left out. The views point into `arguments`.
[[nodiscard]] std::vector<std::string_view> argument_types(
    const std::vector<ParameterDef>& arguments, Side side);

// Recomputes both `canonicalName` fields of `unit` from its other fields (the stored names play
// no part). A side the unit lacks stays absent; a side without a name loses its `canonicalName`.
void refresh_canonical_names(CodeUnit& unit);

}  // namespace vemo::canonical_name
