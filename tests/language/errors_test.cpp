/*
 * Tests how a raised error number travels: to the nearest error frame of the same call level, to
 * an ON ERROR routine, or to an alert whose answer decides how the recovery unwind resumes. The
 * fixture replaces the reporter's hooks with ones that read its members and record what was shown,
 * so a test sets the level, running state and answer first, then raises and inspects the unwind
 * and the recorded text. Fatal errors end the process, so they are checked in death tests. Two
 * tests stand outside the fixture and check the number and text tables and the plain exception
 * thrown with no reporter installed.
 */
#include "language/errors.h"

#include <gtest/gtest.h>

#include "language/error_table.h"
#include "memory/handles.h"
#include "startup/resources.h"

namespace tarnic {
namespace {

// The reporter with the shipped texts and hooks that record what happens.
class Reporter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem::memory_init(4u << 20));
        ASSERT_TRUE(open_resource_container(TARNIC_CONTAINER));
        ErrorHooks& h = error_hooks();
        // The hooks capture the fixture and read its members at each call, so a test can change
        // level, running or answer after the reporter is installed.
        h.call_level = [this] { return level; };
        h.program_running = [this] { return running; };
        h.alert = [this](const std::string& text, bool choices, bool) {
            alerts.push_back(text);
            offered_choices = choices;
            // Raises a second error while the first is still being reported; 0 leaves the alert to
            // return its answer.
            if (raise_in_alert) raise_error(raise_in_alert);
            return answer;
        };
        h.console = [this](const std::string& text) { console += text; };
        h.callers = [] { return std::vector<std::string>{"SUB", "MAIN"}; };
        h.abnormal_termination = [] {
            std::fputs("ABNORMAL TERMINATION\n", stderr);
            // Leaves at once without running destructors; the death tests match exit code 3 and
            // the text on stderr.
            std::_Exit(3);
        };
        install_error_reporter();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, the reporter before the container and memory.
        uninstall_error_reporter();
        close_resource_container();
        mem::memory_shutdown();
    }
    // Raises `number` and returns the unwind that reached the recovery point.
    RecoveryUnwind raise_to_recovery(int number) {
        try {
            raise_error(number);
        } catch (const RecoveryUnwind& u) {
            return u;
        }
        ADD_FAILURE() << "no unwind";
        return {};
    }

    int level = 0;
    bool running = false;
    int raise_in_alert = 0;
    ErrorChoice answer = ErrorChoice::Cancel;
    bool offered_choices = false;
    std::vector<std::string> alerts;
    std::string console;
};

TEST(ErrorNumbers, ProgramVisibleNumbersAndTexts) {
    EXPECT_EQ(program_visible_number(120), 1);
    EXPECT_EQ(program_visible_number(200), 10);
    EXPECT_EQ(program_visible_number(182), 43);
    // Numbers 1 and 50 come back as 1000 plus themselves, unlike the three above, which map to
    // small numbers.
    EXPECT_EQ(program_visible_number(1), 1001);
    EXPECT_EQ(program_visible_number(50), 1050);
    ASSERT_TRUE(mem::memory_init(4u << 20));
    ASSERT_TRUE(open_resource_container(TARNIC_CONTAINER));
    std::string text;
    // An unknown number returns -1 but still fills in a text that names it.
    EXPECT_EQ(error_text(50, text), -1);
    EXPECT_EQ(text, "Unknown error code 50");
    // Only the lowest bit is checked. It is also set in -1, so the text on the next line is what
    // shows that 7 was found.
    EXPECT_EQ(error_text(7, text) & 1, 1);
    EXPECT_EQ(text, "Transgressed node found during compaction.");
    EXPECT_EQ(error_message(182), "Insufficient memory.");
    EXPECT_EQ(error_message(100), "Too many files open.");
    close_resource_container();
    mem::memory_shutdown();
}

TEST_F(Reporter, FrameAtTheSameLevelGetsTheNumber) {
    EXPECT_EQ(with_error_frame([] { raise_error(err::DATA_TYPE_MISMATCH); }), err::DATA_TYPE_MISMATCH);
    EXPECT_EQ(with_error_frame([] {}), 0);
    EXPECT_TRUE(alerts.empty());
    // A frame of an outer call level does not see errors of a deeper one.
    int outer = with_error_frame([&] {
        // The frame was made at level 0, so an error at level 1 passes it by and goes to the
        // alert. The unwind is caught inside the body, which then ends normally, and so the frame
        // returns 0.
        level = 1;
        RecoveryUnwind u = raise_to_recovery(302);
        EXPECT_EQ(u.error, err::DATA_TYPE_MISMATCH);
        level = 0;
    });
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(Reporter, InteractiveErrorAbandonsTheCommand) {
    RecoveryUnwind u = raise_to_recovery(200);
    EXPECT_EQ(u.resume, Resume::Abandon);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Syntax error.");
    EXPECT_FALSE(offered_choices);
    EXPECT_EQ(last_error_number(), err::SYNTAX_ERROR);
    // The number being reported is back to 0 once the unwind has arrived, while the last error
    // number stays.
    EXPECT_EQ(error_being_reported(), 0);
}

TEST_F(Reporter, ProgramErrorOffersTheChoices) {
    running = true;
    struct Case {
        ErrorChoice choice;
        Resume resume;
    } cases[] = {{ErrorChoice::Cancel, Resume::Cancel},
                 {ErrorChoice::Ignore, Resume::NextLine},
                 {ErrorChoice::Suspend, Resume::Suspend}};
    for (const Case& c : cases) {
        answer = c.choice;
        EXPECT_EQ(raise_to_recovery(129).resume, c.resume);
        EXPECT_TRUE(offered_choices);
    }
}

TEST_F(Reporter, OnErrorRoutineRunsInsteadOfTheAlert) {
    running = true;
    int ran = 0;
    error_hooks().run_on_error = [&](int error, Resume& resume) {
        ++ran;
        EXPECT_EQ(error, 129);
        EXPECT_EQ(trap_marks().on_error, 0);
        // The counter has already gone up, so the first run (1) gives NextLine and the second (2)
        // gives SameLine.
        resume = ran == 2 ? Resume::SameLine : Resume::NextLine;  // RETRY the second time
        return true;
    };
    EXPECT_EQ(raise_to_recovery(129).resume, Resume::NextLine);
    // The first run leaves its mark set; without this, the next error would count as raised inside
    // the routine and show the alert.
    clear_trap_marks_from(0);
    EXPECT_EQ(raise_to_recovery(129).resume, Resume::SameLine);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(last_error_message(), "Variable not found.");
    // An error while the routine runs shows the alert with choices.
    answer = ErrorChoice::Ignore;
    // The mark of the second run is still set here, so the routine is skipped and ran stays 2.
    EXPECT_EQ(raise_to_recovery(302).resume, Resume::NextLine);
    EXPECT_TRUE(offered_choices);
    EXPECT_EQ(ran, 2);
}

TEST_F(Reporter, CannotOpenFileBecomesTheSpecificError) {
    // The hook's 702 replaces the general 101 both in the unwind and in the alert text.
    error_hooks().last_open_error = [] { return 702; };
    EXPECT_EQ(raise_to_recovery(101).error, 702);
    EXPECT_EQ(alerts.back(), "File is in use by another.");
}

TEST_F(Reporter, InterruptionWhileInteractiveAndWhileAProgramRuns) {
    try {
        interrupt();
        ADD_FAILURE();
    } catch (const RecoveryUnwind& u) {
        EXPECT_EQ(u.resume, Resume::Abandon);
    }
    EXPECT_EQ(console, "\n*** INTERRUPTED ***\n");
    running = true;
    answer = ErrorChoice::Suspend;
    try {
        interrupt();
        ADD_FAILURE();
    } catch (const RecoveryUnwind& u) {
        EXPECT_EQ(u.resume, Resume::Suspend);
    }
    EXPECT_EQ(alerts.back(), "\n*** INTERRUPTED ***\nCalled from - SUB\nCalled from - MAIN");
    // With ON ESCAPE set, its routine runs and the program goes on.
    int escapes = 0;
    // Returns true from the first call on, so interrupt() comes back normally instead of throwing.
    error_hooks().run_on_escape = [&] { return ++escapes > 0; };
    interrupt();
    EXPECT_EQ(escapes, 1);
    interrupt();  // already marked as running: nothing happens
    EXPECT_EQ(escapes, 1);
}

using ReporterDeathTest = Reporter;

TEST_F(ReporterDeathTest, FatalErrorEndsTheProcessEvenUnderAFrame) {
    // A frame would normally receive the number and return it; a fatal error must reach the
    // termination hook instead.
    EXPECT_EXIT(with_error_frame([] { raise_error(err::TRANSGRESSED_NODE); }), ::testing::ExitedWithCode(3),
                "ABNORMAL TERMINATION");
}

TEST_F(ReporterDeathTest, ErrorWhileReportingIsFatal) {
    // Error 5 raised while error 200 is being reported: the message names
    // both, and the process ends without asking anything more.
    EXPECT_EXIT(
        {
            error_hooks().abnormal_termination = [this] {
                // The death test matches stderr only, so the message collected from the console
                // hook is copied there.
                std::fputs(console.c_str(), stderr);
                std::_Exit(3);
            };
            raise_in_alert = 5;
            raise_error(err::SYNTAX_ERROR);
        },
        ::testing::ExitedWithCode(3), "Fatal error 5 while attempting to report error 200");
}


TEST(Errors, RaiseCarriesNumber) {
    try {
        // With no reporter installed, the error arrives as a TarnicError rather than a
        // RecoveryUnwind.
        raise_error(err::FILE_DOES_NOT_EXIST);
        FAIL();
    } catch (const TarnicError& e) {
        EXPECT_EQ(e.number(), err::FILE_DOES_NOT_EXIST);
    }
}

}  // namespace
}  // namespace tarnic
