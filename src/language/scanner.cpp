/*
 * Cuts a command line into tokens by looking at the first byte after the blanks and following the
 * one branch that byte selects. reset copies the line and fixes its end, and the scanning methods
 * then work between the scan position and that end. Numbers go on to scan_number, which also works
 * out a display width, while scan_name reads the same position as free text. Each scan overwrites
 * the single token record and leaves through finish, so a caller must take what it needs from a
 * token before asking for the next.
 */
#include "language/scanner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "language/keywords.h"
#include "platform/bytes.h"

namespace tarnic {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_word_char(unsigned char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The dotted words, without their leading point.
constexpr const char* kDotted[] = {"AND.", "F.", "N.", "NOT.", "OR.", "T.", "Y."};

// Length of the dotted word that starts at s[p] (a point), 0 when none.
std::size_t dotted_word(const std::string& s, std::size_t p, std::size_t end) {
    for (const char* w : kDotted) {
        std::size_t n = std::strlen(w);
        // The whole word with its closing point must fit before the end of the line. No entry is
        // the beginning of another, so the order of the table does not matter.
        if (p + 1 + n > end) continue;
        bool ok = true;
        for (std::size_t i = 0; i < n && ok; ++i) ok = platform::upper_ascii(s[p + 1 + i]) == w[i];
        if (ok) return n + 1;
    }
    return 0;
}

}  // namespace

void Scanner::reset(std::string_view line, std::size_t position) {
    line_.assign(line.data(), line.size());
    // The copy may run on past a line feed or zero byte, so scanning has to be bounded by end_ and
    // not by the size of line_.
    end_ = line_.size();
    for (std::size_t i = 0; i < line_.size(); ++i) {
        if (line_[i] == '\n' || line_[i] == '\0') {
            end_ = i;
            break;
        }
    }
    pos_ = std::min(position, end_);
    tok_ = Token{};
    tok_.position = tok_.start = pos_;
    // Only reset clears this flag; it survives later scans, unget and set_position.
    overlong_text_ = false;
}

void Scanner::set_position(std::size_t p) {
    pos_ = std::min(p, end_);
    tok_.kind = kTokConsumed;
    tok_.start = tok_.position = pos_;
}

std::string_view Scanner::rest() const {
    return std::string_view(line_).substr(pos_, end_ - pos_);
}

std::string_view Scanner::rest_from_token() const {
    std::size_t s = std::min(tok_.start, end_);
    return std::string_view(line_).substr(s, end_ - s);
}

bool Scanner::at_end() const {
    // Counts from the scan position, not from the current token: once look has scanned the last
    // word this is true, even if that word is not yet consumed.
    for (std::size_t p = pos_; p < end_; ++p)
        if (line_[p] != ' ' && line_[p] != '\t') return false;
    return true;
}

void Scanner::unget() {
    // The start lies after the leading blanks. A token first seen through look can be read again
    // by scan_name, which takes it as free text.
    pos_ = tok_.start;
    tok_.position = pos_;
    tok_.kind = kTokConsumed;
}

uint8_t Scanner::finish(uint8_t kind, std::size_t end) {
    tok_.kind = kind;
    pos_ = end;
    tok_.position = end;
    return kind;
}

uint8_t Scanner::scan() {
    std::size_t p = pos_;
    while (p < end_ && (line_[p] == ' ' || line_[p] == '\t')) ++p;
    // The record is reused, and the branches below set only the fields of their own kind, so
    // values of the previous token must be cleared first.
    tok_.start = p;
    tok_.length = 0;
    tok_.code = 0;
    tok_.decimals = 0;
    tok_.ivalue = 0;
    tok_.rvalue = 0;
    tok_.text[0] = 0;
    if (p >= end_) return finish(kTokEnd, p);

    unsigned char c = line_[p];
    if (is_digit(c) || (c == '.' && p + 1 < end_ && is_digit(line_[p + 1]))) return scan_number(p);

    if (is_letter(c) || c == '_') {
        std::size_t q = p, n = 0;
        while (q < end_ && is_word_char(line_[q])) {
            // Characters past the limit are skipped but not stored, so the keyword lookup sees the
            // cut text, and two names that differ only after the tenth character look alike.
            if (n < kMaxWordChars) tok_.text[n++] = platform::upper_ascii(line_[q]);
            ++q;
        }
        tok_.text[n] = 0;
        tok_.length = static_cast<uint8_t>(n);
        CodeAndFlags k = lookup_clause_keyword(tok_.view());
        tok_.code = k.code;
        tok_.decimals = k.flags;
        return finish(kTokWord, q);
    }

    if (c == '"' || c == '\'' || c == '[') {
        // There is no escape for the delimiter: 'a''b' scans as two strings, a and b.
        char close = c == '[' ? ']' : static_cast<char>(c);
        std::size_t q = p + 1;
        while (q < end_ && line_[q] != close) ++q;
        std::size_t n = q - (p + 1);
        // An unclosed string uses up the line, while an overlong one resumes after its closing
        // delimiter. Only the second sets the flag, which lets a caller tell them apart.
        if (q >= end_ || n > kMaxTokenText) {
            if (q < end_) overlong_text_ = true;
            tok_.length = 1;
            tok_.text[0] = static_cast<char>(c);
            tok_.text[1] = 0;
            return finish(kTokInvalid, q >= end_ ? end_ : q + 1);
        }
        std::memcpy(tok_.text, line_.data() + p + 1, n);
        tok_.text[n] = 0;
        tok_.length = static_cast<uint8_t>(n);
        tok_.ivalue = n ? static_cast<unsigned char>(tok_.text[0]) : 0;
        return finish(kTokString, q + 1);
    }

    if (c == '{') {
        std::size_t q = p + 1;
        while (q < end_ && line_[q] != '}') ++q;
        // Unlike a string, a date may lack its closing brace or exceed the limit without becoming
        // invalid; the text is then cut to what the token holds.
        std::size_t n = std::min(q - (p + 1), kMaxTokenText);
        std::memcpy(tok_.text, line_.data() + p + 1, n);
        tok_.text[n] = 0;
        tok_.length = static_cast<uint8_t>(n);
        tok_.code = kLiteralDate;
        return finish(kTokLiteral, q < end_ ? q + 1 : end_);
    }

    std::size_t n = 0;
    if (c == '.') {
        n = dotted_word(line_, p, end_);
        if (n == 0) n = 1;
    } else if (std::strchr("^]\\@?>=<;:/-,+*)(&$#!", c) && c != 0) {
        n = 1;
        unsigned char d = p + 1 < end_ ? line_[p + 1] : 0;
        if (c == '?' && d == '?') n = (p + 2 < end_ && line_[p + 2] == '?') ? 3 : 2;
        else if ((c == '\\' && d == '\\') || (c == '>' && d == '=') || (c == '=' && d == '=') ||
                 (c == '<' && (d == '>' || d == '=')) || (c == '-' && d == '>') ||
                 (c == '*' && d == '*') || (c == '!' && d == '='))
            n = 2;
    } else {
        tok_.length = 1;
        tok_.text[0] = static_cast<char>(c);
        tok_.text[1] = 0;
        return finish(kTokInvalid, p + 1);
    }
    for (std::size_t i = 0; i < n; ++i) tok_.text[i] = platform::upper_ascii(line_[p + i]);
    tok_.text[n] = 0;
    tok_.length = static_cast<uint8_t>(n);
    if (n == 1 && c == '?') {
        tok_.code = kCodeQuestion;
    } else {
        CodeAndFlags k = lookup_operator(tok_.view());
        tok_.code = k.code;
        tok_.decimals = k.flags;
    }
    return finish(kTokOperator, p + n);
}

uint8_t Scanner::scan_number(std::size_t p) {
    std::size_t q = p;
    int i = 0, f = 0, e = 0;
    while (q < end_ && is_digit(line_[q])) ++q, ++i;
    if (q < end_ && line_[q] == '.') {
        if (q + 1 < end_ && is_digit(line_[q + 1])) {
            ++q;
            while (q < end_ && is_digit(line_[q])) ++q, ++f;
        } else {
            // A trailing point belongs to the number unless it begins one of
            // the words .AND., .NOT. and .OR.
            std::size_t dw = dotted_word(line_, q, end_);
            char w = dw ? platform::upper_ascii(line_[q + 1]) : 0;
            // The one-letter words measure 3 with both points, so 4 or more leaves only the
            // logical ones. In 1.AND. the number is 1 and .AND. stays for the next scan; in 1.T.
            // the number takes the point.
            bool logical_word = dw >= 4 && (w == 'A' || w == 'N' || w == 'O');
            if (!logical_word) ++q;
        }
    }
    if (q < end_ && (line_[q] == 'E' || line_[q] == 'e')) {
        std::size_t r = q + 1;
        int sign = 1;
        if (r < end_ && (line_[r] == '+' || line_[r] == '-')) {
            if (line_[r] == '-') sign = -1;
            ++r;
        }
        // Without a digit the E is not part of the number: 5EX gives 5 and then the word EX.
        if (r < end_ && is_digit(line_[r])) {
            int digits = 0, v = 0;
            while (r < end_ && is_digit(line_[r]) && digits < 3) v = v * 10 + (line_[r++] - '0'), ++digits;
            e = sign * v;
            q = r;
        }
    }
    std::size_t n = std::min(q - p, kMaxTokenText - 1);
    // Converting from this copy keeps strtod to the characters accepted above, so it cannot read
    // on into the rest of the line.
    std::memcpy(tok_.text, line_.data() + p, n);
    tok_.text[n] = 0;
    tok_.rvalue = std::strtod(tok_.text, nullptr);

    // The width is that of the number written without exponent, and f becomes its decimals. 2.5E3
    // starts at 2, gains 3 - 1 and ends at width 4 with no decimals, as 2500. 1.25E-3 starts at 3,
    // gains 3 - 1, then one for the point: width 6, decimals 5. Both width adjustments need f as
    // scanned, so they come before f changes.
    int width_i = i == 0 ? 1 : i;
    int width = width_i + f;
    if (e > f) width += e - f;
    if (-e > width_i) width += -e - width_i;
    if (f > 0 && e > 0) f = std::max(f - e, 0);
    if (e < 0) f += -e;
    if (f > 0) width += 1;
    width = std::min(width, 40);
    tok_.length = static_cast<uint8_t>(width);
    tok_.decimals = static_cast<uint32_t>(std::min(f, 18));
    // The sign is a separate operator, so no lower bound is needed. The range test comes before
    // the cast because a value like 1E300 does not fit int64_t. 1.5E1 counts as an integer, 1.0
    // does not.
    if (tok_.decimals == 0 && tok_.rvalue <= 2147483647.0 && tok_.rvalue == static_cast<double>(static_cast<int64_t>(tok_.rvalue))) {
        tok_.code = kLiteralInteger;
        tok_.ivalue = static_cast<int32_t>(tok_.rvalue);
    }
    return finish(kTokLiteral, q);
}

}  // namespace tarnic

namespace tarnic {

uint8_t Scanner::scan_name() {
    std::size_t p = pos_;
    while (p < end_ && (line_[p] == ' ' || line_[p] == '\t')) ++p;
    tok_.start = p;
    tok_.code = 0;
    tok_.decimals = 0;
    tok_.ivalue = 0;
    tok_.rvalue = 0;
    tok_.length = 0;
    tok_.text[0] = 0;
    if (p >= end_) return finish(kTokEnd, p);
    char c = line_[p];
    std::size_t from, to, after;
    if (c == '"' || c == '\'' || c == '[') {
        char close = c == '[' ? ']' : c;
        from = p + 1;
        to = line_.find(close, from);
        // find searches the whole copy, so a delimiter beyond the end of the line still means an
        // unclosed name.
        if (to == std::string::npos || to > end_) {
            tok_.text[0] = c;
            tok_.text[1] = 0;
            tok_.length = 1;
            return finish(kTokInvalid, end_);
        }
        after = to + 1;
    } else {
        // A comma in first place gives an empty name of kind kTokString, and the scan position
        // stays on the comma; a loop over names must step past it itself.
        from = p;
        to = p;
        while (to < end_ && line_[to] != ' ' && line_[to] != '\t' && line_[to] != ',') ++to;
        after = to;
    }
    std::size_t n = to - from;
    if (n > kMaxTokenText) {
        overlong_text_ = true;
        tok_.text[0] = line_[from];
        tok_.text[1] = 0;
        tok_.length = 1;
        return finish(kTokInvalid, after);
    }
    std::memcpy(tok_.text, line_.data() + from, n);
    tok_.text[n] = 0;
    tok_.length = static_cast<uint8_t>(n);
    tok_.ivalue = n ? static_cast<unsigned char>(tok_.text[0]) : 0;
    return finish(kTokString, after);
}

}  // namespace tarnic
