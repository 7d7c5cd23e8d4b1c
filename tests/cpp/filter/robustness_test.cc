// Inputs that must neither crash nor exhaust the stack: arbitrary text, deep nesting, long
// chains, and LIKE patterns that make a backtracking matcher explode.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/filter/like.h"
#include "filter/filter_test_support.h"

namespace vemo::filter {
namespace {

using testing::document;
using testing::parse_error;

// The matcher the fast one must agree with: at each "%" try every run length, shortest first.
bool backtracking_like(std::u32string_view text, std::u32string_view pattern) {
  // An empty pattern matches only the empty text; on the other side, an empty text can still match
  // a pattern made only of "%".
  if (pattern.empty()) return text.empty();
  // A "%" tries every run length from 0 up to the rest of the text, shortest first. This costs
  // time exponential in the number of "%" signs, so the reference is only run on the short texts
  // the random tests build.
  if (pattern.front() == U'%') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (backtracking_like(text.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  // Every character of the pattern other than "%" needs exactly one character of text.
  if (text.empty()) return false;
  // The strings hold whole code points, so "_" consumes one character here, however many UTF-8
  // bytes it takes. A literal must equal the text character exactly.
  if (pattern.front() != U'_' && pattern.front() != text.front()) return false;
  return backtracking_like(text.substr(1), pattern.substr(1));
}

// Encodes each code point in 1 to 4 bytes, chosen by its range. For example, U+00DF gives
// 0xC0|(0xDF>>6) = 0xC3 and 0x80|(0xDF&0x3F) = 0x9F. U+20AC gives E2 82 AC. The alphabets used
// here hold only valid scalar values, so no check is made for surrogates or values past U+10FFFF.
std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// One family of random inputs: text characters and pattern characters are drawn from the two
// alphabets, with lengths from 0 to the maxima inclusive.
struct RandomLikeCase {
  const char* name;
  std::u32string text_alphabet;
  std::u32string pattern_alphabet;
  std::size_t max_text;
  std::size_t max_pattern;
};

TEST(LikeMatcherTest, AgreesWithBacktrackingOnRandomInputs) {
  const RandomLikeCase cases[] = {
      // Multi-byte characters check that "_" takes a whole character, not a byte.
      {"with underscores", U"ab\u00df\u20ac\U0001F600", U"ab\u00df\u20ac\U0001F600%%__", 9, 7},
      // Without "_", the runs between "%" are searched for: several runs, empty ones and "%%",
      // over texts full of near matches.
      {"runs over near matches", U"aab", U"aab%%%", 24, 12},
      {"multi-byte runs", U"a\u00df\u20ac\U0001F600", U"a\u00df\u20ac\U0001F600%%%", 14, 9},
      // With "_", the runs between "%" are searched for character by character.
      {"runs with underscores over near matches", U"aab", U"aab__%%%", 24, 12},
      {"multi-byte runs with underscores", U"a\u00df\u20ac\U0001F600",
       U"a\u00df\u20ac\U0001F600%%%__", 14, 9},
  };
  // A fixed seed makes every run see the same inputs, so a failing case shows up again on each
  // run.
  std::mt19937 random(20240611);
  auto random_text = [&](const std::u32string& alphabet, std::size_t max_length) {
    // The length is uniform over 0..max_length. The placeholder spaces are all overwritten on the
    // next line.
    std::u32string text(random() % (max_length + 1), U' ');
    for (char32_t& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 20000; ++i) {
      const std::u32string text = random_text(c.text_alphabet, c.max_text);
      const std::u32string pattern = random_text(c.pattern_alphabet, c.max_pattern);
      // like_match works on UTF-8 bytes and the reference works on code points, so the two agree
      // only if "_" takes whole encoded characters.
      ASSERT_EQ(like_match(to_utf8(text), to_utf8(pattern)), backtracking_like(text, pattern))
          << "text '" << to_utf8(text) << "' pattern '" << to_utf8(pattern) << "'";
    }
  }
}

// A run that almost matches at every position of the text would cost text times run steps if
// it were retried there; the count stays within a small multiple of the two lengths. A run with
// "_" is tried at every position at once, 64 of its characters to a word of state, so there the
// count stays within a small multiple of the text's length times the words of the run, still far
// below text times pattern.
TEST(LikeMatcherTest, LongRunsAfterPercentTakeLinearWork) {
  // With 100000 'a' characters and a 999-character run, retrying the run at every position would
  // take about 10^8 steps.
  const std::string text(100'000, 'a');
  const std::string as(999, 'a');
  // ceil(1001 / 64) = 16, since 15 words hold only 960 characters.
  constexpr std::size_t kWordsOfRunWithUnderscore = 16;  // 1001 characters
  struct Case {
    std::string pattern;
    bool matches;
    // Runs without "_" count as one word, so their bound becomes a multiple of text plus pattern
    // length.
    std::size_t words = 1;
  };
  const Case cases[] = {
      {"%" + as + "b", false},
      {"%" + as + "b%", false},
      {"%b" + as + "%", false},  // mismatches at the first byte of each try
      {"a%" + as + "b%a", false},
      {"%" + as + "%" + as + "b%", false},
      {"%" + as + "%" + as + "%", true},
      {"%%" + as + "a", true},
      {"%" + as + "_b%", false, kWordsOfRunWithUnderscore},
      {"%_" + as + "b%", false, kWordsOfRunWithUnderscore},
      {"%" + as + "_b", false, kWordsOfRunWithUnderscore},
      {"a%" + as + "_b%a", false, kWordsOfRunWithUnderscore},
      {"%" + as + "_%" + as + "b%", false, kWordsOfRunWithUnderscore},
      {"%" + as + "_%_" + as + "%", true, kWordsOfRunWithUnderscore},
      {"_%a_a%" + as + "_", true, kWordsOfRunWithUnderscore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 3));
    std::size_t steps = 0;
    // The third argument receives the matcher's step count, which is checked against the bound
    // below.
    EXPECT_EQ(like_match(text, c.pattern, &steps), c.matches);
    // For "%" + as + "b", the bound is 3 * (100000 + 1001) = 303003. With 16 words it is about 3 *
    // 1.6 million. Both stay far below the 10^8 of a retried run.
    EXPECT_LE(steps, 3 * (text.size() * c.words + c.pattern.size()));
  }
}

// Runs longer than the 64 characters of a machine word, against texts made from the pattern
// itself ("%" a few characters, "_" any one), half of them then changed in one character, so that
// matches and near misses both occur.
TEST(LikeMatcherTest, AgreesWithBacktrackingOnRunsLongerThanAWord) {
  // Repeating 'a' makes runs of equal characters common, and those are the near matches a matcher
  // must not mishandle.
  const std::u32string alphabet = U"aaaab\u00df\U0001F600";
  // The five added "_" make wildcards a large share of each run's characters.
  const std::u32string pattern_alphabet = alphabet + U"_____";
  std::mt19937 random(20261214);
  auto any_of = [&](const std::u32string& characters) {
    return characters[random() % characters.size()];
  };
  for (int i = 0; i < 3000; ++i) {
    std::u32string pattern;
    // One to three runs of up to 149 characters each, so many runs span more than two 64-character
    // words.
    const std::size_t runs = 1 + random() % 3;
    for (std::size_t r = 0; r < runs; ++r) {
      // Runs after the first are always separated by "%", while the leading "%" appears only half
      // the time. So anchored and unanchored starts are both tested.
      if (r > 0 || random() % 2 == 0) pattern += U'%';
      for (std::size_t n = random() % 150; n > 0; --n) pattern += any_of(pattern_alphabet);
    }
    if (random() % 2 == 0) pattern += U'%';
    std::u32string text;
    // The text is built to match the pattern: each "%" gets 0 to 3 alphabet characters, each "_"
    // gets one, and each literal is copied.
    for (char32_t c : pattern) {
      if (c == U'%') {
        for (std::size_t n = random() % 4; n > 0; --n) text += any_of(alphabet);
      } else {
        text += c == U'_' ? any_of(alphabet) : c;
      }
    }
    // Changing one character may break the match or, when the same character is drawn or a "%"
    // absorbs it, leave it intact. The reference decides which.
    if (!text.empty() && random() % 2 == 0) text[random() % text.size()] = any_of(alphabet);
    ASSERT_EQ(like_match(to_utf8(text), to_utf8(pattern)), backtracking_like(text, pattern))
        << "text '" << to_utf8(text) << "' pattern '" << to_utf8(pattern) << "'";
  }
}

// Forty "%a" steps over 5000 characters give a backtracking search far too many splits to finish,
// so only a matcher without retries passes in reasonable time.
TEST(LikeMatcherTest, ManyPercentSignsOverALongText) {
  const std::string text(5000, 'a');
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "%a";
  EXPECT_TRUE(like_match(text, pattern + "%"));
  // The text has no 'b', so a trailing "%b" cannot match after any split.
  EXPECT_FALSE(like_match(text, pattern + "%b"));
  EXPECT_FALSE(like_match(text, pattern + "_%b%"));
}

TEST(LikeMatcherTest, IllFormedUtf8IsMatchedByteForByte) {
  // A lead byte with no continuation bytes is a whole character on its own, so a single "_" takes
  // it.
  EXPECT_TRUE(like_match("\xC3", "_"));
  // '(' is no continuation byte, so 0xC3 stands alone and the text holds two characters.
  EXPECT_TRUE(like_match("\xC3(", "__"));
  EXPECT_FALSE(like_match("\xC3(", "_"));
  // 0xFF and 0xFE can begin no character, so each counts as one character and the literal 0xFE
  // matches the last.
  EXPECT_TRUE(like_match("\xFF\xFE", "%\xFE"));
  // A byte of a character is no character of its own.
  EXPECT_FALSE(like_match("\xC3\xA9", "%\xA9"));
  EXPECT_FALSE(like_match("\xC3\xA9", "\xC3%"));
  EXPECT_FALSE(like_match("x\xE2\x82\xAC", "%\x82%"));
  EXPECT_FALSE(like_match("\xC3\xA9x", "%\xA9_%"));
  EXPECT_FALSE(like_match("\xF0\x9F\x98\x80", "%\x9F_%"));
  // A lone byte is a character of its own, also to "_".
  EXPECT_TRUE(like_match("\xC3\xA9\xA9x", "%\xA9_%"));
  EXPECT_TRUE(like_match("a\xE2\x82y", "%\xE2_y%"));
  EXPECT_TRUE(like_match("a\xE2\x82y", "%\x82_"));
}

// Texts are glued from SQL-like pieces, with one piece in eight replaced by a random byte. They
// are meant to reach odd corners of the lexer and parser.
TEST(FilterRobustnessTest, ArbitraryTextParsesOrFailsWithFilterError) {
  const std::vector<std::string> pieces = {"(",          ")",
                                           "NOT ",       " AND ",
                                           " OR ",       "kind",
                                           "a.b",        "'x'",
                                           "1",          "1.5e",
                                           "=",          "<>",
                                           "<=",         " IN ",
                                           " BETWEEN ",  " LIKE ",
                                           " ILIKE ",    ",",
                                           " IS ",       "NULL",
                                           "TRUE",       "SELECT ",
                                           " FROM ",     " WHERE ",
                                           ";",          "CASE ",
                                           " WHEN ",     " THEN ",
                                           " END",       "::",
                                           "[",          "]",
                                           "-",          "+",
                                           "'",          "\"",
                                           "/*",         "*/",
                                           "--",         "\n",
                                           "$$",         "E'",
                                           "\\",         " ANY ",
                                           "EXISTS",     " UNION ",
                                           " ORDER BY ", " LIMIT ",
                                           "CAST",       " AS ",
                                           "int",        ".",
                                           "*",          "?",
                                           "$1",         ":x",
                                           "`",          "X'",
                                           "Q'[",        "\xC3",
                                           "\xFF",       "\xE2\x82\xAC",
                                           " ",          "\t",
                                           "%"};
  const nlohmann::json unit = document(R"({"kind": "script", "a": {"b": [1, "x"]}})");
  std::mt19937 random(7);
  for (int i = 0; i < 30000; ++i) {
    std::string text;
    // The count runs from 0 to 23, so the empty text is among the inputs.
    const std::size_t count = random() % 24;
    for (std::size_t j = 0; j < count; ++j) {
      if (random() % 8 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    auto expression = parse_filter(text);
    // Evaluation results are not checked; it is enough that parsing and evaluating finish without
    // crashing.
    if (expression) {
      const FilterValue value = evaluate(*expression, unit);
      (void)is_truthy(value);
    } else {
      // A parse failure of any other kind than FilterError fails the test, and the failing text is
      // printed.
      ASSERT_EQ(expression.error().kind(), ErrorKind::FilterError) << text;
    }
  }
}

// A random well-formed expression, every operand in parentheses, at most `depth` levels deep.
std::string random_expression(std::mt19937& random, int depth) {
  // The leaves cover paths, quoted names, a missing key and many literal forms, so each operator
  // meets operands of several types.
  static const std::vector<std::string> leaves = {"kind",
                                                  "a.b",
                                                  "\"a\".\"b\"",
                                                  "missing",
                                                  "'x'",
                                                  "'3'",
                                                  "2.5",
                                                  "TRUE",
                                                  "NULL",
                                                  "'NaN'",
                                                  "E'\\n'",
                                                  "X'00'",
                                                  "$$y$$",
                                                  "?",
                                                  "DATE '2020-01-01'",
                                                  "INTERVAL '1' DAY"};
  // At depth 0, and otherwise with one chance in four, a leaf ends the branch. Trees therefore
  // vary from a single leaf up to four levels.
  if (depth == 0 || random() % 4 == 0) return leaves[random() % leaves.size()];
  // Every operand is wrapped in parentheses, so operator precedence never changes the meaning of
  // the generated text.
  auto operand = [&] { return "(" + random_expression(random, depth - 1) + ")"; };
  // Drawn once per call and used only by the IS, IN, BETWEEN and LIKE forms.
  const std::string negation = random() % 2 == 0 ? "" : " NOT";
  // Values 13 and above fall to the default case, so each of the 14 forms is equally likely.
  switch (random() % 14) {
    case 0:
      return "NOT " + operand();
    case 1:
      return operand() + " AND " + operand();
    case 2:
      return operand() + " OR " + operand();
    case 3:
      return operand() + (random() % 2 == 0 ? " <= " : " <> ") + operand();
    case 4:
      return operand() + " IS" + negation + (random() % 2 == 0 ? " NULL" : " TRUE");
    case 5:
      return operand() + negation + " IN (" + operand() + ", " + operand() + ")";
    case 6:
      return operand() + negation + " BETWEEN " + operand() + " AND " + operand();
    case 7:
      return operand() + negation + (random() % 2 == 0 ? " LIKE " : " ILIKE ") + operand();
    case 8:
      return "LOWER(" + operand() + ")";
    case 9:
      return "CAST(" + operand() + " AS int)";
    case 10:
      return "CASE WHEN " + operand() + " THEN " + operand() + " ELSE 1 END";
    case 11:
      return "-" + operand() + " || " + operand();
    case 12:
      return operand() + " IS DISTINCT FROM " + operand();
    default:
      return operand() + "::text[]";
  }
}

TEST(FilterRobustnessTest, WellFormedExpressionsParseAndTheirPrefixesFailCleanly) {
  const nlohmann::json unit = document(R"({"kind": "script", "a": {"b": [1, "x"]}})");
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = random_expression(random, 4);
    auto expression = parse_filter(text);
    // Generated expressions use only grammar the parser must accept, so every one of them has to
    // parse.
    ASSERT_TRUE(expression.has_value()) << text << ": " << expression.error().message();
    (void)evaluate(*expression, unit);
    // The cut falls anywhere from the empty string to the whole text. A prefix may itself be a
    // valid expression, which is then evaluated.
    const std::string prefix = text.substr(0, random() % (text.size() + 1));
    auto cut = parse_filter(prefix);
    if (cut) {
      (void)evaluate(*cut, unit);
    } else {
      ASSERT_EQ(cut.error().kind(), ErrorKind::FilterError) << prefix;
    }
  }
}

TEST(FilterRobustnessTest, NestingBeyondTheLimitIsAParseError) {
  struct Nest {
    std::string_view open;
    std::string_view close;
  };
  const std::vector<Nest> nests = {
      {"(", ")"},
      {"NOT ", ""},
      {"- ", ""},
      {"x IN (", ")"},
      {"LOWER(", ")"},
      {"CASE WHEN ", " THEN 1 END"},
      {"[", "]"},
      {"x IN (SELECT y FROM t WHERE ", ")"},
      {"(SELECT * FROM ", ")"},
      {"(SELECT 1 UNION (", "))"},
  };
  for (const auto& nest : nests) {
    SCOPED_TRACE(nest.open);
    std::string text;
    // 5000 openers lie far beyond the limit. Forms such as "NOT " and "- " have no closer, so the
    // text ends in "x".
    for (int i = 0; i < 5000; ++i) text += nest.open;
    text += "x";
    for (int i = 0; i < 5000; ++i) text += nest.close;
    // Only the presence of this phrase in the error text is required, so other wording around it
    // may change.
    EXPECT_NE(parse_error(text).find("sql parser error: nesting deeper than 50 levels at line 1"),
              std::string::npos);
  }
  // 45 levels stay below the limit of 50 and must parse with no error, while 60 levels go past it
  // and must fail.
  std::string shallow = std::string(45, '(') + "kind" + std::string(45, ')');
  EXPECT_EQ(parse_error(shallow), "");
  std::string deep = std::string(60, '(') + "kind" + std::string(60, ')');
  EXPECT_NE(parse_error(deep), "");
}

TEST(FilterRobustnessTest, LongChainsParseEvaluateAndFreeWithoutRecursion) {
  struct Chain {
    std::string_view term;
    std::string_view join;
    FilterValue expected;
  };
  const std::vector<Chain> chains = {
      {"kind = 'script'", " AND ", true},
      {"kind", " = ", false},  // ('script' = 'script') is true, and true is not 'script'
      {"1", " + ", Null{}},
      {"kind IS NULL", " IS NULL", false},
      {"kind IN ('script')", " IN ('true')", true},
  };
  const nlohmann::json unit = document(R"({"kind": "script"})");
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.join);
    std::string text(chain.term);
    // 99999 joins give a chain of 100000 terms. A parser or destructor that recursed once per link
    // would run out of stack.
    for (int i = 1; i < 100000; ++i) {
      text += chain.join;
      // Joins ending in a space are binary and are followed by another term. The postfix joins "
      // IS NULL" and " IN ('true')" repeat alone, for example "kind IS NULL IS NULL IS NULL".
      if (chain.join.back() == ' ') text += chain.term;
    }
    auto expression = parse_filter(text);
    ASSERT_TRUE(expression.has_value()) << expression.error().message();
    // In the IS NULL chain, "kind IS NULL" is false, and false IS NULL stays false at every later
    // link.
    EXPECT_EQ(evaluate(*expression, unit), chain.expected);
  }
}

}  // namespace
}  // namespace vemo::filter
