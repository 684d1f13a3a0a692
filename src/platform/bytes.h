// Plain byte helpers that every layer uses: ASCII case folding, trimming,
// and little-endian numbers in byte buffers (the stored formats of the
// system are all little-endian, whatever the host).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarnic::platform {

// Upper case of an ASCII letter. Every other byte stays as it is, the
// code page 437 letters above 127 too.
constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper_ascii(c);
    return out;
}

// `s` without its leading bytes of `lead` and its trailing bytes of
// `trail`. When the two sets differ, a text whose bytes after the leading
// ones are all trailing ones keeps those bytes.
inline std::string trim(std::string_view s, std::string_view lead = " \t", std::string_view trail = " \t") {
    std::size_t b = s.find_first_not_of(lead);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(trail);
    return std::string(s.substr(b, e - b + 1));
}

// Little-endian numbers read from and stored at `p`.
constexpr uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
constexpr uint64_t get64(const uint8_t* p) { return get32(p) | (uint64_t{get32(p + 4)} << 32); }
inline double get_double(const uint8_t* p) {
    uint64_t v = get64(p);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

constexpr void set16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
constexpr void set32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Little-endian numbers appended to a byte container (a vector of bytes or
// a string).
template <class Bytes>
void put16(Bytes& out, uint16_t v) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(v & 0xFF));
    out.push_back(static_cast<Byte>(v >> 8));
}
template <class Bytes>
void put32(Bytes& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}
template <class Bytes>
void put64(Bytes& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}
template <class Bytes>
void put_double(Bytes& out, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    put64(out, v);
}

}  // namespace tarnic::platform
