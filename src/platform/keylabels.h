// Key labels: the names by which programs, macros and key scripts write
// keys (F5, CTRL+F3, ALT+X, ENTER ...), and the text form of key sequences
// in which ordinary characters stand for themselves and every other key is
// written as its label in braces ("DIR{ENTER}{F10}").
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace tarnic::platform {

struct KeyLabel {
    KeyCode code;
    const char* text;
};

// The 156 labels in table order (BACKSPACE, TAB, ENTER ... ALT+DEL).
const std::vector<KeyLabel>& key_label_table();

// Label to key code: upper-cased, every "-" after the first character read
// as "+", then a single printable character (21h-7Eh) stands for itself and
// anything else is looked up in the table. A label that is not in the table
// but is "SHIFT+" before an extended key's label (SHIFT+UPARROW) gives that
// key with the Shift flag, as the keyboard delivers it. No code: nullopt.
std::optional<KeyCode> key_label_code(std::string_view label);

// The label of a key code: the table's text, "SHIFT+" and the plain key's
// label for a shifted extended key that has no entry of its own, the
// character itself for 21h-7Eh; an empty string when the key has no label.
std::string key_label_text(KeyCode code);

enum class KeyLabelError {
    None,
    Nested,      // "Nested key labels are invalid"
    Invalid,     // "Invalid key label - %s"
    Mismatched,  // "Mismatched braces"
    TooLong,     // "Key label too long"
};

struct KeyLabelParse {
    std::vector<KeyCode> keys;
    KeyLabelError error = KeyLabelError::None;
    std::string bad_label;  // the label text, for Invalid
    size_t error_pos = 0;   // offset in the text where the error was found
};

// Longest label text accepted between braces.
constexpr size_t kMaxKeyLabelLength = 20;

// Parses a key sequence in text form. Characters stand for themselves (the
// text is code page 437); "{label}" is one key. "{{}" and "{}}" are the
// brace characters. "{PAUSE}" gives the macro pause FFFFh, "{PAUSE KEY}"
// the timed pause that waits for the macro key (FFFEh FFFFh), "{PAUSE n}"
// with n seconds (decimals allowed) FFFEh and n × 100. On an error, keys holds what was parsed before it.
KeyLabelParse parse_key_labels(std::string_view text);

// The text form of a key sequence, the reverse of parse_key_labels. A key
// without a label is written as "{#hhhh}" with its hexadecimal code, which
// parse_key_labels also reads.
std::string format_key_labels(const std::vector<KeyCode>& keys);

}  // namespace tarnic::platform
