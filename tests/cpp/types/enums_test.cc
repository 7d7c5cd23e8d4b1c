/*
 * Tests the readers and writers of document enumerations: each value read back from its text both
 * as a plain string and as a one-key map with a null value, exact case-sensitive matching, fixed
 * positions and texts of chosen values, and the messages given for input of the wrong shape.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include <fmt/format.h>

#include "core/types/enums.h"
#include "core/types/json_view.h"
#include "core/types/record_list.h"
#include "core/types/record_reader.h"

namespace vemo {
namespace {

using nlohmann::json;

template <DocumentEnum E>
ReadResult<E> read(json value) {
  // The value is wrapped as a JsonRef, the view the enum reader takes.
  return json_reader::read_enum<E>(JsonRef(value));
}

// Every value of E is read back from its text, in both forms, and written as that text.
template <DocumentEnum E>
void expect_every_value_round_trips() {
  SCOPED_TRACE(std::string(EnumInfo<E>::name));
  // Values are cast from indices 0 up to the count of texts, the same dense numbering the readers
  // assume.
  for (std::size_t i = 0; i < EnumInfo<E>::texts.size(); ++i) {
    const auto value = static_cast<E>(i);
    const std::string text(enum_text(value));
    EXPECT_EQ(read<E>(text), value);
    // The map form holds the text as its only key, with null as its value.
    EXPECT_EQ(read<E>(json::object({{text, nullptr}})), value);
  }
}

TEST(Enumerations, EveryValueReadsInBothForms) {
  // A fold over a default-built tuple of every document enum type runs the check once for each
  // type.
  std::apply([](auto... e) { (expect_every_value_round_trips<decltype(e)>(), ...); },
             VEMO_TUPLE_OF(VEMO_DOCUMENT_ENUMS){});
}

TEST(Enumerations, TextsMatchExactly) {
  // Changes in case or surrounding spaces are all refused, and the message lists every accepted
  // text in declaration order.
  for (const char* text : {"InProgress", "inprogress", " inProgress", "inProgress "}) {
    SCOPED_TRACE(text);
    auto value = read<OperationStatus>(text);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message,
              fmt::format("unknown variant `{}`, expected one of `pending`, `inProgress`, "
                          "`completed`, `failed`, `excluded`",
                          text));
  }
}

TEST(Enumerations, OrderAndTextFormsAreThoseOfTheDocuments) {
  EXPECT_EQ(enum_text(SourcePlatform::kQuillmore), "quillmore");
  // The position is checked as well as the text, because the numeric value depends on declaration
  // order.
  EXPECT_EQ(static_cast<int>(SourcePlatform::kQuillmore), 12);
  EXPECT_EQ(EnumInfo<ObjectType>::texts.size(), 37u);
  EXPECT_EQ(enum_text(TargetFormat::kJavascriptInQuillmoreSql), "javascriptInQuillmoreSQL");
  EXPECT_EQ(enum_expectation<ScriptIoProjection>(), "`columnar` or `concatenated`");
  EXPECT_EQ(enum_expectation<ScriptBindingKind>(),
            "one of `string`, `file`, `database`, `schema`, `table`");
  EXPECT_EQ(describe_optional_kind(Kind::kEtl), "Some(Etl)");
  EXPECT_EQ(describe_optional_kind(Kind::kParameterizedReference),
            "Some(ParameterizedReference)");
  EXPECT_EQ(describe_optional_kind(std::nullopt), "None");
}

TEST(Enumerations, OtherValuesAreRefused) {
  // Only a string or a map is accepted, and a map's value must be null; a key differing only in
  // case is an unknown variant, and its message lists the accepted texts.
  const std::pair<json, const char*> cases[] = {
      {nullptr, "invalid type: null, expected string or map"},
      {json::array({"low"}), "invalid type: sequence, expected string or map"},
      {1.5, "invalid type: floating point `1.5`, expected string or map"},
      {json::object({{"low", 1}}), "invalid type: integer `1`, expected unit"},
      {json::object({{"Low", nullptr}}),
       "unknown variant `Low`, expected one of `low`, `medium`, `high`, `critical`"},
  };
  for (const auto& [value, message] : cases) {
    SCOPED_TRACE(value.dump());
    auto severity = read<IssueSeverity>(value);
    ASSERT_FALSE(severity.has_value());
    EXPECT_EQ(severity.error().message, message);
  }
}

}  // namespace
}  // namespace vemo
