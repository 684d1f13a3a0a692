// format_message: the system's formatter for messages and listings.
#include "startup/format.h"

#include <cstdio>
#include <cstring>

#include "startup/resources.h"

namespace tarnic {

namespace {

// Applies to texts without a precision of their own: a plain "%s" stops after 256 characters.
constexpr std::size_t kDefaultPrecision = 256;
constexpr std::size_t kMaxWidth = 65535;

// Where the output goes: a bounded buffer (one byte kept for the zero) or
// a string.
class Sink {
public:
    // In a bounded buffer length_ never exceeds room_, so room_ - length_ cannot wrap below zero.
    // With a capacity of 0 or 1 the room is 0 and nothing is stored.
    Sink(char* dest, std::size_t capacity) : dest_(dest), room_(capacity ? capacity - 1 : 0) {}
    explicit Sink(std::string* out) : out_(out) {}

    void put(char ch) {
        if (out_) {
            out_->push_back(ch);
        } else if (length_ < room_) {
            dest_[length_++] = ch;
        }
    }
    void put(const char* s, std::size_t n) {
        if (out_) {
            out_->append(s, n);
            return;
        }
        std::size_t take = n < room_ - length_ ? n : room_ - length_;
        std::memcpy(dest_ + length_, s, take);
        length_ += take;
    }
    // Stopping at a full buffer spares a large width its useless rounds; a string is never full
    // and takes the whole padding.
    void fill(char ch, std::size_t n) {
        for (std::size_t i = 0; i < n && !full(); ++i) put(ch);
    }
    bool full() const { return !out_ && length_ >= room_; }
    std::size_t finish(std::size_t capacity) {
        if (out_) return out_->size();
        if (capacity) dest_[length_] = 0;
        return length_;
    }

private:
    char* dest_ = nullptr;
    std::size_t room_ = 0;
    std::size_t length_ = 0;
    std::string* out_ = nullptr;
};

class Args {
public:
    // The list outlives the formatting call that holds this object.
    Args(const FmtArg* begin, const FmtArg* end) : it_(begin), end_(end) {}
    // Null stands for a missing argument, so a format with too many conversions does not run past
    // the list.
    const FmtArg* next() { return it_ != end_ ? it_++ : nullptr; }
    // The next argument as a 32-bit integer (64 bits for a long
    // conversion); texts and missing ones give 0.
    int64_t integer(bool wide = false) {
        const FmtArg* a = next();
        if (!a || a->kind != FmtArg::Kind::Int) return 0;
        // Without "l" the value is cut to 32 signed bits: 4000000000 prints as -294967296 with
        // "%u" and in full with "%lu".
        return wide ? a->i : static_cast<int32_t>(a->i);
    }

private:
    const FmtArg* it_;
    const FmtArg* end_;
};

struct Conversion {
    bool left = false;
    bool zero = false;
    std::size_t width = 0;
    bool has_precision = false;
    std::size_t precision = kDefaultPrecision;
};

std::size_t parse_number(const char*& f) {
    std::size_t n = 0;
    while (*f >= '0' && *f <= '9') {
        n = n * 10 + static_cast<std::size_t>(*f - '0');
        // The cap is applied at every digit, so a long run of digits cannot overflow, yet all of
        // them are consumed. It holds for widths and precisions alike.
        if (n > kMaxWidth) n = kMaxWidth;
        ++f;
    }
    return n;
}

// Writes `text` padded to the conversion's width. For numbers, zero padding goes
// between the sign and the digits.
void emit(Sink& out, const Conversion& conv, const char* text, std::size_t n, bool number = false) {
    // A text wider than the width gets no padding and goes out whole.
    std::size_t pad = conv.width > n ? conv.width - n : 0;
    char padch = conv.zero ? '0' : ' ';
    if (conv.left) {
        out.put(text, n);
        out.fill(padch, pad);
        return;
    }
    if (number && conv.zero && n > 0 && text[0] == '-') {
        out.put('-');
        out.fill('0', pad);
        out.put(text + 1, n - 1);
        return;
    }
    out.fill(padch, pad);
    out.put(text, n);
}

void emit_text(Sink& out, const Conversion& conv, const char* s, std::size_t available) {
    // The precision cuts before the width pads: "%5.2s" of "abcd" gives three blanks and "ab".
    std::size_t n = available < conv.precision ? available : conv.precision;
    emit(out, conv, s, n);
}

std::size_t text_length(const char* s, std::size_t limit) {
    // strnlen stops at the limit, so a text without a terminating zero is read no further than the
    // precision allows.
    return s ? ::strnlen(s, limit) : 0;
}

void run(Sink& out, const char* f, std::initializer_list<FmtArg> list) {
    Args args(list.begin(), list.end());
    int64_t last = 0;  // the last number formatted, for "%{"
    if (!f) return;
    // A full buffer ends the run early, and the remaining arguments stay unread.
    while (*f && !out.full()) {
        if (*f != '%') {
            out.put(*f++);
            continue;
        }
        ++f;
        Conversion conv;
        // The flags have a fixed order, "-" before "0"; further zeros count as digits of the
        // width.
        if (*f == '-') { conv.left = true; ++f; }
        if (*f == '0') { conv.zero = true; ++f; }
        conv.width = parse_number(f);
        if (*f == '.') {
            ++f;
            conv.has_precision = true;
            // A point without digits means precision 0, so "%.s" writes no text.
            conv.precision = parse_number(f);
        }
        // A long number ("%ld") has 64 bits: sizes and counts of files.
        bool wide = false;
        // Only one "l" is taken: in "%lld" the second is the conversion letter, so "ld" is copied
        // and no argument is used.
        if (*f == 'l' || *f == 'L') {
            wide = true;
            ++f;
        }
        char letter = *f;
        // A format that ends inside a conversion writes nothing for it.
        if (!letter) break;
        ++f;
        switch (letter) {
            case 'd': case 'D': case 'u': case 'U': {
                last = args.integer(wide);
                // The longest 64-bit number has 20 characters with its sign, so 24 bytes hold it
                // and the zero.
                char buf[24];
                int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(last));
                emit(out, conv, buf, static_cast<std::size_t>(n), true);
                break;
            }
            case 'x': case 'X': {
                // "l" has no effect on hexadecimal, which stays at 32 bits; the value also counts
                // for a later "%{".
                last = args.integer();
                std::size_t digits = conv.has_precision ? conv.precision : 8;
                if (digits > 8) digits = 8;
                char buf[8];
                uint32_t v = static_cast<uint32_t>(last);
                for (std::size_t i = 0; i < digits; ++i) {
                    // Digits are filled from the right, lowest first, so a small precision keeps
                    // the low end: "%.2x" of 0x1234 gives "34".
                    buf[digits - 1 - i] = "0123456789ABCDEF"[v & 0xF];
                    v >>= 4;
                }
                emit(out, conv, buf, digits, true);
                break;
            }
            case 'c': case 'C': {
                char ch = static_cast<char>(args.integer());
                emit(out, conv, &ch, 1);
                break;
            }
            case 's': case 'S': {
                const FmtArg* a = args.next();
                if (a && a->kind == FmtArg::Kind::Text)
                    emit_text(out, conv, a->s, text_length(a->s, conv.precision));
                else if (a && a->kind == FmtArg::Kind::Bytes)
                    emit_text(out, conv, a->s, text_length(a->s, a->n < conv.precision ? a->n : conv.precision));
                else
                    emit_text(out, conv, "", 0);
                break;
            }
            case 'r': case 'R': {
                const char* text = message_text(static_cast<MessageId>(args.integer()));
                emit_text(out, conv, text, std::strlen(text));
                break;
            }
            case 'b': case 'B': {
                // A bytes argument, or a pointer followed by a length.
                const FmtArg* a = args.next();
                const char* p = nullptr;
                std::size_t n = 0;
                if (a && a->kind == FmtArg::Kind::Bytes) {
                    p = a->s;
                    n = a->n;
                } else if (a && a->kind == FmtArg::Kind::Text) {
                    p = a->s;
                    // A text pointer uses up a second argument as its length; a negative or
                    // missing one gives 0. Unlike "%s", this conversion does not stop at a zero
                    // byte.
                    int32_t len = args.integer();
                    n = len > 0 ? static_cast<std::size_t>(len) : 0;
                }
                if (!p) n = 0;
                emit_text(out, conv, p ? p : "", n);
                break;
            }
            case '{': {
                // "%{first,second}"
                const char* first = f;
                while (*f && *f != ',' && *f != '}') ++f;
                const char* first_end = f;
                // Without a comma the second choice stays empty, so "%{x}" writes "x" after a 1
                // and nothing otherwise.
                const char* second = f;
                const char* second_end = f;
                if (*f == ',') {
                    // The second choice runs to the brace and may itself hold commas. An unclosed
                    // one reaches to the end of the format.
                    second = ++f;
                    while (*f && *f != '}') ++f;
                    second_end = f;
                }
                if (*f == '}') ++f;
                // After "%d" of 1, "%{file,files}" writes "file"; after 0 or 2, or before any
                // number, it writes "files".
                if (last == 1) out.put(first, static_cast<std::size_t>(first_end - first));
                else out.put(second, static_cast<std::size_t>(second_end - second));
                break;
            }
            default:
                out.put(letter);
                break;
        }
    }
}

}  // namespace

std::size_t format_message(char* dest, std::size_t capacity, const char* format,
                           std::initializer_list<FmtArg> args) {
    if (!dest || capacity == 0) return 0;
    Sink out(dest, capacity);
    run(out, format, args);
    // The result is the length stored after cutting, not, as with snprintf, the length the full
    // text would have had.
    return out.finish(capacity);
}

std::string format_message(const char* format, std::initializer_list<FmtArg> args) {
    std::string result;
    Sink out(&result);
    run(out, format, args);
    return result;
}

}  // namespace tarnic
