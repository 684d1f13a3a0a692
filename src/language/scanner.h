// The command scanner: splits one source line into tokens, one at a time.
//
// The scanner keeps one token record, the current token. look() returns it,
// scanning a new one only when the current token is consumed (kind 7);
// next() always scans a new one from the scan position. unget() moves the
// scan position back to the start of the current token and marks it
// consumed, so that the next look scans the same token again; consume()
// marks it used without moving back. This gives one token of look-ahead.
//
// Words are upper-cased, cut to 10 stored characters and carry their
// clause-keyword code and flags; operators carry their code from the
// function table; numbers carry their display width and decimals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnic {

// Token kinds.
enum TokenKind : uint8_t {
    kTokEnd = 0,        // end of line
    kTokOperator = 1,   // operator or punctuation
    kTokString = 2,     // string literal (or a name scanned by scan_name)
    kTokWord = 4,       // word (name or keyword)
    kTokLiteral = 5,    // numeric literal, or date literal (code 2)
    kTokConsumed = 7,   // scan again on the next look
    kTokInvalid = 127,  // a character that starts no token, unclosed string
};

constexpr std::size_t kMaxSourceLine = 1024;  // bytes in one command line
constexpr std::size_t kMaxWordChars = 10;     // stored characters of a word
constexpr std::size_t kMaxTokenText = 255;

constexpr uint32_t kCodeQuestion = 473;  // the operator "?"
constexpr uint32_t kLiteralInteger = 1;  // code of an integer literal fitting 32 bits
constexpr uint32_t kLiteralDate = 2;     // code of a date literal

// The token record. Fields in the order of the record.
struct Token {
    uint8_t kind = kTokConsumed;
    // string: byte count; word: stored characters; operator: text length;
    // number: display width; date: text length.
    uint8_t length = 0;
    // word: clause-keyword code (0 when no keyword); operator: code from the
    // function table; number: 1 when an integer fitting 32 bits, else 0;
    // date literal: 2.
    uint32_t code = 0;
    // number: decimal places (at most 18); word and operator: table flags.
    uint32_t decimals = 0;
    int32_t ivalue = 0;  // integer numbers; for strings the first byte
    double rvalue = 0;   // numbers
    std::size_t position = 0;  // scan position in the line after this token
    std::size_t start = 0;     // where this token began
    // The token's text, zero-terminated: upper-cased for words; the bytes
    // between the delimiters for strings; the text inside the braces for
    // dates; the number as written for numbers.
    char text[kMaxTokenText + 1] = {};

    uint32_t flags() const { return decimals; }
    std::string_view view() const { return std::string_view(text); }
    // True for an operator token whose text is `op`.
    bool is_op(std::string_view op) const { return kind == kTokOperator && view() == op; }
    // True for a word token whose text is `w` (already upper case).
    bool is_word(std::string_view w) const { return kind == kTokWord && view() == w; }
};

// Operator and keyword look-ups used by the scanner. Each returns the code
// and the flags of the entry found; code 0 when the text is not in the table.
struct CodeAndFlags {
    uint32_t code = 0;
    uint32_t flags = 0;
};
// The operator spellings of the function table ("+", "<=", ".AND." ...).
CodeAndFlags lookup_operator(std::string_view text);

class Scanner {
public:
    Scanner() = default;
    // The scanner keeps a copy of the line; a line feed or the end of the
    // text ends it.
    explicit Scanner(std::string_view line, std::size_t position = 0) { reset(line, position); }
    void reset(std::string_view line, std::size_t position = 0);

    // Scans a new token from the scan position and returns its kind.
    uint8_t scan();
    // Scans a file name or similar free text: blanks and tabs are skipped;
    // a quoted or bracketed name runs to its closing delimiter, any other
    // to a blank, a tab, a comma (left in place) or the end of the line.
    // Kind 2 (0 at the end of the line, 127 for an unclosed quote).
    uint8_t scan_name();
    // Moves back to the start of the current token and marks it consumed.
    void unget();
    // Marks the current token used: the next look scans the next token.
    void consume() { tok_.kind = kTokConsumed; }

    // The current token, scanning a new one when it is consumed.
    const Token& look() {
        if (tok_.kind == kTokConsumed) scan();
        return tok_;
    }
    // Scans and returns a new token.
    const Token& next() {
        scan();
        return tok_;
    }
    Token& token() { return tok_; }
    const Token& token() const { return tok_; }

    std::string_view line() const { return line_; }
    // The scan position: after the current token, or at its start after
    // unget().
    std::size_t position() const { return pos_; }
    // Moves the scan position (the current token becomes consumed).
    void set_position(std::size_t p);
    // The text from the scan position to the end of the line.
    std::string_view rest() const;
    // The text from the start of the current token to the end of the line.
    std::string_view rest_from_token() const;
    // True when only blanks and tabs remain before the end of the line.
    bool at_end() const;
    // True once a string or name longer than a token holds (255 bytes) was
    // met: its token was kTokInvalid, and the line is too long for it.
    bool met_overlong_text() const { return overlong_text_; }

private:
    uint8_t scan_number(std::size_t p);
    uint8_t finish(uint8_t kind, std::size_t end);

    std::string line_;
    std::size_t end_ = 0;  // end of the line (first line feed or the size)
    std::size_t pos_ = 0;
    Token tok_;
    bool overlong_text_ = false;
};

}  // namespace tarnic
