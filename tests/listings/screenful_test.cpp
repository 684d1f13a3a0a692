// The screenful pause of the listings: a DISPLAY listing waits after each
// window-full of lines on a screen; LIST and plain mode never wait; an
// Escape at the wait ends the listing.
#include "language/program_fixture.h"
#include "listings/screenful.h"
#include "platform/input.h"
#include "startup/console.h"
#include "startup/settings.h"

namespace tarnic::test {
namespace {

constexpr const char* kPrompt = "Press any key to continue ...";

// Forty public variables: a memory listing of well over a screenful.
const std::string kManyVariables = [] {
    std::string s;
    for (int i = 1; i <= 40; ++i) s += "PUBLIC v" + std::to_string(i) + "\nv" + std::to_string(i) + " = 1\n";
    return s;
}();

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class Screenful : public ProgramTest {
protected:
    // A headless screen whose keys come from `keys` (key labels).
    void screen(const std::string& keys) {
        if (opened_) console_close();
        console_open(ConsoleMode::Headless, 25, 80, "");
        platform::input().set_source(platform::ScriptSource::from_labels(keys));
        opened_ = true;
    }
    void TearDown() override {
        if (opened_) console_close();
        ProgramTest::TearDown();
    }
    bool opened_ = false;
};

TEST_F(Screenful, DisplayWaitsAfterEachScreenfulAndListNever) {
    screen("ab");
    run(kManyVariables + "DISPLAY MEMORY\n");
    const std::string out = out_.text();
    ASSERT_NE(out.find(kPrompt), std::string::npos) << out;
    // The first wait comes once a screenful of lines was written.
    EXPECT_EQ(std::count(out.begin(), out.begin() + long(out.find(kPrompt)), '\n'),
              listings::screenful_lines());
    EXPECT_NE(out.find("variables defined"), std::string::npos);
    EXPECT_EQ(platform::input().last_key(), 'b');  // both keys were taken by waits

    run(kManyVariables + "LIST MEMORY\n", "t2");
    EXPECT_EQ(out_.text().find(kPrompt), std::string::npos);
}

TEST_F(Screenful, TheStatusBarAndScoreboardTakeRowsOffTheScreen) {
    screen("");
    const int rows = listings::screenful_lines();
    settings().scoreboard = true;
    EXPECT_EQ(listings::screenful_lines(), rows - 1);
    settings().status = true;
    EXPECT_EQ(listings::screenful_lines(), rows - 3);
}

TEST_F(Screenful, EscapeAtTheWaitEndsTheListingWithoutTotals) {
    screen("{ESC}");
    run(kManyVariables + "DISPLAY MEMORY\n");
    EXPECT_EQ(occurrences(out_.text(), kPrompt), 1u);
    EXPECT_EQ(out_.text().find("variables defined"), std::string::npos);
    // Under SET ESCAPE OFF the Escape is only a key.
    screen("{ESC}{ESC}{ESC}");
    run(kManyVariables + "SET ESCAPE OFF\nDISPLAY MEMORY\n", "t2");
    EXPECT_GE(occurrences(out_.text(), kPrompt), 2u);
    EXPECT_NE(out_.text().find("variables defined"), std::string::npos);
}

TEST_F(Screenful, PlainModeNeverWaits) {
    feed("x\ny\n");
    run(kManyVariables + "DISPLAY MEMORY\n");
    EXPECT_EQ(out_.text().find(kPrompt), std::string::npos);
    EXPECT_NE(out_.text().find("variables defined"), std::string::npos);
}

}  // namespace
}  // namespace tarnic::test
