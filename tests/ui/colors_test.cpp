/*
 * Checks how colour text becomes attribute bytes and how those bytes reach the schemes and windows
 * that use them. The first tests call the pair and list parsers directly, then work on separate
 * ColorTable objects whose default lists come from a callback. The fixture tests run the colour
 * commands through ws and look at the shared schemes, the border and the colours a window keeps
 * for itself. In an attribute the low three bits are the foreground, 08h is +, the next three bits
 * are the background and 80h is *, so W+/B is 1Fh.
 */
#include "ui_fixture.h"

using namespace tarnic::ui;
namespace err = tarnic::err;
using tarnic::ui::testing::UiTest;

namespace {

// attr is compared only when valid is true, so its value in an invalid case means nothing.
struct PairCase {
    const char* text;
    int display_class;
    bool valid;
    int attr;
};

const PairCase kPairCases[] = {
    {"W+/B", kVga, true, 0x1F},
    {"GR+/RB", kVga, true, 0x5E},
    {"N/W", kVga, true, 0x70},
    {"W/N*", kVga, true, 0x87},
    {"I", kVga, true, 0x70},
    {"X", kVga, true, 0x00},
    {"-", kVga, true, 0xFF},
    {"+", kVga, true, 0x08},
    {"w+/b", kVga, true, 0x1F},       // lower case reads as upper
    {"BG/R", kVga, true, 0x43},
    {"7/1", kVga, true, 0x17},        // digits are colour numbers
    {"6+/4*", kVga, true, 0xCE},
    {" W / B ", kVga, true, 0x17},    // blanks are ignored
    {"W89/B", kVga, true, 0x17},      // so are 8 and 9
    {"U+/N", kVga, true, 0x09},
    {"W+*/B,GR", kVga, true, 0x9F},   // ends at the comma
    {"W/BI", kVga, true, 0x70},       // I replaces the colours
    {"+I/B", kVga, true, 0x78},       // colours after I are ignored
    {"XW", kVga, true, 0x00},
    {"W/Q", kVga, false, 0},          // any other character makes it invalid
    {"GR+/B", kMonochrome, true, 0x7F},  // every colour reads as white
    {"U+/N", kMonochrome, true, 0x09},
    {"3/5", kMonochrome, true, 0x77},
    {"N/W", kMonochrome, true, 0x70},
};

TEST(ColorPair, TableOfCases) {
    for (const auto& c : kPairCases) {
        PairResult r = parse_color_pair(c.text, c.display_class);
        EXPECT_EQ(r.valid, c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(r.attr, c.attr) << c.text << " class " << c.display_class;
        }
    }
}

TEST(ColorList, EmptyPositionsKeepTheirPairs) {
    // Each slot starts with a different value, so one that should have been left alone can be told
    // from one that was written.
    uint8_t t[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    int n = parse_color_list("W/B,,R/W", t, 11, kVga);
    // The result counts positions, including the empty one, not the pairs stored.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t[0], 0x17);
    EXPECT_EQ(t[1], 2);
    EXPECT_EQ(t[2], 0x74);
    EXPECT_EQ(t[3], 4);
}

TEST(ColorList, StopsAtInvalidPairAndAppliesShadowRule) {
    uint8_t t[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF};
    // Parsing ends at the bad second pair, so the valid R/W behind it is not stored and the result
    // is 1.
    EXPECT_EQ(parse_color_list("W/B,Z/Q,R/W", t, 11, kVga), 1);
    EXPECT_EQ(t[0], 0x17);
    EXPECT_EQ(t[2], 3);
    // An eleventh position other than "-" switches the shadow on.
    EXPECT_EQ(parse_color_list(",,,,,,,,,,W", t, 11, kVga), 11);
    // Ten commas pass over ten positions, which puts W at index 10. That slot holds the shadow
    // setting, so W is not stored as a colour there.
    EXPECT_EQ(t[10], kShadowOn);
    EXPECT_EQ(parse_color_list(",,,,,,,,,,-", t, 11, kVga), 11);
    EXPECT_EQ(t[10], kShadowOff);
    // A limit of three positions leaves the rest alone.
    uint8_t u[4] = {0, 0, 0, 0x55};
    EXPECT_EQ(parse_color_list("W,W,W,W", u, 3, kVga), 3);
    EXPECT_EQ(u[3], 0x55);
}

TEST(ColorText, AttributeToText) {
    EXPECT_EQ(attribute_to_text(0x1F, kVga), "W+/B");
    EXPECT_EQ(attribute_to_text(0xCE, kVga), "GR+/R*");
    EXPECT_EQ(attribute_to_text(0x01, kMonochrome), "U/N");
    // Every attribute must survive the way to text and back, so no two may share a text. This can
    // hold only on a colour display, since the monochrome one reads different colours as white.
    for (int a = 0; a < 256; ++a) {
        PairResult r = parse_color_pair(attribute_to_text(static_cast<uint8_t>(a), kVga), kVga);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.attr, a);
    }
}

TEST(ColorDefaults, BlocksByDisplay) {
    ColorTable t;
    // The table asks this callback for its default lists, so it is set before load_defaults.
    t.set_list_source([](int i) { return tarnic::ui::testing::color_texts().at(i); });
    t.set_display(kVga, true);
    t.load_defaults();
    EXPECT_EQ(t.scheme(1)[0], 0x1F);
    EXPECT_EQ(t.scheme(1)[10], kShadowOn);
    EXPECT_EQ(t.scheme(5)[0], 0x5F);
    EXPECT_EQ(t.scheme(13), t.scheme(1));
    EXPECT_EQ(t.scheme(24), t.scheme(1));
    t.set_display(kCga, true);
    EXPECT_EQ(t.default_block(), 24);
    // The reference is a new table on which set_display was never called, so scheme 7 must have
    // the same defaults on both displays.
    EXPECT_EQ(t.default_scheme(7), [] { ColorTable v; v.set_list_source([](int i) { return tarnic::ui::testing::color_texts().at(i); }); return v.default_scheme(7); }());
    t.set_display(kMonochrome, false);
    t.load_defaults();
    EXPECT_EQ(t.scheme(1)[0], 0x07);
    EXPECT_EQ(t.scheme(1)[1], 0x78);
    EXPECT_EQ(t.scheme(1)[10], kShadowOff);
    EXPECT_EQ(t.scheme(1)[5], 0x09);  // U+/N
    // 24 is the last scheme, as the check on it above shows; the next number throws.
    EXPECT_THROW(t.scheme(25), tarnic::TarnicError);
}

TEST(ColorSet, RoundTripAndOldShadowFlag) {
    ColorTable t;
    t.set_list_source([](int i) { return tarnic::ui::testing::color_texts().at(i); });
    t.load_defaults();
    auto data = t.save_color_set(true);
    // 2 + 24 * 20 = 482: two leading bytes, then a slot of 20 for each scheme. A slot holds ten
    // pairs and the shadow setting in its first 11 bytes and filler in the rest.
    ASSERT_EQ(data.size(), 482u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[2], 0x1F);
    EXPECT_EQ(data[2 + 11], 0x07);  // slot filler
    // Slot 3, counted from 0, is scheme 4. The old value 1 must come back as kShadowOn.
    data[2 + 20 * 3 + 10] = 1;      // an old set's shadow flag
    data[2 + 20 * 3] = 0x4E;
    // This leaves 109 bytes: five whole slots and 7 bytes of the sixth.
    data.resize(2 + 20 * 5 + 7);    // a short set: only whole slots count
    ColorTable u;
    auto f = u.load_color_set(data);
    EXPECT_TRUE(f.shadows);
    EXPECT_EQ(u.scheme(4)[0], 0x4E);
    EXPECT_EQ(u.scheme(4)[10], kShadowOn);
    // u never loaded its defaults, so 07h is the value a new table starts with.
    EXPECT_EQ(u.scheme(6)[0], 0x07);  // slot 6 was cut short: untouched
}

class ColorCommands : public UiTest {};

TEST_F(ColorCommands, SetColorToOnScreen) {
    uint8_t border_before = static_cast<uint8_t>(ws.colors().border_color());
    // The first pair, 17h, goes to positions 0 and 2 of scheme 1 and, with 08h added, to 4 as 1Fh.
    // The second, 4Eh, goes to 1 and 5. Scheme 2 takes 17h and 1Fh in other positions, and two
    // pairs leave the border as it was.
    ws.set_color_to(std::string("W/B,GR+/R"));
    const auto& s1 = ws.colors().scheme(1);
    EXPECT_EQ(s1[0], 0x17);
    EXPECT_EQ(s1[2], 0x17);
    EXPECT_EQ(s1[4], 0x1F);
    EXPECT_EQ(s1[1], 0x4E);
    EXPECT_EQ(s1[5], 0x4E);
    EXPECT_EQ(ws.colors().border_color(), border_before);
    EXPECT_EQ(ws.screen_window()->text_attr, 0x17);
    const auto& s2 = ws.colors().scheme(2);
    EXPECT_EQ(s2[1], 0x1F);
    EXPECT_EQ(s2[4], 0x17);
    // The third item is the border, given here as a colour number.
    ws.set_color_to(std::string("W/B,GR+/R,4"));
    EXPECT_EQ(ws.colors().border_color(), 4);
    ws.set_color_to(std::nullopt);
    EXPECT_EQ(ws.colors().scheme(1), ws.colors().default_scheme(1));
    EXPECT_EQ(ws.colors().scheme(2), ws.colors().default_scheme(2));
    EXPECT_EQ(ws.colors().border_color(), 0);
}

TEST_F(ColorCommands, SetColorToPrivateSchemeTouchesOnlyThatWindow) {
    WindowHandle w = define("w", 2, 2, 8, 30);
    activate("w");
    ColorScheme before = ws.colors().scheme(1);
    // With the window active, the pairs go into its private colours; the shared scheme 1 must stay
    // equal to the copy taken before.
    ws.set_color_to(std::string("R/W,B/G"));
    EXPECT_EQ(w->priv[0], 0x74);
    EXPECT_EQ(w->priv[1], 0x21);
    EXPECT_EQ(ws.colors().scheme(1), before);
    EXPECT_EQ(w->text_attr, 0x74);
}

TEST_F(ColorCommands, SetColorOfAreas) {
    // The pair itself lands only in position 0 of scheme 2; the other positions checked get it
    // with 08h added, 1Fh.
    ws.set_color_of("MESSAGES", "W/B");
    EXPECT_EQ(ws.colors().scheme(1)[4], 0x1F);
    EXPECT_EQ(ws.colors().scheme(2)[0], 0x17);
    EXPECT_EQ(ws.colors().scheme(2)[1], 0x1F);
    EXPECT_EQ(ws.colors().scheme(2)[4], 0x1F);
    ws.set_color_of("box", "R/N");
    EXPECT_EQ(ws.colors().scheme(1)[2], 0x04);
    EXPECT_EQ(ws.colors().scheme(2)[2], 0x04);
    ws.set_color_of("NORMAL", "G/N");
    EXPECT_EQ(ws.colors().scheme(1)[0], 0x02);
    EXPECT_EQ(ws.screen_window()->text_attr, 0x02);
    // An area name must match exactly: "box" works in lower case, but the plural BORDERS is not
    // accepted.
    EXPECT_EQ(tarnic::ui::testing::error_of([&] { ws.set_color_of("BORDERS", "W/N"); }), err::SYNTAX_ERROR);
}

TEST_F(ColorCommands, SchemeCommands) {
    EXPECT_EQ(tarnic::ui::testing::error_of([&] { ws.set_color_of_scheme(25, {}, std::string("W/N")); }),
              err::SYNTAX_ERROR);
    EXPECT_EQ(tarnic::ui::testing::error_of([&] { ws.set_color_of_scheme(0, {}, std::string("W/N")); }),
              err::SYNTAX_ERROR);
    // A window keeps its copy of the scheme it was defined with.
    DefineWindowArgs a;
    a.color_scheme = 5;
    WindowHandle w = define("w", 1, 1, 5, 20, a);
    // The copy is taken before scheme 5 changes, so the later comparison shows that the window
    // does not follow the shared scheme.
    ColorScheme copy = ws.window_scheme(w);
    // Two pairs replace only the first two positions; the third keeps its default.
    ws.set_color_of_scheme(5, {}, std::string("N/W,N/W"));
    EXPECT_EQ(ws.colors().scheme(5)[0], 0x70);
    EXPECT_EQ(ws.colors().scheme(5)[2], ws.colors().default_scheme(5)[2]);
    EXPECT_EQ(ws.window_scheme(w), copy);
    // A scheme number in place of a list copies that scheme, here 7 into 13. With neither, as in
    // the next call, the scheme returns to its defaults.
    ws.set_color_of_scheme(13, 7, {});
    EXPECT_EQ(ws.colors().scheme(13), ws.colors().scheme(7));
    ws.set_color_of_scheme(5, {}, std::nullopt);
    EXPECT_EQ(ws.colors().scheme(5), ws.colors().default_scheme(5));
}

TEST_F(ColorCommands, ColorSetLoadAndMissing) {
    ColorTable other;
    auto data = other.save_color_set(false);  // all 07h, shadows off
    // The lookup knows only the upper-case name, so loading "grey" succeeds only if the name is
    // converted before the lookup.
    auto lookup = [&](const std::string& n) -> std::optional<std::vector<uint8_t>> {
        if (n == "GREY") return data;
        return std::nullopt;
    };
    EXPECT_EQ(tarnic::ui::testing::error_of([&] { ws.set_color_set(std::string("nope"), lookup); }),
              err::COLORSET_RESOURCE_NOT_FOUND);
    EXPECT_EQ(ws.colors().scheme(1)[0], 0x1F);  // unchanged
    ws.set_color_set(std::string("grey"), lookup);
    EXPECT_EQ(ws.colors().color_set_name(), "GREY");
    EXPECT_EQ(ws.colors().scheme(1)[0], 0x07);
    EXPECT_FALSE(ws.shadows());
    // Reloading a set that can no longer be read falls back to the defaults.
    ws.set_color_set(std::nullopt, [](const std::string&) { return std::optional<std::vector<uint8_t>>{}; });
    EXPECT_EQ(ws.colors().color_set_name(), "");
    EXPECT_EQ(ws.colors().scheme(1)[0], 0x1F);
}

TEST_F(ColorCommands, DefineWindowColorClause) {
    DefineWindowArgs a;
    a.color_list = "W/B";
    WindowHandle w = define("w", 1, 1, 5, 20, a);
    EXPECT_EQ(ws.pair_attr(w, 1), 0x17);
    EXPECT_EQ(ws.pair_attr(w, 3), 0x17);  // border follows pair 1
    // pair_attr counts from 1 and the scheme array from 0. A pair missing from the clause comes
    // from scheme 1.
    EXPECT_EQ(ws.pair_attr(w, 2), ws.colors().scheme(1)[1]);
    // A third pair, when given, sets the border itself, so it no longer follows pair 1.
    a.color_list = "W/B,N/W,R/W";
    w = define("w", 1, 1, 5, 20, a);
    EXPECT_EQ(ws.pair_attr(w, 3), 0x74);
}

}  // namespace
