// The keyboard functions: keys from the type-ahead, waits, the toggles and
// the function key labels.
#include "language/error_numbers.h"
#include "language/program_fixture.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/keys.h"

namespace tarnic::test {

// The program host installs every module of the system.
using KeyboardFunctions = ProgramTest;

TEST_F(KeyboardFunctions, KeysFromTheTypeahead) {
    auto& in = platform::input();
    in.push_key('A');
    in.push_key(kKeyLeftMouse);
    in.push_key('B');
    in.push_key(kKeyLeftMouse);
    in.push_key(static_cast<KeyCode>(kPlainKey | 'C'));
    in.push_key(function_key(1));
    // CHRSAW leaves the key waiting; mouse keys only count with "M"; the
    // PLAIN mark of KEYBOARD is not part of the code.
    EXPECT_EQ(run("? CHRSAW(), INKEY(), LASTKEY(), INKEY(), INKEY(0.1, 'HM'), INKEY(), INKEY(0), INKEY(), CHRSAW()\n"
                  "? LASTKEY()\n"),
              ".T. 65 65 66 256 67 315 0 .F. 315");
    // Waiting with nothing to come ends at once at the end of input.
    EXPECT_EQ(run("? INKEY(0), INKEY(1), CHRSAW(1)\n", "t2"), "0 0 .F.");
}

// Ten hours of a test clock pass at each wait for a key; the key comes
// at the fifth.

class SlowKeySource : public platform::KeySource {
public:
    explicit SlowKeySource(platform::TestClock& clock) : clock_(clock) {}
    std::optional<platform::InputEvent> next_event(int) override {
        clock_.advance(int64_t{10} * 3600 * 1000000000);
        if (++calls_ < 5) return std::nullopt;
        calls_ = 0;
        platform::InputEvent e;
        e.key = 'z';
        return e;
    }

private:
    platform::TestClock& clock_;
    int calls_ = 0;
};

// Time arguments far beyond any real wait wait as long as the clock can
// count, neither overflowing nor wrapping round to a short wait.

TEST_F(KeyboardFunctions, HugeTimeArgumentsWaitLong) {
    platform::TestClock clock;
    platform::ClockSource* old = platform::set_clock_source(&clock);
    platform::input().set_source(std::make_unique<SlowKeySource>(clock));
    // 236000000 seconds is just over 2^32 ticks.
    std::string got = run("PUBLIC k\n? INKEY(1e20), INKEY(236000000), CHRSAW(1e300), INKEY()\n"
                          "WAIT '' TIMEOUT 1e20 TO k\n? k\n");
    platform::input().set_source(nullptr);
    platform::set_clock_source(old);
    EXPECT_EQ(got, "122 122 .T. 122 z");
}

TEST_F(KeyboardFunctions, FlagsAndFunctionKeyLabels) {
    EXPECT_EQ(run("? INSMODE(), INSMODE(.F.), INSMODE(), INSMODE(.T.), INSMODE()\n"
                  "? CAPSLOCK(.T.), CAPSLOCK(.F.), NUMLOCK(), NUMLOCK(.T.), NUMLOCK(.F.)\n"
                  "? FKMAX(), FKLABEL(0), FKLABEL(11), FKLABEL(12), FKLABEL(47), '[' + FKLABEL(48) + ']'\n"),
              ".T. .T. .F. .F. .T. .F. .T. .F. .F. .T. 48 F1 F12 SHIFT+F1 ALT+F12 []");
    EXPECT_EQ(error_of("? INSMODE(1)\n", "t2"), err::INVALID_FUNCTION_ARGUMENT);
}

}  // namespace tarnic::test
