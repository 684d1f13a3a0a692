// Record commands over 1,000,000 records: REPLACE ALL of a numeric field
// (n WITH n + 1), and LOCATE of the last record.
//
// Each workload runs as a whole process of the executable (its program
// times the command with SECONDS(); the REPLACE's table is closed inside
// the timed part, so its writes are counted), and the peak resident memory
// is the child's, from wait4(). Beside each figure stands the same work
// done by python3 in the same run: its sqlite3 module on a table file of
// the same rows (an UPDATE of every row in one transaction; a SELECT of
// the row whose value is the last), then a plain python loop over the DBF
// bytes that the benchmark wrote (each field parsed, rewritten and the
// file written back; each field parsed until the last matches).
//
//   bench_store [executable]   (default: the tarnic executable beside it)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr long kRecords = 1000000;
constexpr int kRecordLength = 1 + 10 + 20;

// The table: N (N 10) holding the record's number, C (C 20).
std::string table_bytes() {
    std::string h(32, '\0');
    h[0] = 0x03;
    h[1] = 127;
    h[2] = 1;
    h[3] = 1;
    auto field = [&](const char* name, char type, int len) {
        std::string d(32, '\0');
        for (int i = 0; name[i]; ++i) d[std::size_t(i)] = name[i];
        d[11] = type;
        d[16] = char(len);
        h += d;
    };
    field("N", 'N', 10);
    field("C", 'C', 20);
    h += '\x0D';
    h[4] = char(kRecords & 0xFF);
    h[5] = char((kRecords >> 8) & 0xFF);
    h[6] = char((kRecords >> 16) & 0xFF);
    h[8] = char(h.size() & 0xFF);
    h[9] = char(h.size() >> 8);
    h[10] = kRecordLength;
    std::string b = h;
    b.reserve(h.size() + std::size_t(kRecords) * kRecordLength + 1);
    char rec[kRecordLength + 1];
    for (long i = 1; i <= kRecords; ++i) {
        std::snprintf(rec, sizeof rec, " %10ld%-20s", i, "record");
        b.append(rec, kRecordLength);
    }
    b += '\x1A';
    return b;
}

const std::string kReplace =
    "SET TALK OFF\n"
    "USE t\n"
    "t0 = SECONDS()\n"
    "REPLACE ALL n WITH n + 1\n"
    "USE\n"
    "? SECONDS() - t0\n"
    "USE t\n"
    "GO BOTTOM\n"
    "? n\n";

const std::string kLocate =
    "SET TALK OFF\n"
    "USE t\n"
    "t0 = SECONDS()\n"
    "LOCATE FOR n = " + std::to_string(kRecords + 1) + "\n"
    "? SECONDS() - t0\n"
    "? RECNO()\n";

const std::string kPythonLoad =
    "import sqlite3, os\n"
    "if os.path.exists('ref.db'): os.remove('ref.db')\n"
    "db = sqlite3.connect('ref.db')\n"
    "db.execute('create table t (n integer, c text)')\n"
    "db.executemany('insert into t values (?, ?)', ((i, 'record') for i in range(1, " +
    std::to_string(kRecords + 1) + ")))\n"
    "db.commit()\n"
    "db.close()\n"
    "print('0 0')\n";

const std::string kPythonUpdate =
    "import sqlite3, time\n"
    "t0 = time.perf_counter()\n"
    "db = sqlite3.connect('ref.db')\n"
    "db.execute('update t set n = n + 1')\n"
    "db.commit()\n"
    "db.close()\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "db = sqlite3.connect('ref.db')\n"
    "print(db.execute('select n from t where rowid = " + std::to_string(kRecords) + "').fetchone()[0])\n";

const std::string kPythonSelect =
    "import sqlite3, time\n"
    "db = sqlite3.connect('ref.db')\n"
    "t0 = time.perf_counter()\n"
    "r = db.execute('select rowid from t where n = " + std::to_string(kRecords + 1) + " limit 1').fetchone()[0]\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(r)\n";

const std::string kPythonRewrite =
    "import time\n"
    "t0 = time.perf_counter()\n"
    "b = bytearray(open('p.dbf', 'rb').read())\n"
    "count = int.from_bytes(b[4:8], 'little')\n"
    "head = int.from_bytes(b[8:10], 'little')\n"
    "size = int.from_bytes(b[10:12], 'little')\n"
    "for r in range(count):\n"
    "    at = head + r * size + 1\n"
    "    b[at:at + 10] = b'%10d' % (int(b[at:at + 10]) + 1)\n"
    "open('p.dbf', 'wb').write(b)\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "at = head + (count - 1) * size + 1\n"
    "print(int(b[at:at + 10]))\n";

const std::string kPythonFind =
    "import time\n"
    "t0 = time.perf_counter()\n"
    "b = open('p.dbf', 'rb').read()\n"
    "count = int.from_bytes(b[4:8], 'little')\n"
    "head = int.from_bytes(b[8:10], 'little')\n"
    "size = int.from_bytes(b[10:12], 'little')\n"
    "found = 0\n"
    "for r in range(count):\n"
    "    at = head + r * size + 1\n"
    "    if int(b[at:at + 10]) == " + std::to_string(kRecords + 1) + ":\n"
    "        found = r + 1\n"
    "        break\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(found)\n";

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
    std::snprintf(buf, sizeof buf, "%7.3f s %8.2f MiB", r.seconds, double(r.peak_kib) / 1024);
    return buf;
}

void line(const char* name, const Run& ours, const char* ref_name, const Run& ref) {
    std::printf("%-8s %-22s %-12s %-22s %s%s\n", name, figure(ours).c_str(), ref_name, figure(ref).c_str(),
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
    char dir[] = "/tmp/tarnic-bench-store-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    std::ofstream("config.tq") << "PROGWORK = " << dir << "\n";
    // The table is made by a process of its own: a spawned child's peak
    // starts from the peak of the process that spawned it.
    if (pid_t maker = fork(); maker == 0) {
        const std::string table = table_bytes();
        std::ofstream("t.dbf", std::ios::binary) << table;
        std::ofstream("p.dbf", std::ios::binary) << table;
        _exit(0);
    } else if (maker < 0 || waitpid(maker, nullptr, 0) != maker) {
        return 1;
    }
    std::ofstream("replace.prg") << kReplace;
    std::ofstream("locate.prg") << kLocate;
    std::ofstream("load.py") << kPythonLoad;
    std::ofstream("update.py") << kPythonUpdate;
    std::ofstream("select.py") << kPythonSelect;
    std::ofstream("rewrite.py") << kPythonRewrite;
    std::ofstream("find.py") << kPythonFind;
    const std::string config = std::string("-c") + dir + "/config.tq";
    std::printf("%-8s %-22s %-12s %-22s %s\n", "workload", "tarnic (time, peak)", "reference", "(time, peak)",
                "result");
    run_child({"python3", "load.py"});
    Run replace = run_child({exe, config, "replace"});
    line("replace", replace, "sqlite3", run_child({"python3", "update.py"}));
    line("replace", replace, "python, DBF", run_child({"python3", "rewrite.py"}));
    // Both searches run over the table as REPLACE left it (the last record
    // holds the count + 1).
    Run locate = run_child({exe, config, "locate"});
    line("locate", locate, "sqlite3", run_child({"python3", "select.py"}));
    line("locate", locate, "python, DBF", run_child({"python3", "find.py"}));
    for (const char* f : {"config.tq", "t.dbf", "T.DBF", "p.dbf", "replace.prg", "REPLACE.TQX", "locate.prg",
                          "LOCATE.TQX", "load.py", "update.py", "select.py", "rewrite.py", "find.py", "ref.db"})
        unlink(f);
    rmdir(dir);
    return 0;
}
