#pragma once

// The query reference: a text for people and tools that write filters, with the filter
// language's syntax and operators, one row per queryable document field, and examples. The
// field rows follow from a document schema, so they describe what the schema describes.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vemo::validation {

// The reference for the embedded schema, built on first use under a once-only guard and
// afterwards shared read-only for the life of the process.
std::string_view query_reference_text();

// The reference for `schema`, a JSON Schema whose "$ref" values point into it
// ("#/definitions/Name"). One row per property, walked from the root's "properties" depth
// first, each level in ascending byte order of the names:
// - a "$ref" is replaced by the node it points to, description included (one step; a
//   reference that points nowhere leaves the node as it is);
// - a property whose node or referenced node has "x-query-help": false is left out with all
//   below it;
// - the row holds the dotted path, padded to 47 characters; the type, padded to 12: "enum" for
//   a node with an "enum" list, else its "type" when that is one name, else "object"; then the
//   description: for an enum its values joined by ", ", followed by " (description)" when the
//   node has one; for an "array" node with "items", its description, "; items: " and either
//   the item's property names in ascending order as "{a, b}" or the item's type; otherwise the
//   node's description or nothing;
// - an "object" row whose node has "properties" is followed by the rows of those, its path
//   and "." before each name.
std::string build_query_reference(const nlohmann::json& schema);

}  // namespace vemo::validation
