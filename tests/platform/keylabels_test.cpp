/*
 * Checks the conversions between key names, key codes and key scripts, in both directions. The
 * first tests look up single labels in the table and apply the rules for other spellings. The
 * later ones turn whole scripts, plain text mixed with labels in braces, into code lists, check
 * where parsing stops on an error, and format a list back into a script.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/keylabels.h"

using namespace tarnic::platform;
using namespace tarnic;

TEST(KeyLabels, TableHoldsTheLabelsWithTheirCodes) {
    const auto& t = key_label_table();
    ASSERT_EQ(t.size(), 156u);
    EXPECT_STREQ(t.front().text, "BACKSPACE");
    EXPECT_STREQ(t.back().text, "ALT+DEL");
    std::set<std::string> names;
    for (const auto& k : t) names.insert(k.text);
    // A set drops duplicates, so an equal count proves that no label occurs twice. Codes may
    // repeat: CTRL+J and CTRL+ENTER are both 0x200A.
    EXPECT_EQ(names.size(), 156u);
    const std::pair<const char*, KeyCode> cases[] = {
        {"BACKSPACE", 0x0008}, {"ENTER", 0x000D}, {"LEFTMOUSE", 0x0100}, {"RIGHTMOUSE", 0x0101},
        {"MOUSE", 0x0102}, {"F1", 0x013B}, {"F10", 0x0144}, {"F11", 0x0185}, {"F12", 0x0186},
        {"HOME", 0x0147}, {"DEL", 0x0153}, {"BACKTAB", 0x110F}, {"SHIFT+F1", 0x1154},
        {"SHIFT+F12", 0x1188}, {"CTRL+A", 0x2001}, {"CTRL+J", 0x200A}, {"CTRL+ENTER", 0x200A},
        {"CTRL+W", 0x2017}, {"CTRL+HYPHEN", 0x201F}, {"CTRL+F1", 0x215E}, {"CTRL+F7", 0x2164},
        {"CTRL+F3", 0x2160}, {"CTRL+TAB", 0x2194}, {"CTRL+PGUP", 0x2184}, {"CTRL+F12", 0x218A},
        {"ALT+Q", 0x4110}, {"ALT+A", 0x411E}, {"ALT+M", 0x4132}, {"ALT+F1", 0x4168},
        {"ALT+1", 0x4178}, {"ALT+9", 0x4180}, {"ALT+0", 0x4181}, {"ALT+F12", 0x418C},
        {"ALT+DEL", 0x41A3}, {"SPACEBAR", 0x0020}, {"SEMICOLON", 0x003B}};
    for (auto& [label, code] : cases) {
        auto got = key_label_code(label);
        // Ends the test on a missing label, because the next line dereferences the result.
        ASSERT_TRUE(got) << label;
        EXPECT_EQ(*got, code) << label;
    }
}

TEST(KeyLabels, LabelConversionRules) {
    EXPECT_EQ(key_label_code("ctrl-f3"), 0x2160);      // lower case and "-" for "+"
    EXPECT_EQ(key_label_code("Alt-x"), 0x412D);
    EXPECT_EQ(key_label_code("a"), 'a');               // one printable character
    EXPECT_EQ(key_label_code("-"), '-');
    EXPECT_EQ(key_label_code("shift+uparrow"), 0x1148);  // Shift on a key without its own code
    EXPECT_EQ(key_label_code("ESC"), 0x001B);
    EXPECT_FALSE(key_label_code("NOSUCHKEY"));
    EXPECT_FALSE(key_label_code("CTRL F3"));
    EXPECT_FALSE(key_label_code("SHIFT+A"));
    EXPECT_FALSE(key_label_code("SHIFT+F1+"));
    EXPECT_FALSE(key_label_code(""));
    // Two labels share this code and CTRL+J is the one returned, so CTRL+ENTER does not survive a
    // trip through its code.
    EXPECT_EQ(key_label_text(0x200A), "CTRL+J");
    EXPECT_EQ(key_label_text(0x1148), "SHIFT+UPARROW");
    EXPECT_EQ(key_label_text(0x115D), "SHIFT+F10");
    // A code without a label gives an empty string; in scripts such a code is written as {#0180}.
    EXPECT_EQ(key_label_text(0x0180), "");
}

TEST(KeyLabels, ParsesScripts) {
    auto p = parse_key_labels("DIR{ENTER}{F10}{CTRL+W}");
    EXPECT_EQ(p.error, KeyLabelError::None);
    EXPECT_EQ(p.keys, (std::vector<KeyCode>{'D', 'I', 'R', 0x000D, 0x0144, 0x2017}));
    // A brace is written inside braces: {{} gives the opening one and {}} the closing one. A space
    // outside braces stands for itself, and the digits after # are hexadecimal.
    p = parse_key_labels("{{}x{}}{alt-f1}{shift-f10} {SPACEBAR}{#0180}");
    EXPECT_EQ(p.keys, (std::vector<KeyCode>{'{', 'x', '}', 0x4168, 0x115D, ' ', ' ', 0x0180}));
    // PAUSE alone is the single code 0xFFFF. The other two forms are pairs led by 0xFFFE: PAUSE
    // KEY adds 0xFFFF, and PAUSE 1.5 adds 1.5 times 100, or 150.
    p = parse_key_labels("{PAUSE}{PAUSE KEY}{PAUSE 1.5}");
    EXPECT_EQ(p.keys, (std::vector<KeyCode>{0xFFFF, 0xFFFE, 0xFFFF, 0xFFFE, 150}));
}

TEST(KeyLabels, ReportsMalformedScripts) {
    struct Case {
        const char* text;
        KeyLabelError error;
        // Number of keys parsed before the error, which stay in the result: AB{F1 still delivers A
        // and B.
        size_t parsed;
    } cases[] = {
        {"AB{F1", KeyLabelError::Mismatched, 2},
        {"A}B", KeyLabelError::Mismatched, 1},
        {"{CTRL+{F1}}", KeyLabelError::Nested, 0},
        {"X{NOSUCH}", KeyLabelError::Invalid, 1},
        {"{ABCDEFGHIJKLMNOPQRSTU}", KeyLabelError::TooLong, 0},
        {"{PAUSE x}", KeyLabelError::Invalid, 0},
        {"{}", KeyLabelError::Invalid, 0},
    };
    for (const Case& c : cases) {
        auto p = parse_key_labels(c.text);
        EXPECT_EQ(p.error, c.error) << c.text;
        EXPECT_EQ(p.keys.size(), c.parsed) << c.text;
    }
    // The offending label is reported without its braces.
    EXPECT_EQ(parse_key_labels("X{NOSUCH}").bad_label, "NOSUCH");
}

TEST(KeyLabels, FormatIsTheInverseOfParse) {
    // The 250 is read as a pause length because 0xFFFE precedes it. Only codes must survive the
    // round trip; text may change form, as a length always gets two decimals here.
    const std::vector<KeyCode> keys = {'S', 'E', 'T', ';', '{', '}', 0x000D, 0x2017, 0x4110, 0x1148,
                                       0x0180, 0xFFFF, 0xFFFE, 250, 0xFFFE, 0xFFFF, 0x82, 0x001B};
    const std::string text = format_key_labels(keys);
    EXPECT_EQ(text, "SET;{{}{}}{ENTER}{CTRL+W}{ALT+Q}{SHIFT+UPARROW}{#0180}{PAUSE}{PAUSE 2.50}"
                    "{PAUSE KEY}\x82{ESC}");
    auto p = parse_key_labels(text);
    EXPECT_EQ(p.error, KeyLabelError::None);
    EXPECT_EQ(p.keys, keys);
}
