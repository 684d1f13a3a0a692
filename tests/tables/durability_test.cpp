// Nothing lost: a program appending and filling records is killed (SIGKILL)
// at random moments. After each kill the table opens without error, every
// record its header counts is whole, and every record appended before the
// last FLUSH that the program reported is there. The next round goes on
// appending to the same table, so a table left by a kill is also written
// again. Three rounds in four run in a small memory arena, where the file
// cache writes segments back (the header's among them) whenever it needs
// room, not only at FLUSH.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t get32(const std::string& b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t get16(const std::string& b, std::size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// An empty table of three fields: N (N 10), C (C 12), L (L 1).
std::string empty_table() {
    std::string h(32, '\0');
    h[0] = 0x03;
    auto field = [&](const char* name, char type, int len) {
        std::string d(32, '\0');
        for (int i = 0; name[i]; ++i) d[std::size_t(i)] = name[i];
        d[11] = type;
        d[16] = char(len);
        h += d;
    };
    field("N", 'N', 10);
    field("C", 'C', 12);
    field("L", 'L', 1);
    h += '\x0D';
    h[8] = char(h.size() & 0xFF);
    h[9] = char(h.size() >> 8);
    h[10] = 24;  // 1 + 10 + 12 + 1
    h += '\x1A';
    return h;
}

// The loop: every record gets its number, its number as text and whether
// it is even; every 1999 records it flushes and then says how many there
// are, so that a kill meets appending as often as flushing. One run adds
// at most 20000 records and then waits to be killed, so the table stays
// small however late the kill comes.
const char* kLoop =
    "USE t\n"
    "added = 0\n"
    "DO WHILE .T.\n"
    "  IF added < 20000\n"
    "    added = added + 1\n"
    "    APPEND BLANK\n"
    "    REPLACE n WITH RECNO(), c WITH 'R' + LTRIM(STR(RECNO())), l WITH MOD(RECNO(), 2) = 0\n"
    "    IF MOD(RECNO(), 1999) = 0\n"
    "      FLUSH\n"
    "      ? RECNO()\n"
    "    ENDIF\n"
    "  ENDIF\n"
    "ENDDO\n";

class Durability : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tarnic-durable-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "config.tq") << "PROGWORK = " << dir_.string() << "\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Starts the system in the scratch directory with `args`; its standard
    // output is the pipe *out, its standard input `input` (a file name).
    pid_t start(const std::vector<std::string>& args, int* out, const std::string& input, const char* memory = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(126);
            int in = open(input.c_str(), O_RDONLY);
            int null = open("/dev/null", O_WRONLY);
            dup2(in, 0);
            dup2(fds[1], 1);
            dup2(null, 2);
            close(fds[0]);
            close(fds[1]);
            unsetenv("TARNICCFG");
            if (memory) setenv("TARNIC_MEMORY", memory, 1);
            std::vector<char*> argv;
            std::string exe = TARNIC_EXE, config = "-c" + (dir_ / "config.tq").string();
            argv.push_back(exe.data());
            argv.push_back(config.data());
            std::vector<std::string> copy = args;
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        *out = fds[0];
        return pid;
    }

    // Runs the system on the command lines `input` to its end: its output
    // and its exit status.
    std::pair<std::string, int> run_lines(const std::string& input) {
        std::ofstream(dir_ / "stdin.txt") << input;
        int out = -1;
        pid_t pid = start({}, &out, (dir_ / "stdin.txt").string());
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
        close(out);
        int status = 0;
        waitpid(pid, &status, 0);
        return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    // Runs the loop for `ms` milliseconds (with `first_report`, until it
    // reports its first FLUSH, at most 20 s, and the time that took goes to
    // *took), kills it and gives back the last count it reported after a
    // FLUSH (0 when it reported none).
    long run_and_kill(int ms, const char* memory, int* took = nullptr) {
        int out = -1;
        const auto begin = std::chrono::steady_clock::now();
        pid_t pid = start({"loop"}, &out, "/dev/null", memory);
        std::string text;
        auto deadline = begin + std::chrono::milliseconds(took ? 20000 : ms);
        char buf[4096];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) > 0) {
                ssize_t n = read(out, buf, sizeof buf);
                if (n <= 0) break;
                text.append(buf, std::size_t(n));
                if (took && text.find_first_of("0123456789") != std::string::npos) break;
            }
        }
        if (took)
            *took = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                            .count());
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
        close(out);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the loop ended by itself: " << text;
        long last = 0;
        std::istringstream words(text);
        for (std::string w; words >> w;) last = std::stol(w);
        return last;
    }

    fs::path dir_;
};

TEST_F(Durability, AKilledLoopLeavesAWholeTableWithEveryFlushedRecord) {
    std::ofstream(dir_ / "t.dbf", std::ios::binary) << empty_table();
    std::ofstream(dir_ / "loop.prg") << kLoop;
    // Compiled once beforehand, so that no kill meets the object file half written.
    ASSERT_EQ(run_lines("COMPILE loop\nQUIT\n").second, 0);
    std::mt19937 random(std::random_device{}());
    // How long this build takes to its first FLUSH sets the span in which
    // the rounds are killed: from start-up to a few flushes on, but never
    // more than two seconds a round, so that a machine under load still
    // runs the test in bounded time.
    int first_flush = 0;
    long flushed_before = run_and_kill(0, nullptr, &first_flush);
    ASSERT_GT(flushed_before, 0) << "no FLUSH reported";
    for (int round = 0; round < 20; ++round) {
        const int ms = std::uniform_int_distribution<int>(1, std::min(3 * first_flush + 5, 2000))(random);
        const long flushed = run_and_kill(ms, round % 4 ? "128K" : nullptr);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(ms) + " ms");
        const std::string t = slurp(dir_ / "t.dbf");
        ASSERT_GE(t.size(), 32u);
        const uint32_t count = get32(t, 4), header = get16(t, 8), length = get16(t, 10);
        ASSERT_EQ(length, 24u);
        ASSERT_LE(uint64_t(header) + uint64_t(count) * length, t.size());
        EXPECT_GE(long(count), flushed);
        EXPECT_GE(long(count), flushed_before);  // what an earlier round flushed stays
        for (uint32_t r = 1; r <= count; ++r) {
            const std::string rec = t.substr(header + std::size_t(r - 1) * length, length);
            const std::string want_n = std::string(10 - std::to_string(r).size(), ' ') + std::to_string(r);
            std::string want_c = "R" + std::to_string(r);
            want_c.resize(12, ' ');
            ASSERT_EQ(rec, " " + want_n + want_c + (r % 2 == 0 ? "T" : "F")) << "record " << r;
        }
        auto [shown, status] = run_lines("USE t\n? RECCOUNT()\nGO BOTTOM\n? c\nQUIT\n");
        EXPECT_EQ(status, 0) << shown;
        std::istringstream words(shown);
        std::string n, c;
        words >> n >> c;
        EXPECT_EQ(n, std::to_string(count));
        if (count > 0) {
            EXPECT_EQ(c, "R" + std::to_string(count));
        }
        flushed_before = std::max(flushed_before, flushed);
    }
}

}  // namespace
