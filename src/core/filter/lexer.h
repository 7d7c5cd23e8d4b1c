#pragma once

// Splits a SQL statement into tokens. Keywords are not told apart here: a word is a keyword only
// where the parser asks for one, in any letter case.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::filter {

enum class TokenKind : std::uint8_t {
  End,           // end of the statement text
  Word,          // an unquoted identifier or keyword, as written
  QuotedWord,    // "name" or `name`, quotes removed and doubled quotes undone
  Number,        // digits with optional fraction and exponent, as written
  String,        // '...', E'...' (escapes undone) and N'...': `text` is the value
  OtherLiteral,  // literal forms whose value is Null: X'..', B'..', R'..', U&'..', Q'[..]',
                 // $$..$$, """..""", 0x..
  Placeholder,   // ?, $1, :name
  Symbol,        // punctuation and operators: `text` is the symbol
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  std::string_view source;  // the token as written, for error messages
  std::uint32_t line = 1;
  std::uint32_t column = 1;  // counted in characters from 1
};

// A lexical or grammatical error: the text after "sql parser error: ", position included.
struct SyntaxError {
  std::string message;
};

// Every token of `statement`, ending with one End token. `statement` must outlive the tokens.
[[nodiscard]] std::expected<std::vector<Token>, SyntaxError> tokenize(std::string_view statement);

// " at line L, column C": the position part of every syntax error message.
std::string position_text(std::uint32_t line, std::uint32_t column);

}  // namespace vemo::filter
