// Documents generated from the field tables survive writing and reading back, in the object
// form, in the positional form and through JSON text.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "core/types/json_text.h"
#include "core/types/record_fields.h"
#include "core/types/record_writer.h"
#include "support/document_generator.h"

namespace vemo {
namespace {

using nlohmann::json;
using testing::DocumentGenerator;

// The positional form of a record: one element per field, null for an absent one; nested
// records positional too, except those read from objects only.
template <typename T>
json to_positional(const T& value) {
  if constexpr (kFieldKind<T> == FieldKind::kRecord) {
    if constexpr (!kPositional<T>) {
      json object = value.to_json_value();
      for_each_field<T>([&](const auto& f) {
        if (value.*f.member) object[std::string(f.name)] = to_positional(*(value.*f.member));
      });
      return object;
    } else {
      json array = json::array();
      for_each_field<T>([&](const auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        const auto& member = value.*f.member;
        if constexpr (F::kOptional) {
          array.push_back(member ? to_positional(*member) : json(nullptr));
        } else {
          array.push_back(to_positional(member));
        }
      });
      return array;
    }
  } else if constexpr (kFieldKind<T> == FieldKind::kList) {
    json array = json::array();
    for (const auto& element : value) array.push_back(to_positional(element));
    return array;
  } else {
    return json_writer::write_value(value);
  }
}

TEST(CodecProperty, GeneratedDocumentsSurviveEveryForm) {
  DocumentGenerator generator(20240501);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const CodeUnit unit = generator.make<CodeUnit>();
    const json written = unit.to_json_value();

    auto from_object = CodeUnit::from_json_value(written);
    ASSERT_TRUE(from_object.has_value()) << from_object.error().message;
    EXPECT_EQ(*from_object, unit);
    EXPECT_EQ(from_object->to_json_value(), written);

    auto from_array = CodeUnit::from_json_value(to_positional(unit));
    ASSERT_TRUE(from_array.has_value()) << from_array.error().message;
    EXPECT_EQ(*from_array, unit);

    auto from_text = code_unit_from_json_text(json_text::print_pretty(written));
    ASSERT_TRUE(from_text.has_value()) << from_text.error().to_string();
    EXPECT_EQ(*from_text, unit);
  }
}

}  // namespace
}  // namespace vemo
