/*
 * Checks how configuration text changes the global settings: lines are applied through a context
 * built from the -K flag and the adapter number, and the fields are read back. Settings persist
 * from one apply() to the next, so a test resets them wherever a check needs the defaults. The
 * last two tests cover what lies around the parsing: working out the name of the configuration
 * file and completing the work directories.
 */
#include <gtest/gtest.h>

#include "language/test_keywords.h"
#include "platform/keys.h"
#include "startup/config.h"
#include "startup/settings.h"
#include "startup/startup.h"

namespace tarnic {
namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_settings();
        test::use_source_keywords();
    }
    // The settings are global, so without this reset other tests in the same program would see the
    // values left here.
    void TearDown() override { reset_settings(); }
    void apply(const std::string& text, bool no_f11f12 = false, int adapter = 3) {
        apply_config_text(text, system_config_context(no_f11f12, adapter));
    }
};

TEST_F(ConfigTest, NumbersAreClampedOrIgnoredAsEachKeySays) {
    struct Case {
        const char* line;
        // A pointer to member lets one table check different fields, provided they are int32_t.
        int32_t Settings::*member;
        int32_t expected;
    } cases[] = {
        {"BLOCKSIZE = 8", &Settings::blocksize, 4096},      // 32 or less: times 512
        {"BLOCKSIZE = 40000", &Settings::blocksize, 64},    // out of range: ignored
        {"BLOCKSIZE = 1000", &Settings::blocksize, 1000},
        {"MVCOUNT = 50", &Settings::mvcount, 128},          // clamped up
        {"MVCOUNT = 9999", &Settings::mvcount, 3600},       // clamped down
        {"HOURS = 13", &Settings::hours, 12},               // only 12 or 24
        {"HOURS = 24", &Settings::hours, 24},
        {"DECIMALS = 30", &Settings::decimals, 18},
        {"DECI = 4", &Settings::decimals, 4},               // four-letter abbreviation
        {"DEC = 4", &Settings::decimals, 2},                // three letters: no keyword
        {"MEMOWIDTH = 300", &Settings::memowidth, 256},
        {"MEMOS = 70", &Settings::memowidth, 70},           // synonym
        {"TYPEAHEAD = 40000", &Settings::typeahead, 32000},
        {"MARGIN = 0", &Settings::margin, 1},
        {"ODOMETER = 55", &Settings::odometer, 55},
        {"TIME = 0", &Settings::time, 1},
        {"DECIMALS = ON", &Settings::decimals, 2},          // wrong form: unchanged
        {"DECIMALS 5", &Settings::decimals, 2},             // no "=": ignored
    };
    for (const Case& c : cases) {
        // Without a reset, an ignored line would show the value left by the case before: BLOCKSIZE
        // = 40000 expects the default 64, not the 4096 that 8 * 512 gave.
        reset_settings();
        apply(c.line);
        EXPECT_EQ(settings().*(c.member), c.expected) << c.line;
    }
}

TEST_F(ConfigTest, OnOffKeysAndTheirSpecialRules) {
    // Keys and values match in either case, and the blanks around "=" may be missing. A word that
    // is neither ON nor OFF must not switch CENTURY on.
    apply("TALK = OFF\nsafety=off\nEXACT = ON\nCONSOLE = OFF\nCENTURY = maybe\n");
    EXPECT_FALSE(settings().talk);
    EXPECT_FALSE(settings().safety);
    EXPECT_TRUE(settings().exact);
    EXPECT_FALSE(settings().console);
    EXPECT_FALSE(settings().console_in_force);
    EXPECT_FALSE(settings().century);

    reset_settings();
    apply("F11F12 = OFF\n");
    EXPECT_FALSE(settings().f11f12);
    reset_settings();
    // The field is cleared by hand because apply() passes on only the flag; with that flag set,
    // the line below must not bring the keys back.
    settings().f11f12 = false;  // -K was given
    apply("F11F12 = ON\n", /*no_f11f12=*/true);
    EXPECT_FALSE(settings().f11f12);

    reset_settings();
    // EMS takes a number: 0 turns it off, while 300 turns it on and is kept as the limit. There is
    // no reset between the two, so the second line has to undo the first.
    apply("EMS = 0\n");
    EXPECT_FALSE(settings().ems);
    apply("EMS = 300\n");
    EXPECT_TRUE(settings().ems);
    EXPECT_EQ(settings().ems_limit, 300);

    reset_settings();
    apply("BLINK = OFF\n", false, /*adapter=*/1);  // CGA: BLINK lines do nothing
    // Compared with a fresh Settings, so the check need not know the default.
    EXPECT_EQ(settings().blink, Settings{}.blink);
    apply("UDFPARMS = REFERENCE\nCOMPATIBLE = DB4\n");
    EXPECT_TRUE(settings().udfparms_reference);
    EXPECT_TRUE(settings().compatible);
}

TEST_F(ConfigTest, TextValuesAndTheRestOfTheLine) {
    // Some keys take more than one form: CURRENCY accepts a quoted symbol or a side, and the
    // second line must not disturb the symbol set by the first. DELIMITERS splits one string into
    // left and right, while TEXTMERGE takes two. PATH and INDEXES are turned to upper case;
    // PROMPT, COMMAND and PROGWORK keep their case.
    apply("PROMPT = -> with a very long tail of text\n"
          "DATE = BRITISH\n"
          "CURRENCY = \"EUR\"\n"
          "CURRENCY = RIGHT\n"
          "DELIMITERS = \"[]\"\n"
          "POINT = \",\"\n"
          "BELL = 1000, 5\n"
          "PATH = c:\\data;d:\\x\n"
          "INDEXES = cdx\n"
          "COMMAND = DO menu\n"
          "PROGWORK = /tmp/work\n"
          "TEXTMERGE = \"{{\", \"}}\"\n");
    // The 20 characters include the blank after "long", so the cut text is not trimmed.
    EXPECT_EQ(settings().prompt, "-> with a very long ");  // cut to 20
    EXPECT_EQ(settings().date, DateFormat::British);
    EXPECT_EQ(settings().currency_symbol, "EUR");
    EXPECT_FALSE(settings().currency_left);
    EXPECT_EQ(settings().delimiter_left, "[");
    EXPECT_EQ(settings().delimiter_right, "]");
    EXPECT_EQ(settings().point, ',');
    EXPECT_EQ(settings().bell_frequency, 1000);
    EXPECT_EQ(settings().bell_duration, 5);
    EXPECT_EQ(settings().path, "C:\\DATA;D:\\X");
    EXPECT_EQ(settings().ext_indexes, "CDX");
    EXPECT_EQ(settings().command, "DO menu");
    EXPECT_EQ(settings().progwork, "/tmp/work");
    EXPECT_EQ(settings().textmerge_left, "{{");
    EXPECT_EQ(settings().textmerge_right, "}}");

    reset_settings();
    // Neither an unknown date name nor an empty symbol is taken over.
    apply("DATE = XYZ\nCURRENCY = \"\"\n");
    EXPECT_EQ(settings().date, DateFormat::American);
    EXPECT_EQ(settings().currency_symbol, "$");
}

TEST_F(ConfigTest, KeyLabelLinesAssignFunctionKeys) {
    apply("CTRL-F3 = \"DIR;\"\n"
          "F2 = \"LIST;\"\n"
          "SHIFT-F10 = \"BROWSE;\"\n"
          "FUNCTION = F4, \"USE;\"\n"
          "CTRL F5 = \"ignored\"\n"   // a blank instead of "-": ignored
          "F9 = notquoted\n"
          "F13 = \"no such key\"\n");
    auto& keys = settings().function_keys;
    EXPECT_EQ(keys[function_key(3, kCtrl)], "DIR;");
    EXPECT_EQ(keys[function_key(2)], "LIST;");
    EXPECT_EQ(keys[function_key(10, kShift)], "BROWSE;");
    EXPECT_EQ(keys[function_key(4)], "USE;");
    // Ignored keys are looked up with count(), because indexing a map adds the missing entry and
    // would raise the size checked below.
    EXPECT_EQ(keys.count(function_key(5, kCtrl)), 0u);
    EXPECT_EQ(keys.count(function_key(9)), 0u);
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(ConfigTest, ColourLinesAndIgnoredKeys) {
    apply("COLOR = W/B, N/W\nCOLOR SET = mycolors\nCOLOR OF SCHEME 5 = R/G\nCOLOR OF NORMAL = GR+/B\n"
          "BUFFERS = 40\nFILES = 99\nNOSUCHKEY = 1\n");
    // Colour lines are kept in order as pairs of target and value, with an empty target for plain
    // COLOR. COLOR SET goes to a field of its own, so four lines give 3 pairs.
    ASSERT_EQ(settings().color_lines.size(), 3u);
    EXPECT_EQ(settings().color_lines[0], (std::pair<std::string, std::string>{"", "W/B, N/W"}));
    EXPECT_EQ(settings().color_lines[1].first, "SCHEME 5");
    EXPECT_EQ(settings().color_lines[2].first, "NORMAL");
    EXPECT_EQ(settings().color_set, "MYCOLORS");
    Settings defaults;
    // Blocksize serves as a sample of a field that the ignored keys must leave alone.
    EXPECT_EQ(settings().blocksize, defaults.blocksize);
}

TEST_F(ConfigTest, LongLinesAreReadInPiecesOf256) {
    // The second piece of a 300-character line starts a line of its own.
    std::string line = "TALK = OFF" + std::string(246, ' ') + "SAFETY = OFF";
    // 10 + 246 + 12 = 268: "TALK = OFF" and the blanks fill exactly 256 characters, so "SAFETY =
    // OFF" opens the second piece and is read as a key. One character more or less in front would
    // split it elsewhere.
    ASSERT_EQ(line.size(), 268u);
    apply(line + "\n");
    EXPECT_FALSE(settings().talk);
    EXPECT_FALSE(settings().safety);
}

TEST(ConfigName, ResolvedFromTheNameGiven) {
    auto is_dir = [](const std::string& p) { return p == "/etc/tq" || p == "C:\\TQ"; };
    // The third argument turns the name worked out into the final one; as_is leaves it unchanged,
    // so these cases show the naming rules alone.
    auto as_is = [](const std::string& p) { return p; };
    EXPECT_EQ(resolve_config_name("", is_dir, as_is), "config.tq");
    EXPECT_EQ(resolve_config_name("C:\\WORK\\", is_dir, as_is), "C:\\WORK\\config.tq");
    EXPECT_EQ(resolve_config_name("C:\\TQ", is_dir, as_is), "C:\\TQ\\config.tq");
    // The separator added is a backslash even when the directory is written with slashes.
    EXPECT_EQ(resolve_config_name("/etc/tq", is_dir, as_is), "/etc/tq\\config.tq");
    // A name without an extension gets .TQ and keeps its case; my.cfg has an extension and stays
    // as it is.
    EXPECT_EQ(resolve_config_name("MYCONF", is_dir, as_is), "MYCONF.TQ");
    EXPECT_EQ(resolve_config_name("my.cfg", is_dir, as_is), "my.cfg");
    // An empty answer from the last callback comes back as an empty name.
    EXPECT_EQ(resolve_config_name("x", is_dir, [](const std::string&) { return std::string(); }), "");
}

TEST(WorkDirectories, EmptyOnesBecomeTheTemporaryDrive) {
    reset_settings();
    settings().temp_drive = "D:";
    settings().sortwork = "C:\\SORT";
    settings().overlay = "";
    // Empty progwork and editwork become the drive plus ".\", so "D:" gives "D:.\". A directory
    // that is set only gains its closing backslash, and an empty overlay stays empty.
    normalise_work_directories();
    EXPECT_EQ(settings().progwork, "D:.\\");
    EXPECT_EQ(settings().editwork, "D:.\\");
    EXPECT_EQ(settings().sortwork, "C:\\SORT\\");
    EXPECT_EQ(settings().overlay, "");
    // This test has no fixture, so it puts the global settings back itself.
    reset_settings();
}

}  // namespace
}  // namespace tarnic
