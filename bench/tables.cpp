// Tables from a program: APPEND BLANK with a REPLACE of three fields for
// 1,000,000 records, then a SKIP loop summing a field over them.
//
// Each workload runs as a whole process of the executable (its program
// times its own loop with SECONDS(); the table is closed inside the timed
// part), and the peak resident memory is the child's, from wait4(). Beside
// each figure stands the same work done by python3 in the same run: its
// sqlite3 module inserting the same rows into a table file in one
// transaction, and summing the column over a cursor; then a plain python
// loop over the DBF bytes that the system wrote.
//
//   bench_tables [executable]   (default: the tarnic executable beside it)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr long kRecords = 1000000;

// An empty table of three fields: N (N 10), C (C 20), L (L 1).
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
    field("C", 'C', 20);
    field("L", 'L', 1);
    h += '\x0D';
    h[8] = char(h.size() & 0xFF);
    h[9] = char(h.size() >> 8);
    h[10] = 32;  // 1 + 10 + 20 + 1
    h += '\x1A';
    return h;
}

const std::string kAppend =
    "SET TALK OFF\n"
    "USE t\n"
    "t0 = SECONDS()\n"
    "FOR i = 1 TO " + std::to_string(kRecords) + "\n"
    "  APPEND BLANK\n"
    "  REPLACE n WITH i, c WITH 'record', l WITH .T.\n"
    "ENDFOR\n"
    "USE\n"
    "? SECONDS() - t0\n"
    "USE t\n"
    "? RECCOUNT()\n";

const std::string kSum =
    "SET TALK OFF\n"
    "USE t\n"
    "t0 = SECONDS()\n"
    "s = 0\n"
    "DO WHILE .NOT. EOF()\n"
    "  s = s + n\n"
    "  SKIP\n"
    "ENDDO\n"
    "? SECONDS() - t0\n"
    "? s\n";

const std::string kPythonInsert =
    "import sqlite3, time, os\n"
    "if os.path.exists('ref.db'): os.remove('ref.db')\n"
    "t0 = time.perf_counter()\n"
    "db = sqlite3.connect('ref.db')\n"
    "db.execute('create table t (n integer, c text, l integer)')\n"
    "for i in range(1, " + std::to_string(kRecords + 1) + "):\n"
    "    db.execute('insert into t values (?, ?, ?)', (i, 'record', 1))\n"
    "db.commit()\n"
    "db.close()\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(" + std::to_string(kRecords) + ")\n";

const std::string kPythonSum =
    "import sqlite3, time\n"
    "t0 = time.perf_counter()\n"
    "db = sqlite3.connect('ref.db')\n"
    "s = 0\n"
    "for (n,) in db.execute('select n from t'):\n"
    "    s = s + n\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(s)\n";

const std::string kPythonDbf =
    "import time\n"
    "t0 = time.perf_counter()\n"
    "b = open('t.dbf', 'rb').read()\n"
    "count = int.from_bytes(b[4:8], 'little')\n"
    "head = int.from_bytes(b[8:10], 'little')\n"
    "size = int.from_bytes(b[10:12], 'little')\n"
    "s = 0\n"
    "for r in range(count):\n"
    "    at = head + r * size\n"
    "    s = s + int(b[at + 1:at + 11])\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(s)\n";

struct Run {
    bool ok = false;
    double seconds = 0;   // what the program printed first
    std::string result;   // what it printed second
    long peak_kib = 0;    // the child's peak resident memory
};

Run run_child(const std::vector<std::string>& args) {
    Run r;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.peak_kib = usage.ru_maxrss;
    std::ifstream in("out.txt");
    std::string first;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && (in >> first >> r.result)) {
        char* end = nullptr;
        r.seconds = std::strtod(first.c_str(), &end);
        r.ok = end && *end == '\0';
    }
    if (!r.ok) {
        std::ifstream again("out.txt");
        std::string text(std::istreambuf_iterator<char>(again), {});
        std::fprintf(stderr, "%s: %s\n", args[0].c_str(), text.substr(0, 200).c_str());
    }
    unlink("out.txt");
    return r;
}

std::string figure(const Run& r) {
    if (!r.ok) return "failed";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%7.3f s %7.1f MiB", r.seconds, double(r.peak_kib) / 1024);
    return buf;
}

void line(const char* name, const Run& ours, const char* ref_name, const Run& ref) {
    std::printf("%-8s %-22s %-14s %-22s %s%s\n", name, figure(ours).c_str(), ref_name, figure(ref).c_str(),
                ours.result.c_str(), ours.ok && ref.ok && ours.result == ref.result ? "  (same)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    std::string exe;
    if (argc > 1) {
        exe = argv[1];
    } else {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return 1;
        std::string self(buf, std::size_t(n));
        exe = self.substr(0, self.rfind('/') + 1) + "tarnic";
    }
    char dir[] = "/tmp/tarnic-bench-tables-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    std::ofstream("config.tq") << "PROGWORK = " << dir << "\n";
    std::ofstream("t.dbf", std::ios::binary) << empty_table();
    std::ofstream("append.prg") << kAppend;
    std::ofstream("sum.prg") << kSum;
    std::ofstream("insert.py") << kPythonInsert;
    std::ofstream("select.py") << kPythonSum;
    std::ofstream("dbf.py") << kPythonDbf;
    const std::string config = std::string("-c") + dir + "/config.tq";
    std::printf("%-8s %-22s %-14s %-22s %s\n", "workload", "tarnic (time, peak)", "reference", "(time, peak)",
                "result");
    Run append = run_child({exe, config, "append"});
    Run insert = run_child({"python3", "insert.py"});
    line("append", append, "sqlite3", insert);
    Run sum = run_child({exe, config, "sum"});
    Run select = run_child({"python3", "select.py"});
    line("sum", sum, "sqlite3", select);
    Run bytes = run_child({"python3", "dbf.py"});
    line("sum", sum, "python, DBF", bytes);
    if (chdir("/") != 0) return 1;
    std::filesystem::remove_all(dir);
    return 0;
}
