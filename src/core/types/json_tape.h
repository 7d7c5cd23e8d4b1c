#pragma once

// A parsed JSON document in flat form, for reading records without building the generic value:
// one array of fixed-size nodes in text order, strings left in the parsed text unless they held
// escapes, and per container the positions of its elements or members. The members of an
// object are kept in ascending byte order of their keys, a repeated key once with the value of
// its last occurrence, so the view below sees an object exactly as the generic value would hold
// it. A tape keeps its storage from one parse to the next: a thread that reads many documents
// reuses one tape.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/types/json_view.h"

namespace vemo {

class JsonTape;

// The view (json_view.h) of one value of a tape, for the record readers. Valid while its tape
// holds the same parse. Taking a text or an object copies it: the tape is left as it was.
class JsonTapeRef {
 public:
  JsonTapeRef(const JsonTape& tape, std::uint32_t index) : tape_(&tape), index_(index) {}

  JsonKind kind() const;
  bool boolean() const;
  // REQUIRES: kind() is kSigned.
  std::int64_t signed_integer() const;
  // REQUIRES: kind() is kUnsigned.
  std::uint64_t unsigned_integer() const;
  double floating() const;

  std::string_view string() const;
  std::string take_string() const { return std::string(string()); }

  // Elements of an array, distinct members of an object.
  std::size_t size() const;
  // REQUIRES: an array and i < size().
  JsonTapeRef element(std::size_t i) const;

  // Calls fn(key, value view) for each member in ascending byte order of the keys, stopping at
  // the first error fn returns.
  template <typename Fn>
  ReadStatus for_each_member(Fn&& fn) const;

  // The member named `key` of an object; nothing when there is none or this is no object.
  std::optional<JsonTapeRef> find_member(std::string_view key) const;

  // The value as a generic value, numbers in the kinds json_text::parse gives them.
  // REQUIRES for take_object: kind() is kObject.
  nlohmann::json::object_t take_object() const;
  nlohmann::json take_json() const;

 private:
  const JsonTape* tape_;
  std::uint32_t index_;
};

class JsonTape {
 public:
  // The longest text a tape takes: its positions are 32-bit.
  static constexpr std::size_t kMaxTextBytes = std::numeric_limits<std::uint32_t>::max();

  JsonTape() = default;
  JsonTape(const JsonTape&) = delete;
  JsonTape& operator=(const JsonTape&) = delete;

  // Parses `text` as json_text::parse does, with the same failures, replacing what the tape
  // held. The tape refers to `text`, which must stay unchanged while the tape is read.
  // REQUIRES: text.size() <= kMaxTextBytes.
  [[nodiscard]] std::expected<void, JsonError> parse(std::string_view text);

  // REQUIRES: the latest parse succeeded.
  JsonTapeRef root() const { return JsonTapeRef(*this, 0); }

  // Gives back the tape's storage when it has grown beyond `bytes` (after a large document); the
  // tape then holds no document until the next parse.
  void release_beyond(std::size_t bytes);

 private:
  friend class JsonTapeRef;
  class Builder;

  struct Node {
    // kSigned for every integer written with a minus sign, "-0" included, as the generic value
    // holds it; the view reports a signed zero as kUnsigned.
    JsonKind kind = JsonKind::kNull;
    bool decoded = false;    // a string held in decoded_ rather than in the text
    std::uint32_t size = 0;  // bytes of a string, elements or members of a container
    std::uint64_t bits = 0;  // the scalar's value; where a string or a child list starts
  };

  std::string_view string_at(std::uint32_t index) const {
    const Node& node = nodes_[index];
    const char* base = node.decoded ? decoded_.data() : text_.data();
    return std::string_view(base + node.bits, node.size);
  }
  const std::uint32_t* children_of(std::uint32_t index) const {
    return children_.data() + nodes_[index].bits;
  }
  nlohmann::json to_json(std::uint32_t index) const;

  std::string_view text_;
  std::string decoded_;                  // strings that held escapes, one after another
  std::vector<Node> nodes_;              // in text order, keys included
  std::vector<std::uint32_t> children_;  // per container: elements, or member keys in key order

  // The parse's working lists, kept from one document to the next with their storage.
  struct OpenContainer {
    std::uint32_t node;
    std::uint32_t first_pending;  // where its children start on pending_
    bool object;
  };
  std::vector<OpenContainer> open_;
  std::vector<std::uint32_t> pending_;
};

inline JsonKind JsonTapeRef::kind() const {
  const auto& node = tape_->nodes_[index_];
  if (node.kind == JsonKind::kSigned && std::bit_cast<std::int64_t>(node.bits) >= 0) {
    return JsonKind::kUnsigned;
  }
  return node.kind;
}

inline bool JsonTapeRef::boolean() const { return tape_->nodes_[index_].bits != 0; }

inline std::int64_t JsonTapeRef::signed_integer() const {
  return std::bit_cast<std::int64_t>(tape_->nodes_[index_].bits);
}

inline std::uint64_t JsonTapeRef::unsigned_integer() const { return tape_->nodes_[index_].bits; }

inline double JsonTapeRef::floating() const {
  return std::bit_cast<double>(tape_->nodes_[index_].bits);
}

inline std::string_view JsonTapeRef::string() const { return tape_->string_at(index_); }

inline std::size_t JsonTapeRef::size() const { return tape_->nodes_[index_].size; }

inline JsonTapeRef JsonTapeRef::element(std::size_t i) const {
  return JsonTapeRef(*tape_, tape_->children_of(index_)[i]);
}

template <typename Fn>
ReadStatus JsonTapeRef::for_each_member(Fn&& fn) const {
  const std::uint32_t* keys = tape_->children_of(index_);
  const std::uint32_t count = tape_->nodes_[index_].size;
  for (std::uint32_t i = 0; i < count; ++i) {
    // A member's value follows its key.
    if (auto status = fn(tape_->string_at(keys[i]), JsonTapeRef(*tape_, keys[i] + 1)); !status) {
      return status;
    }
  }
  return {};
}

}  // namespace vemo
