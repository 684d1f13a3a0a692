/*
 * Checks that a command line is handed to a shell and its exit status comes back, and that the
 * shell is chosen from COMSPEC, then SHELL, then /bin/sh. The fixture's hooks log "suspend" and
 * "resume" into events_, so the tests can see that both fire, in that order, when a command is
 * run.
 */
#include "platform/process.h"

#include <string>
#include <vector>

#include "host_fixture.h"

using namespace tarnic::platform;

namespace {

class Process : public tarnic_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        env_.unset("COMSPEC");
        env_.set("SHELL", "/bin/sh");
        set_process_hooks({[this] { events_.push_back("suspend"); }, [this] { events_.push_back("resume"); }});
    }
    void TearDown() override {
        // The hooks capture this, so they are replaced before the fixture goes away; a later call
        // would otherwise use a dead object.
        set_process_hooks({});
        HostTest::TearDown();
    }
    std::vector<std::string> events_;
};

TEST_F(Process, RunsThroughTheShellAndReturnsTheStatus) {
    struct Case {
        const char* command;
        int status;
    } cases[] = {{"true", 0}, {"false", 1}, {"exit 7", 7}, {"kill -TERM $$", 128 + 15}};
    // A command ended by a signal reports 128 plus the signal number, so SIGTERM gives 143.
    for (const auto& c : cases) {
        RunResult r = run_command(c.command);
        EXPECT_TRUE(r.started) << c.command;
        EXPECT_EQ(r.status, c.status) << c.command;
    }
    // Four commands with one suspend and one resume each make 8 events.
    EXPECT_EQ(events_.size(), 8u);
    EXPECT_EQ(events_[0], "suspend");
    EXPECT_EQ(events_[1], "resume");

    // The command line goes to the shell whole: redirection, quoting, the
    // environment and the current directory.
    env_.set("TARNIC_TEST_WORD", "fox");
    // out.txt is a relative name, so it lands in root_ only if the shell inherits this directory.
    ASSERT_EQ(chdir(root_.c_str()), 0);
    RunResult r = run_command("printf '%s|%s' \"$TARNIC_TEST_WORD\" 'a  b' > out.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(path("out.txt")), "fox|a  b");
}

TEST_F(Process, ChoiceOfCommandProcessor) {
    EXPECT_EQ(command_processor(), "/bin/sh");
    env_.set("COMSPEC", "C:\\COMMAND.COM");  // not a host program: ignored
    EXPECT_EQ(command_processor(), "/bin/sh");
    touch("mysh", "#!/bin/sh\necho custom > \"$(dirname \"$0\")/used\"\n");
    chmod(path("mysh").c_str(), 0755);
    env_.set("COMSPEC", path("mysh"));
    EXPECT_EQ(command_processor(), path("mysh"));
    // mysh pays no heed to its arguments and writes "used" beside itself, which proves that it was
    // the shell started.
    EXPECT_EQ(run_command("ignored").status, 0);
    EXPECT_EQ(slurp(path("used")), "custom\n");

    env_.unset("COMSPEC");
    env_.set("SHELL", path("missing-shell"));
    // The run above logged events too, and the comparison below is exact.
    events_.clear();
    RunResult r = run_command("true");
    EXPECT_FALSE(r.started);
    // The screen is taken back even when nothing could be started.
    EXPECT_EQ(events_, (std::vector<std::string>{"suspend", "resume"}));
    env_.unset("SHELL");
    EXPECT_EQ(command_processor(), "/bin/sh");
}

}  // namespace
