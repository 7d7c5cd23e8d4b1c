/*
 * Turns a SQL statement into tokens in one forward pass over its bytes. A Lexer holds the text,
 * the byte position and the line and column of that position. run skips blanks and comments,
 * stamps each token with the position where it starts, and hands it to the reader chosen by its
 * first character. It ends with an End token once the text is used up. Every reader moves only
 * through advance, which keeps the line and column current, and every error carries the position
 * of the token or comment it began at.
 */
#include "core/filter/lexer.h"

#include <optional>

#include <fmt/format.h>

#include "core/filter/ascii.h"

namespace vemo::filter {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Any byte from 0x80 up counts as a letter, so identifiers may hold non-ASCII UTF-8 characters
// without the lexer decoding them; digits and "$" may continue a word but not begin one.
bool is_word_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_word_part(char c) { return is_word_start(c) || is_digit(c) || c == '$'; }

// Operators of more than one character, longest first where one is a prefix of another.
constexpr std::string_view kLongSymbols[] = {
    "<=>", "->>", "<=", ">=", "<>", "!=", "==", "||", "::", "<<", ">>", "->"};
// Single-character symbols, tried only after every entry of kLongSymbols, so "<=" is never read as
// "<" then "=". A character in neither list, such as a lone "!", is an unexpected character.
constexpr std::string_view kShortSymbols = "(),;.+-*/%=<>[]:|&^~";

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Each pass skips what lies between tokens first, so a trailing comment or blank still leads to
  // the End token; the loop ends only there or at the first error.
  std::expected<std::vector<Token>, SyntaxError> run() {
    std::vector<Token> tokens;
    while (true) {
      if (auto skipped = skip_blanks_and_comments(); !skipped) {
        return std::unexpected(std::move(skipped.error()));
      }
      Token token;
      // The position is taken after skipping, so it points at the token's first character, which
      // is the position error messages quote.
      token.line = line_;
      token.column = column_;
      const std::size_t start = pos_;
      if (pos_ >= text_.size()) {
        tokens.push_back(std::move(token));
        return tokens;
      }
      if (auto read = read_token(token); !read) return std::unexpected(std::move(read.error()));
      // source spans the token as written, quotes and prefixes included, while text holds its
      // value.
      token.source = text_.substr(start, pos_ - start);
      tokens.push_back(std::move(token));
    }
  }

 private:
  using Step = std::expected<void, SyntaxError>;

  // Past the end this gives '\0', which no reader accepts, so loops such as "while
  // (is_digit(peek()))" stop without checking the length.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool at_end() const { return pos_ >= text_.size(); }
  bool looking_at(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  // Moves past one byte, keeping the line and the column (in characters) current.
  void advance() {
    // Columns count characters: a byte of the form 10xxxxxx continues a UTF-8 character and leaves
    // the column alone, so "é" (two bytes) moves it by one. A newline starts the next line at
    // column 1.
    const char c = text_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column_;
    }
  }
  void advance(std::size_t n) {
    // Stops at the end of the text, so callers may ask for more bytes than remain.
    for (std::size_t i = 0; i < n && !at_end(); ++i) advance();
  }

  SyntaxError error_at(std::string_view what, std::uint32_t line, std::uint32_t column) const {
    return SyntaxError{fmt::format("{}{}", what, position_text(line, column))};
  }

  // A "--" comment runs up to the newline but leaves it, to be skipped as a blank on the next
  // pass; a block comment that never closes fails the whole tokenize.
  Step skip_blanks_and_comments() {
    while (!at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        advance();
      } else if (looking_at("--")) {
        while (!at_end() && peek() != '\n') advance();
      } else if (looking_at("/*")) {
        if (auto skipped = skip_block_comment(); !skipped) return skipped;
      } else {
        break;
      }
    }
    return {};
  }

  // Block comments nest: "/* a /* b */ c */" is one comment.
  Step skip_block_comment() {
    const auto line = line_, column = column_;
    int depth = 0;
    while (!at_end()) {
      if (looking_at("/*")) {
        ++depth;
        advance(2);
      } else if (looking_at("*/")) {
        advance(2);
        if (--depth == 0) return {};
      } else {
        advance();
      }
    }
    return std::unexpected(error_at("unterminated comment", line, column));
  }

  Step read_token(Token& token) {
    const char c = peek();
    // A "." begins a number only when a digit follows, so ".5" is a number while the "." of "a.b"
    // is a symbol.
    if (is_digit(c) || (c == '.' && is_digit(peek(1)))) return read_number(token);
    if (c == '\'') return read_quoted(token, TokenKind::String, '\'', false);
    if (c == '"') {
      if (looking_at("\"\"\"")) return read_triple_quoted(token);
      return read_quoted(token, TokenKind::QuotedWord, '"', false);
    }
    if (c == '`') return read_quoted(token, TokenKind::QuotedWord, '`', false);
    if (c == '$') return read_dollar(token);
    if (c == '?') {
      token.kind = TokenKind::Placeholder;
      advance();
      return {};
    }
    // ":name" is a placeholder, but "::" is not, since ":" is no word start; it falls through to
    // read_symbol as the cast operator.
    if (c == ':' && is_word_start(peek(1))) {
      token.kind = TokenKind::Placeholder;
      advance();
      while (!at_end() && is_word_part(peek())) advance();
      return {};
    }
    if (is_word_start(c)) return read_word(token);
    return read_symbol(token);
  }

  Step read_number(Token& token) {
    token.kind = TokenKind::Number;
    const std::size_t start = pos_;
    // "0x1F" becomes an OtherLiteral with empty text, its value being Null; "0x" with no hex digit
    // after it is read as the number "0" followed by the word "x".
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && is_hex_digit(peek(2))) {
      token.kind = TokenKind::OtherLiteral;
      advance(2);
      while (is_hex_digit(peek())) advance();
      return {};
    }
    while (is_digit(peek())) advance();
    // The fraction digits may be absent, so "1." is one number.
    if (peek() == '.') {
      advance();
      while (is_digit(peek())) advance();
    }
    // The exponent is taken only when a digit follows the "e" and its optional sign: "1e+5" is one
    // number, while "1e" is the number "1" and then the word "e".
    if (peek() == 'e' || peek() == 'E') {
      const std::size_t sign = (peek(1) == '+' || peek(1) == '-') ? 1 : 0;
      if (is_digit(peek(1 + sign))) {
        advance(1 + sign);
        while (is_digit(peek())) advance();
      }
    }
    token.text = std::string(text_.substr(start, pos_ - start));
    return {};
  }

  // A text between `quote` characters, a doubled quote standing for one. With `escapes`, a
  // backslash takes the next character literally, or stands for a control character.
  Step read_quoted(Token& token, TokenKind kind, char quote, bool escapes) {
    // Errors point at the opening quote. The text is built character by character because doubled
    // quotes and escapes make it differ from the source.
    const auto line = line_, column = column_;
    token.kind = kind;
    advance();
    while (!at_end()) {
      const char c = peek();
      if (c == quote) {
        advance();
        // A quote followed by another one is a quote inside the text: 'it''s' gives it's. Anything
        // else after it ends the literal.
        if (peek() != quote) return {};
        token.text += quote;
        advance();
      } else if (escapes && c == '\\' && pos_ + 1 < text_.size()) {
        advance();
        token.text += unescape(peek());
        advance();
      } else {
        token.text += c;
        advance();
      }
    }
    const bool identifier = kind == TokenKind::QuotedWord;
    return std::unexpected(
        error_at(identifier ? "unterminated quoted identifier" : "unterminated string literal",
                 line, column));
  }

  // Letters other than those listed stand for themselves, so "\\" gives one backslash and "\'" a
  // quote that does not end the literal.
  static char unescape(char c) {
    switch (c) {
      case 'n':
        return '\n';
      case 't':
        return '\t';
      case 'r':
        return '\r';
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case '0':
        return '\0';
      default:
        return c;
    }
  }

  // Reads up to and past `close` with no escapes; the token text stays empty since these literals
  // are Null. Errors point at the literal's start, as given by the caller.
  Step read_until(Token& token, std::string_view close, std::uint32_t line, std::uint32_t column) {
    token.kind = TokenKind::OtherLiteral;
    while (!at_end() && !looking_at(close)) advance();
    if (at_end()) return std::unexpected(error_at("unterminated string literal", line, column));
    advance(close.size());
    return {};
  }

  // Tried before read_quoted, so three quotes are never read as an empty quoted identifier
  // followed by a quote.
  Step read_triple_quoted(Token& token) {
    const auto line = line_, column = column_;
    advance(3);
    return read_until(token, "\"\"\"", line, column);
  }

  // $$text$$, $tag$text$tag$, or the placeholders $1 and $name.
  Step read_dollar(Token& token) {
    // "$1" and "$name" are placeholders. Otherwise the tag is the text from the first "$" through
    // the second: in "$abc$x$abc$" the tag is "$abc$" and the body ends at its next occurrence;
    // "$$" is the empty tag.
    const auto line = line_, column = column_;
    const std::size_t start = pos_;
    advance();
    if (is_digit(peek())) {
      token.kind = TokenKind::Placeholder;
      while (is_digit(peek())) advance();
      return {};
    }
    while (!at_end() && is_word_part(peek()) && peek() != '$') advance();
    if (peek() != '$') {
      // A "$" followed by neither a digit nor a word character, as in "$ ", is reported as an
      // unexpected "$" at its own position.
      if (pos_ == start + 1) return std::unexpected(unexpected_character(start, line, column));
      token.kind = TokenKind::Placeholder;
      return {};
    }
    advance();
    const std::string tag(text_.substr(start, pos_ - start));
    return read_until(token, tag, line, column);
  }

  Step read_word(Token& token) {
    // The word's position is kept so that errors of prefixed literals point at the prefix letter,
    // not at the quote.
    const auto line = line_, column = column_;
    const std::size_t start = pos_;
    while (!at_end() && is_word_part(peek())) advance();
    const std::string_view word = text_.substr(start, pos_ - start);
    // A one-letter word right before a quote, in any case, is a literal prefix: E'..' undoes
    // backslash escapes, N'..' is a plain string, X, B and R give Null literals. Longer words such
    // as "xe" stay words, followed by a separate string.
    if (peek() == '\'') {
      if (equals_ignoring_case(word, "e")) {
        return read_quoted(token, TokenKind::String, '\'', true);
      }
      if (equals_ignoring_case(word, "n")) {
        return read_quoted(token, TokenKind::String, '\'', false);
      }
      if (equals_ignoring_case(word, "x") || equals_ignoring_case(word, "b") ||
          equals_ignoring_case(word, "r")) {
        return read_quoted_other(token, line, column);
      }
      if (equals_ignoring_case(word, "q")) return read_quote_delimited(token, line, column);
    }
    // U&'..': the "&" is skipped so that read_quoted_other starts at the quote.
    if (equals_ignoring_case(word, "u") && peek() == '&' && peek(1) == '\'') {
      advance();
      return read_quoted_other(token, line, column);
    }
    token.kind = TokenKind::Word;
    token.text = std::string(word);
    return {};
  }

  Step read_quoted_other(Token& token, std::uint32_t line, std::uint32_t column) {
    // Any failure is reported at the prefix's position, and the text is cleared because these
    // literals are Null whatever they hold.
    if (auto read = read_quoted(token, TokenKind::OtherLiteral, '\'', false); !read) {
      return std::unexpected(error_at("unterminated string literal", line, column));
    }
    token.text.clear();
    return {};
  }

  // Q'<d>text<d>': the delimiter is any character, its closing partner for ( [ { <.
  Step read_quote_delimited(Token& token, std::uint32_t line, std::uint32_t column) {
    // Moves past the quote after Q; the next character is the delimiter. Q'[abc]' ends at "]'",
    // Q'!abc!' at "!'".
    advance();
    if (at_end()) return std::unexpected(error_at("unterminated string literal", line, column));
    char close = peek();
    switch (close) {
      case '(':
        close = ')';
        break;
      case '[':
        close = ']';
        break;
      case '{':
        close = '}';
        break;
      case '<':
        close = '>';
        break;
      default:
        break;
    }
    advance();
    const char closing[] = {close, '\''};
    return read_until(token, std::string_view(closing, 2), line, column);
  }

  // Long symbols are tried first, in kLongSymbols order, so "<=>" is not read as "<=" then ">".
  Step read_symbol(Token& token) {
    token.kind = TokenKind::Symbol;
    for (std::string_view symbol : kLongSymbols) {
      if (looking_at(symbol)) {
        token.text = std::string(symbol);
        advance(symbol.size());
        return {};
      }
    }
    if (kShortSymbols.find(peek()) != std::string_view::npos) {
      token.text = std::string(1, peek());
      advance();
      return {};
    }
    return std::unexpected(unexpected_character(pos_, line_, column_));
  }

  SyntaxError unexpected_character(std::size_t at, std::uint32_t line, std::uint32_t column) const {
    // The message quotes the whole UTF-8 character, the byte at `at` and up to three continuation
    // bytes after it, rather than a broken single byte.
    std::size_t length = 1;
    while (at + length < text_.size() &&
           (static_cast<unsigned char>(text_[at + length]) & 0xC0) == 0x80 && length < 4) {
      ++length;
    }
    return error_at(fmt::format("unexpected character \"{}\"", text_.substr(at, length)), line,
                    column);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t column_ = 1;
};

}  // namespace

// The Lexer only views `statement`; the tokens' source fields keep pointing into it.
std::expected<std::vector<Token>, SyntaxError> tokenize(std::string_view statement) {
  return Lexer(statement).run();
}

std::string position_text(std::uint32_t line, std::uint32_t column) {
  return fmt::format(" at line {}, column {}", line, column);
}

}  // namespace vemo::filter
