#pragma once

// The fixed reference of the filter language and of the queryable document fields, as handed
// to callers that describe queries to people or tools.

#include <string_view>

namespace vemo::python {

std::string_view query_reference_text();

}  // namespace vemo::python
