// The executable on a real terminal: a tmux session of its own, driven by
// keys sent to it and read back from its screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The output of a shell command.
std::string shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool have_tmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// A looping program that prints a line about every 0.2 seconds, busy all
// the time: no wait of its own takes the keys typed at it.
constexpr const char* kTicker =
    "n = 0\n"
    "t = SECONDS()\n"
    "DO WHILE .T.\n"
    "  IF SECONDS() - t >= 0.2\n"
    "    n = n + 1\n"
    "    ? 'tick' + LTRIM(STR(n))\n"
    "    t = SECONDS()\n"
    "  ENDIF\n"
    "ENDDO\n";

class TerminalSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("tarnic-tmux-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        socket_ = "tarnic-test-" + std::to_string(::getpid()) + "-" + name;
        std::ofstream(dir_ / "ticker.prg") << kTicker;
        // The shell reports the exit status and stays, so that the screen
        // shows what the terminal was left with.
        std::string command = "cd '" + dir_.string() + "' && env -u TARNICCFG '" TARNIC_EXE
                              "' -T ticker; echo \"EXIT=$?\"; sleep 60";
        tmux("new-session -d -s t -x 80 -y 25 \"" + command + "\"");
    }
    void TearDown() override {
        if (socket_.empty()) return;
        tmux("kill-server");
        fs::remove_all(dir_);
    }
    std::string tmux(const std::string& args) { return shell("tmux -L '" + socket_ + "' " + args + " 2>&1"); }
    std::string screen() { return tmux("capture-pane -p -t t"); }
    void keys(const std::string& args) { tmux("send-keys -t t " + args); }
    // Waits up to 10 seconds for the screen to satisfy `done`.
    bool wait_for(const std::function<bool(const std::string&)>& done) {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            if (done(screen())) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    bool shows(const std::string& text) {
        return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    // The system's process: the child of the pane's shell.
    pid_t system_pid() {
        std::string shell_pid = tmux("display -p -t t '#{pane_pid}'");
        while (!shell_pid.empty() && shell_pid.back() == '\n') shell_pid.pop_back();
        std::ifstream children("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
        pid_t pid = 0;
        children >> pid;
        return pid;
    }
    int workspace_files() {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) n += entry.path().extension() == ".TMP";
        return n;
    }

    fs::path dir_;
    std::string socket_;
};

// The screen follows the running program, Ctrl+C and an Escape typed behind
// other keys interrupt it, and the system answers keys afterwards.
TEST_F(TerminalSession, ARunningProgramIsSeenAndStopped) {
    ASSERT_TRUE(shows("tick2")) << screen();
    const struct {
        const char* name;
        const char* keys;
    } breaks[] = {{"Ctrl+C", "C-c"}, {"Escape behind other keys", "-l abc \\; send-keys -t t Escape"}};
    for (const auto& b : breaks) {
        SCOPED_TRACE(b.name);
        keys(b.keys);
        ASSERT_TRUE(shows("INTERRUPTED")) << screen();
        keys("i");  // Ignore: the program goes on
        std::string before = screen();
        std::size_t last = before.rfind("tick");
        ASSERT_NE(last, std::string::npos);
        int n = std::atoi(before.c_str() + last + 4);
        EXPECT_TRUE(shows("tick" + std::to_string(n + 2))) << screen();
    }
    keys("C-c");
    ASSERT_TRUE(shows("INTERRUPTED")) << screen();
    keys("c");  // Cancel: back at the Command window
    keys("-l \"? 'back' + 'again'\" \\; send-keys -t t Enter");
    EXPECT_TRUE(shows("backagain")) << screen();
    keys("-l QUIT \\; send-keys -t t Enter");
    EXPECT_TRUE(shows("EXIT=0")) << screen();
    EXPECT_EQ(workspace_files(), 0);
}

// SIGTERM ends the system as QUIT does: the terminal is the shell's again,
// the status 0, the workspace files gone.
TEST_F(TerminalSession, SigtermEndsTheSystemAsQuitDoes) {
    ASSERT_TRUE(shows("tick1")) << screen();
    EXPECT_GT(workspace_files(), 0);
    pid_t pid = system_pid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    ASSERT_TRUE(shows("EXIT=0")) << screen();
    // Out of the full screen: the ticks were on the alternate screen.
    EXPECT_EQ(screen().find("tick"), std::string::npos) << screen();
    EXPECT_EQ(workspace_files(), 0);
}

}  // namespace
