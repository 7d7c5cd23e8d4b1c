/*
 * make<T> picks a generator at compile time from kFieldKind<T>, so one call can build a whole
 * CodeUnit by recursing through make_record, lists and free-form JSON values. make_record walks
 * the record's field descriptors with for_each_field and assigns through member pointers, then
 * adds extra keys when the record has an extra map. Every draw comes from the single rng_ engine
 * through below and chance, so the documents for a seed depend on the exact order and number of
 * draws; adding, removing or reordering a draw changes every later document.
 */
#pragma once

// Random documents built from the field tables: every record with its optional fields now set,
// now absent, texts from awkward pieces (quotes, escapes, combining marks, emoji), integers at
// their limits and free-form values of every JSON kind. The same seed gives the same documents.

#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/types/checksum_text.h"
#include "core/types/record_fields.h"

namespace vemo::testing {

class DocumentGenerator {
 public:
  explicit DocumentGenerator(std::uint64_t seed) : rng_(seed) {}

  template <typename T>
  T make() {
    constexpr FieldKind kind = kFieldKind<T>;
    if constexpr (kind == FieldKind::kText) {
      return make_text();
    } else if constexpr (kind == FieldKind::kBoolean) {
      return chance(2);
    } else if constexpr (kind == FieldKind::kInteger) {
      return make_integer();
    } else if constexpr (kind == FieldKind::kTimestamp) {
      return make_timestamp();
    } else if constexpr (kind == FieldKind::kEnumeration) {
      // Enumerators are taken as dense indices from zero, so an index below the count of texts is
      // always a valid value.
      return static_cast<T>(below(EnumInfo<T>::texts.size()));
    } else if constexpr (kind == FieldKind::kChecksum) {
      std::string digest;
      // Exactly 32 lowercase hex digits, the only form from_str accepts, so dereferencing its
      // result cannot hit an error.
      for (int i = 0; i < 32; ++i) digest += "0123456789abcdef"[below(16)];
      return *T::from_str(digest);
    } else if constexpr (kind == FieldKind::kFreeFormObject) {
      return make_object(2);
    } else if constexpr (kind == FieldKind::kList) {
      T list;
      // Between zero and three elements, each built by the same dispatch on the element type.
      for (std::size_t n = below(4); n > 0; --n) list.push_back(make<ListElement<T>>());
      return list;
    } else {
      return make_record<T>();
    }
  }

 private:
  template <DocumentRecord R>
  R make_record() {
    R record{};
    for_each_field<R>([&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      if constexpr (F::kOptional) {
        // An optional field is set half the time; a required field is skipped one time in four,
        // keeping the value R{} gave it.
        if (chance(2)) record.*f.member = make<typename F::Value>();
      } else if (!chance(4)) {  // now and then left at its default
        record.*f.member = make<typename F::Value>();
      }
    });
    if constexpr (RecordWithExtra<R>) {
      for (std::size_t n = below(3); n > 0; --n) {
        std::string key = make_text();
        // A key equal to a declared field name is skipped so that an extra entry never collides
        // with a field's key; a repeated random key just overwrites the earlier entry.
        if (!is_field_name<R>(key)) (record.*RecordInfo<R>::extra)[key] = make_value(1);
      }
    }
    return record;
  }

  template <DocumentRecord R>
  static bool is_field_name(const std::string& key) {
    bool found = false;
    for_each_field<R>([&](const auto& f) { found = found || f.name == key; });
    return found;
  }

  bool chance(std::uint64_t one_in) { return below(one_in) == 0; }
  // n must be positive, since zero would divide by zero; the modulo is slightly biased, which is
  // acceptable for test data.
  std::uint64_t below(std::uint64_t n) { return rng_() % n; }

  std::string make_text() {
    static const char* const kPieces[] = {"a", "Z", "status", "", " ", "\"", "\\", "\n",
                                          "\xc3\xa9", "e\xcc\x81", "\xf0\x9f\x98\x80", "0"};
    std::string text;
    // Zero to four pieces, so the empty string is a frequent result.
    for (std::size_t n = below(5); n > 0; --n) text += kPieces[below(std::size(kPieces))];
    return text;
  }

  std::int64_t make_integer() {
    switch (below(4)) {
      case 0:
        // Small values from -1 to 8, near the zero boundary.
        return static_cast<std::int64_t>(below(10)) - 1;
      case 1:
        return std::numeric_limits<std::int64_t>::min();
      case 2:
        return std::numeric_limits<std::int64_t>::max();
      default:
        // All 64 bits reinterpreted, so this is negative about half the time.
        return static_cast<std::int64_t>(rng_());
    }
  }

  Timestamp make_timestamp() {
    using std::chrono::seconds;
    // Years 1 to 9999.
    const std::int64_t first = -62135596800, last = 253402300799;
    Timestamp t;
    t.seconds = std::chrono::sys_seconds(seconds(first + static_cast<std::int64_t>(
                                                             below(last - first + 1))));
    static const std::uint32_t kScales[] = {0, 1'000'000, 1'000, 1};
    const std::uint32_t scale = kScales[below(4)];
    // Scale 0 gives whole seconds; 1'000'000 gives milliseconds, for example below(1000) = 437
    // yields 437'000'000 nanoseconds; 1'000 gives microseconds and 1 gives full nanoseconds.
    t.nanos = scale == 0 ? 0 : static_cast<std::uint32_t>(below(1'000'000'000 / scale)) * scale;
    return t;
  }

  nlohmann::json make_value(int depth) {
    // Only a positive depth reaches cases 7 and 8 (arrays and objects), which pass depth - 1, so
    // nesting ends at depth 0 with scalars only.
    switch (below(depth > 0 ? 9 : 7)) {
      case 0:
        return nullptr;
      case 1:
        return chance(2);
      case 2:
        return rng_();  // unsigned
      case 3:
        // From -1 to -1000 and never zero, so it always yields a signed number, where case 2
        // yields an unsigned one.
        return -static_cast<std::int64_t>(below(1000)) - 1;
      case 4: {
        static const double kDoubles[] = {0.5, -2.5, 1e16, 1.5e-7, 0.00001, 1e300, 3.0};
        return kDoubles[below(std::size(kDoubles))];
      }
      case 5:
      case 6:
        return make_text();
      case 7: {
        nlohmann::json array = nlohmann::json::array();
        for (std::size_t n = below(3); n > 0; --n) array.push_back(make_value(depth - 1));
        return array;
      }
      default:
        return make_object(depth - 1);
    }
  }

  JsonObject make_object(int depth) {
    JsonObject object;
    for (std::size_t n = below(4); n > 0; --n) object[make_text()] = make_value(depth);
    return object;
  }

  std::mt19937_64 rng_;
};

}  // namespace vemo::testing
