/*
 * Builds the canonical name of each side of a code unit. Script and ETL units get the file form
 * "platform:format:path", built from the side's metadata and its file record. Every other kind
 * gets a dotted object name from database, schema, package and name, with a list of argument types
 * for routines. refresh_canonical_names computes both names and then stores each one on the side
 * that exists.
 */
#include "core/canonical_name/canonical_name.h"

#include <cstddef>
#include <utility>

namespace vemo::canonical_name {
namespace {

// The word that stands for the target platform in the file form of a target name.
constexpr std::string_view kTargetPlatform = "quillmore";
// Stands for the schema of an object qualified by its database alone.
constexpr std::string_view kUnknownSchema = "UNKNOWN_SCHEMA";

// The views borrow from the unit and stay valid only while it lives.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// "platform:format:path", the name of a script or ETL side.
std::string file_name(std::string_view platform, std::string_view format, std::string_view path) {
  std::string out;
  // The extra two bytes are for the two colons.
  out.reserve(platform.size() + format.size() + path.size() + 2);
  out.append(platform).append(":").append(format).append(":").append(path);
  return out;
}

std::optional<std::string> source_file_name(const CodeUnit& unit) {
  const auto& source = unit.source;
  // A file name needs the platform, the format and the file path; if any one is absent, there is
  // no name.
  if (!unit.files || !source || !source->platform || !source->format) return std::nullopt;
  const auto& file = unit.files->source;
  if (!file || !file->path) return std::nullopt;
  return file_name(enum_text(*source->platform), enum_text(*source->format), *file->path);
}

std::optional<std::string> target_file_name(const CodeUnit& unit) {
  const auto& target = unit.target;
  // The target side reads files->converted instead of files->source and never reads a platform
  // from its metadata; kTargetPlatform fills that slot, giving "quillmore:f:p" for format f and
  // path p.
  if (!unit.files || !target || !target->format) return std::nullopt;
  const auto& file = unit.files->converted;
  if (!file || !file->path) return std::nullopt;
  return file_name(kTargetPlatform, enum_text(*target->format), *file->path);
}

const std::vector<ParameterDef>* routine_arguments(const CodeUnit& unit) {
  // A null return means there is no signature, so no argument list is appended.
  if (!unit.signature || !unit.signature->parameters) return nullptr;
  return &unit.signature->parameters->arguments;
}

std::optional<std::string> source_object_name(const CodeUnit& unit) {
  if (!unit.source) return std::nullopt;
  const SourceMetadata& source = *unit.source;
  return dotted_name({.database = view_of(source.database),
                      .schema = view_of(source.schema),
                      .package = view_of(source.package),
                      .name = view_of(source.name),
                      .object_type = source.object_type,
                      .arguments = routine_arguments(unit)},
                     Side::kSource);
}

// The target side has no package part.
std::optional<std::string> target_object_name(const CodeUnit& unit) {
  if (!unit.target) return std::nullopt;
  const TargetMetadata& target = *unit.target;
  return dotted_name({.database = view_of(target.database),
                      .schema = view_of(target.schema),
                      .name = view_of(target.name),
                      .object_type = target.object_type,
                      .arguments = routine_arguments(unit)},
                     Side::kTarget);
}

bool is_container(const std::optional<ObjectType>& type) {
  return type == ObjectType::kDatabase || type == ObjectType::kSchema;
}

bool is_routine(const std::optional<ObjectType>& type) {
  return type == ObjectType::kFunction || type == ObjectType::kProcedure;
}

// The schema part that follows a database, or none.
std::optional<std::string_view> schema_after_database(const ObjectNameParts& parts) {
  // A database is named by its database part alone, with nothing after it.
  if (parts.object_type == ObjectType::kDatabase) return std::nullopt;
  if (parts.schema || parts.object_type == ObjectType::kSchema) return parts.schema;
  // For example, database "D", no schema, a table "T" gives "D.UNKNOWN_SCHEMA.T"; an object of
  // type schema with no schema gives just "D".
  return kUnknownSchema;
}

void append_part(std::string& out, bool& first, std::optional<std::string_view> part) {
  if (!part) return;
  // first is shared across calls, so a dot goes before every present part except the first one.
  if (!first) out += '.';
  out += *part;
  first = false;
}

// "(T1,T2)" for a routine with typed arguments, nothing otherwise.
void append_signature(std::string& out, const ObjectNameParts& parts, Side side) {
  if (!is_routine(parts.object_type) || parts.arguments == nullptr) return;
  const std::vector<std::string_view> types = argument_types(*parts.arguments, side);
  // A routine with no typed arguments on this side gets no parentheses at all, not "()".
  if (types.empty()) return;
  out += '(';
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) out += ',';
    out += types[i];
  }
  out += ')';
}

}  // namespace

std::optional<std::string> compute_canonical_name(const CodeUnit& unit, Side side) {
  // Any other kind, including none, takes the dotted object form.
  if (unit.kind == Kind::kScript || unit.kind == Kind::kEtl) {
    return side == Side::kSource ? source_file_name(unit) : target_file_name(unit);
  }
  return side == Side::kSource ? source_object_name(unit) : target_object_name(unit);
}

std::optional<std::string> dotted_name(const ObjectNameParts& parts, Side side) {
  // Only a database or schema may lack a name; for example, type schema with database "D" and
  // schema "S" gives "D.S". A table without a name gives no name.
  if (!parts.name && !is_container(parts.object_type)) return std::nullopt;
  std::string out;
  bool first = true;
  if (parts.database) {
    append_part(out, first, parts.database);
    append_part(out, first, schema_after_database(parts));
  } else {
    // Without a database, the schema is used as given, and no placeholder is added.
    append_part(out, first, parts.schema);
  }
  append_part(out, first, parts.package);
  append_part(out, first, parts.name);
  append_signature(out, parts, side);
  return out;
}

std::vector<std::string_view> argument_types(const std::vector<ParameterDef>& arguments,
                                             Side side) {
  std::vector<std::string_view> types;
  types.reserve(arguments.size());
  for (const ParameterDef& argument : arguments) {
    // The side decides whether the source type or the target type is read.
    const auto& type = side == Side::kSource ? argument.type : argument.target_type;
    if (!type) continue;
    const std::string_view text = *type;
    // The text from '(' onward is dropped, so "VARCHAR(20)" becomes "VARCHAR"; with no '(' the
    // whole type is kept. Arguments without a type on this side are left out.
    types.push_back(text.substr(0, text.find('(')));
  }
  return types;
}

void refresh_canonical_names(CodeUnit& unit) {
  std::optional<std::string> source_name = compute_canonical_name(unit, Side::kSource);
  std::optional<std::string> target_name = compute_canonical_name(unit, Side::kTarget);
  // A present side whose name cannot be computed has its canonical_name cleared; an absent side
  // stays absent.
  if (unit.source) unit.source->canonical_name = std::move(source_name);
  if (unit.target) unit.target->canonical_name = std::move(target_name);
}

}  // namespace vemo::canonical_name
