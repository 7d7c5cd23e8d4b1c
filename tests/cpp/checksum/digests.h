#pragma once

// XXH3-128 digests of fixed contents, in canonical form.

#include <string>

namespace vemo::testing {

inline const std::string kEmptyDigest = "99aa06d3014798d86001c324468d497f";
inline const std::string kAbcDigest = "06b05ab6733a618578af5f94892f3950";
// A well-formed checksum that no content of these tests hashes to.
inline const std::string kStaleDigest = "00000000000000000000000000000000";

}  // namespace vemo::testing
