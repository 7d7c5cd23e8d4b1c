#include "core/types/json_tape.h"

#include <algorithm>
#include <utility>

#include "core/types/json_parser.h"

namespace vemo {

// Fills a tape from the parser's events. Every container is open until its end event; the
// positions of its elements (or member keys) gather meanwhile on a stack shared by all open
// containers and move to the tape's child lists when it closes.
class JsonTape::Builder {
 public:
  explicit Builder(JsonTape& tape) : tape_(tape), open_(tape.open_), pending_(tape.pending_) {
    open_.clear();
    pending_.clear();
  }

  void null() { add_value({JsonKind::kNull}); }
  void boolean(bool value) { add_value({JsonKind::kBoolean, false, 0, value ? 1u : 0u}); }
  void signed_integer(std::int64_t value) {
    add_value({JsonKind::kSigned, false, 0, std::bit_cast<std::uint64_t>(value)});
  }
  void unsigned_integer(std::uint64_t value) { add_value({JsonKind::kUnsigned, false, 0, value}); }
  void floating(double value) {
    add_value({JsonKind::kFloat, false, 0, std::bit_cast<std::uint64_t>(value)});
  }
  void string(std::string_view text, bool decoded) { add_value(string_node(text, decoded)); }
  void key(std::string_view text, bool decoded) {
    pending_.push_back(add(string_node(text, decoded)));
  }
  void begin_object() { open(JsonKind::kObject); }
  void begin_array() { open(JsonKind::kArray); }
  void end_object() {
    order_members();
    close();
  }
  void end_array() { close(); }

 private:
  std::uint32_t add(const Node& node) {
    tape_.nodes_.push_back(node);
    return static_cast<std::uint32_t>(tape_.nodes_.size() - 1);
  }

  // An element of an array is one of its children; a member's value is reached from its key.
  void add_value(const Node& node) {
    const std::uint32_t index = add(node);
    if (!open_.empty() && !open_.back().object) pending_.push_back(index);
  }

  Node string_node(std::string_view text, bool decoded) {
    Node node{JsonKind::kString, decoded, static_cast<std::uint32_t>(text.size()), 0};
    if (decoded) {
      node.bits = tape_.decoded_.size();
      tape_.decoded_.append(text);
    } else {
      node.bits = static_cast<std::uint64_t>(text.data() - tape_.text_.data());
    }
    return node;
  }

  void open(JsonKind kind) {
    add_value({kind});
    open_.push_back({static_cast<std::uint32_t>(tape_.nodes_.size() - 1),
                     static_cast<std::uint32_t>(pending_.size()), kind == JsonKind::kObject});
  }

  void close() {
    const OpenContainer closing = open_.back();
    open_.pop_back();
    const auto first = pending_.begin() + closing.first_pending;
    Node& node = tape_.nodes_[closing.node];
    node.size = static_cast<std::uint32_t>(pending_.end() - first);
    node.bits = tape_.children_.size();
    tape_.children_.insert(tape_.children_.end(), first, pending_.end());
    pending_.erase(first, pending_.end());
  }

  // Puts the member keys of the closing object in ascending byte order and keeps only the last
  // of several equal keys. Written documents come sorted, so this is mostly one comparison per
  // member.
  void order_members() {
    const auto first = pending_.begin() + open_.back().first_pending;
    const auto last = pending_.end();
    auto key = [this](std::uint32_t index) { return tape_.string_at(index); };
    const bool ascending = std::adjacent_find(first, last, [&](std::uint32_t a, std::uint32_t b) {
                             return compare_keys(key(a), key(b)) >= 0;
                           }) == last;
    if (ascending) return;
    std::stable_sort(first, last,
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    // Equal keys now stand together in text order: the last of each run stays.
    auto out = first;
    for (auto it = first; it != last; ++it) {
      if (std::next(it) != last && key(*std::next(it)) == key(*it)) continue;
      *out++ = *it;
    }
    pending_.erase(out, last);
  }

  JsonTape& tape_;
  std::vector<OpenContainer>& open_;
  std::vector<std::uint32_t>& pending_;
};

std::expected<void, JsonError> JsonTape::parse(std::string_view text) {
  text_ = text;
  decoded_.clear();
  nodes_.clear();
  children_.clear();
  Builder builder(*this);
  return json_text::parse_into(text, builder);
}

void JsonTape::release_beyond(std::size_t bytes) {
  const std::size_t held = nodes_.capacity() * sizeof(Node) +
                           (children_.capacity() + pending_.capacity()) * sizeof(std::uint32_t) +
                           open_.capacity() * sizeof(OpenContainer) + decoded_.capacity();
  if (held <= bytes) return;
  std::vector<Node>().swap(nodes_);
  std::vector<std::uint32_t>().swap(children_);
  std::string().swap(decoded_);
  std::vector<OpenContainer>().swap(open_);
  std::vector<std::uint32_t>().swap(pending_);
  text_ = {};
}

nlohmann::json JsonTape::to_json(std::uint32_t index) const {
  // Built from the outside in with a stack of slots still to fill, so depth costs no native
  // stack.
  struct Slot {
    std::uint32_t index;
    nlohmann::json* value;
  };
  nlohmann::json out;
  std::vector<Slot> slots{{index, &out}};
  while (!slots.empty()) {
    const Slot slot = slots.back();
    slots.pop_back();
    const Node& node = nodes_[slot.index];
    switch (node.kind) {
      case JsonKind::kNull:
        *slot.value = nullptr;
        break;
      case JsonKind::kBoolean:
        *slot.value = node.bits != 0;
        break;
      case JsonKind::kSigned:
        *slot.value = std::bit_cast<std::int64_t>(node.bits);
        break;
      case JsonKind::kUnsigned:
        *slot.value = node.bits;
        break;
      case JsonKind::kFloat:
        *slot.value = std::bit_cast<double>(node.bits);
        break;
      case JsonKind::kString:
        *slot.value = nlohmann::json::string_t(string_at(slot.index));
        break;
      case JsonKind::kArray: {
        *slot.value = nlohmann::json::array_t(node.size);
        auto& elements = slot.value->get_ref<nlohmann::json::array_t&>();
        const std::uint32_t* children = children_of(slot.index);
        for (std::uint32_t i = 0; i < node.size; ++i) slots.push_back({children[i], &elements[i]});
        break;
      }
      case JsonKind::kObject: {
        *slot.value = nlohmann::json::object_t();
        auto& members = slot.value->get_ref<nlohmann::json::object_t&>();
        const std::uint32_t* keys = children_of(slot.index);
        for (std::uint32_t i = 0; i < node.size; ++i) {
          auto it = members.emplace_hint(members.end(), string_at(keys[i]), nlohmann::json());
          slots.push_back({keys[i] + 1, &it->second});
        }
        break;
      }
    }
  }
  return out;
}

std::optional<JsonTapeRef> JsonTapeRef::find_member(std::string_view key) const {
  const auto& object = tape_->nodes_[index_];
  if (object.kind != JsonKind::kObject) return std::nullopt;
  const std::uint32_t* keys = tape_->children_of(index_);
  // The keys are distinct and in ascending byte order.
  std::uint32_t low = 0;
  std::uint32_t high = object.size;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const int order = compare_keys(tape_->string_at(keys[middle]), key);
    if (order == 0) return JsonTapeRef(*tape_, keys[middle] + 1);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::nullopt;
}

nlohmann::json::object_t JsonTapeRef::take_object() const {
  return std::move(tape_->to_json(index_).get_ref<nlohmann::json::object_t&>());
}

nlohmann::json JsonTapeRef::take_json() const { return tape_->to_json(index_); }

}  // namespace vemo
