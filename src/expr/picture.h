// The picture formatter: a value and a picture (an optional function part
// "@..." and a template) to display text, in one of four modes; and
// TRANSFORM.
//
// The function flags of the last picture parsed stay readable after the
// call (GET editing and band output read them).
#pragma once
#include <string>
#include <string_view>

#include "expr/value.h"

namespace tarnic::expr {

constexpr std::size_t kMaxPicture = 255;

enum class PictureMode {
    Output,        // TRANSFORM, @...SAY, program output
    BandOutput,    // report and label bands, ?, ?? and DISPLAY/LIST items
    FieldDisplay,  // a GET field shown
    EditBuffer,    // the text a GET edits
};

// The national upper and lower case letters of the ! function, read from
// the texts on first use; a part of the language layer's state.
struct NationalCase {
    bool loaded = false;
    std::string upper, lower;
    // What UPPER() makes of each byte, filled with the texts.
    char upper_function[256] = {};
};

struct PictureFlags {
    bool upper = false;     // !
    bool dollar = false;    // $
    bool paren = false;     // (
    bool semicolon = false; // ;
    bool A = false, B = false, C = false, D = false, E = false, H = false, I = false, J = false,
         K = false, L = false, M = false, N = false, R = false, S = false, T = false, V = false,
         X = false, Z = false;
    bool caret = false;     // ^
    int h_n = 0, s_n = 0, v_n = 0;
};

// The flags of the picture parsed last.
PictureFlags& picture_flags();

// Parses the function part of `picture` into picture_flags() (reset first)
// and returns the template.
std::string parse_picture(std::string_view picture);

// Formats `v` under `picture` (at most 255 characters are used).
std::string format_picture(const Value& v, std::string_view picture, PictureMode mode);

// TRANSFORM(v, picture): I becomes N with 0 decimals; under SET COMPATIBLE
// OFF a number takes SET DECIMALS decimals and a width of at least 10 plus
// them; then the formatter in output mode.
std::string transform(const Value& v, std::string_view picture);

// Reads an edited date back (CTOD under the current settings, in BRITISH
// order when the last picture had function E); resets E and D.
int32_t read_edited_date(std::string_view text);

// Upper case of one byte by the national table (group 0, 53 and 54) or the
// ASCII rule when the table is empty.
char picture_upper(char c);
// The bytes UPPER() gives for each byte: ASCII letters by the ASCII rule,
// every other byte as picture_upper() gives it.
const char* upper_function_map();

}  // namespace tarnic::expr
