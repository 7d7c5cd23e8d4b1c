#pragma once

// The checks of one unit file's text, from its parse to its decoded unit. A document at the
// current schema version is checked and decoded straight from its parse (a tape, json_tape.h);
// one that a migration must change or refuse, and a text too long for a tape, go through the
// generic value and its migration. Both ways raise the same issues in the same order.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/checksum/checksum_mode.h"
#include "core/types/json_tape.h"
#include "core/types/records.h"
#include "core/validation/validation.h"

namespace vemo::validation {

// Checks the text of the unit file at `path` and appends its issues, filed under `file_name`,
// to `issues`: parse, migration, schema, structure rules, path separators, decoding, the id
// against the file's stem and, for the files `mode` selects, checksums under `root`. Returns
// the decoded unit, or nothing when the checking stopped early. `tape` is reused from one file
// to the next; it refers to `text` afterwards.
std::optional<CodeUnit> check_text(std::string_view text, JsonTape& tape,
                                   const std::filesystem::path& path, std::string_view file_name,
                                   ChecksumMode mode, const std::filesystem::path& root,
                                   std::vector<ValidationIssue>& issues);

// The same checks, every document through the generic value.
std::optional<CodeUnit> check_text_as_value(std::string_view text,
                                            const std::filesystem::path& path,
                                            std::string_view file_name, ChecksumMode mode,
                                            const std::filesystem::path& root,
                                            std::vector<ValidationIssue>& issues);

}  // namespace vemo::validation
