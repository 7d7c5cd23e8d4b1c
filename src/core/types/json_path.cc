/*
 * Walks nlohmann::json values along dotted paths of member names. split cuts a path into segments;
 * step moves one segment into an object member or, under kIndexes, into an array element whose
 * index array_index checks; set walks every segment but the last, creating missing objects, then
 * assigns the last member. The functions share no state.
 */
#include "core/types/json_path.h"

#include <fmt/format.h>

#include <charconv>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace vemo::json_path {

std::optional<std::size_t> array_index(std::string_view segment, std::size_t size) {
  // Rejects "" and leading zeros such as "01", so each index has one spelling; from_chars then
  // rejects signs, trailing bytes and overflow.
  if (segment.empty() || (segment.size() > 1 && segment.front() == '0')) return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(segment.data(), segment.data() + segment.size(), index);
  if (error != std::errc() || end != segment.data() + segment.size() || index >= size) {
    return std::nullopt;
  }
  return index;
}

const nlohmann::json* step(const nlohmann::json& value, std::string_view segment, Arrays arrays) {
  if (value.is_object()) {
    const auto found = value.find(segment);
    return found == value.end() ? nullptr : &*found;
  }
  if (arrays == Arrays::kIndexes && value.is_array()) {
    const auto index = array_index(segment, value.size());
    return index ? &value[*index] : nullptr;
  }
  return nullptr;
}

std::vector<std::string_view> split(std::string_view dotted) {
  std::vector<std::string_view> segments;
  for (auto dot = dotted.find('.'); dot != std::string_view::npos; dot = dotted.find('.')) {
    segments.push_back(dotted.substr(0, dot));
    dotted.remove_prefix(dot + 1);
  }
  // The rest after the last dot is always pushed, so "" gives one empty segment and "a." gives "a"
  // and "".
  segments.push_back(dotted);
  return segments;
}

Result<void> set(nlohmann::json& root, std::string_view dotted, nlohmann::json value) {
  auto refuse = [dotted](std::string_view reason, Error::Where where = Error::Where::current()) {
    return std::unexpected(
        Error::validation(fmt::format("Cannot set path '{}': {}", dotted, reason), where));
  };
  const auto segments = split(dotted);
  nlohmann::json* current = &root;
  // split never returns an empty list, so size() - 1 cannot wrap; for "a.b.c" this visits "a" and
  // "b".
  for (auto segment : std::span(segments).first(segments.size() - 1)) {
    if (!current->is_object()) return refuse("intermediate value is not an object");
    auto& members = current->get_ref<nlohmann::json::object_t&>();
    // try_emplace leaves an existing member untouched; if that member is not an object, the next
    // check refuses it.
    current = &members.try_emplace(std::string(segment), nlohmann::json::object()).first->second;
  }
  if (!current->is_object()) return refuse("parent is not an object");
  (*current)[std::string(segments.back())] = std::move(value);
  return {};
}

}  // namespace vemo::json_path
