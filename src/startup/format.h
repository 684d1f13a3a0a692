// format_message: the system's own formatter for messages and listings.
//
// Conversions: "%" [flag] [width] ["." precision] ["l"|"L"] letter, the
// letter in either case: d u (signed decimal, 32 bits; 64 with "l" or "L"), x (upper-case hex, as many
// digits as the precision, 8 by default), c (character), s (text),
// r (message id), b (bytes: pointer and length), and "%{a,b}" which copies
// a when the last number formatted was 1 and b otherwise.
//
// Flag "-" pads on the right, "0" pads with zeros (for a negative number
// the zeros go after the minus sign: "%05d" of -42 is "-0042"); the width
// never cuts. The precision (default 256) is the most characters a text
// conversion (s, r, b) takes, and the number of hexadecimal digits (at most
// 8). Any other letter after "%" is copied. An argument of the wrong kind,
// or a missing one, formats as 0 or as an empty text. "%b" takes an FmtBytes
// (or std::string) argument, or a text pointer followed by a length. "%r"
// takes a message id; fetching its text leaves every other message text
// that the format or the arguments point into as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnic {

struct FmtBytes {
    const char* data;
    std::size_t length;
};

// One argument of format_message.
struct FmtArg {
    enum class Kind { Int, Text, Bytes } kind;
    int64_t i = 0;
    const char* s = nullptr;
    std::size_t n = 0;
    FmtArg(int v) : kind(Kind::Int), i(v) {}
    FmtArg(long v) : kind(Kind::Int), i(v) {}
    FmtArg(long long v) : kind(Kind::Int), i(v) {}
    FmtArg(unsigned v) : kind(Kind::Int), i(v) {}
    FmtArg(unsigned long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
    FmtArg(char v) : kind(Kind::Int), i(static_cast<unsigned char>(v)) {}
    FmtArg(const char* v) : kind(Kind::Text), s(v) {}
    FmtArg(const std::string& v) : kind(Kind::Bytes), s(v.data()), n(v.size()) {}
    FmtArg(FmtBytes b) : kind(Kind::Bytes), s(b.data), n(b.length) {}
};

// Writes at most `capacity` - 1 bytes and a terminating zero into `dest`
// (nothing at all when `capacity` is 0); returns the length written.
std::size_t format_message(char* dest, std::size_t capacity, const char* format,
                           std::initializer_list<FmtArg> args);
std::string format_message(const char* format, std::initializer_list<FmtArg> args = {});

}  // namespace tarnic
