// The interpreter on the workloads of a program: a FOR loop with an
// assignment, the recursive user-defined function fib(25), appending to a
// string, the string functions, an array filled and summed, a DO WHILE loop
// of three lines in the shape of a loop over records, and the start-up and
// QUIT of an empty program as a whole process.
//
// Beside each figure stands the same work done by python3 in the same run
// (timed inside python, start-up apart), and whether both gave the same
// result. The programs run in-process, each the median of three runs; the
// start-up is the median of eleven runs of the executable.
//
//   bench_programs [container]   (default: the tarnic executable beside it)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/program_host.h"
#include "listings/output.h"
#include "startup/system_state.h"

extern char** environ;

namespace {

struct Workload {
    const char* name;
    const char* prg;     // the program; it ends by printing its result
    const char* python;  // the same work; it sets `r` to the result
};

const Workload kWorkloads[] = {
    {"loop", "x = 0\nFOR i = 1 TO 10000000\n  x = x + i\nENDFOR\n? x\n",
     "x = 0\nfor i in range(1, 10000001):\n    x = x + i\nr = x\n"},
    {"fib",
     "? fib(25)\nRETURN\n\nFUNCTION fib\nPARAMETERS n\nIF n < 2\n  RETURN n\nENDIF\n"
     "RETURN fib(n - 1) + fib(n - 2)\n",
     "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\nr = fib(25)\n"},
    {"append", "x = \"\"\nFOR i = 1 TO 100000\n  x = x + \"a\"\nENDFOR\n? LEN(x)\n",
     "x = ''\nfor i in range(1, 100001):\n    x = x + 'a'\nr = len(x)\n"},
    {"strings",
     "s = \"abcdefghijklmnop\"\nFOR i = 1 TO 1000000\n  y = SUBSTR(s, 3, 5)\n  y = UPPER(s)\n"
     "  y = STR(i)\nENDFOR\n? y\n",
     "s = 'abcdefghijklmnop'\nfor i in range(1, 1000001):\n    y = s[2:7]\n    y = s.upper()\n"
     "    y = '%10d' % i\nr = y\n"},
    {"array",
     "DIMENSION a(2500)\nt = 0\nFOR k = 1 TO 400\n  FOR i = 1 TO 2500\n    a(i) = i\n  ENDFOR\n"
     "  FOR i = 1 TO 2500\n    t = t + a(i)\n  ENDFOR\nENDFOR\n? t\n",
     "a = [0] * 2500\nt = 0\nfor k in range(400):\n    for i in range(2500):\n        a[i] = i + 1\n"
     "    for i in range(2500):\n        t = t + a[i]\nr = t\n"},
    {"skip",
     "n = 0\nc = 0\nDO WHILE n < 1000000\n  n = n + 1\n  IF MOD(n, 3) = 0\n    c = c + 1\n  ENDIF\n"
     "ENDDO\n? c\n",
     "n = 0\nc = 0\nwhile n < 1000000:\n    n = n + 1\n    if n % 3 == 0:\n        c = c + 1\nr = c\n"},
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.front() == '\n' || s.front() == ' ')) s.erase(0, 1);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The seconds and the result python3 printed for `w`; a negative time when
// python3 could not run it.
std::pair<double, std::string> python_run(const Workload& w) {
    std::string script = std::string("import time\nt0 = time.perf_counter()\n") + w.python +
                         "print('%.6f' % (time.perf_counter() - t0), str(r).strip())\n";
    std::string file = std::string(w.name) + ".py";
    std::ofstream(file) << script;
    std::string cmd = "python3 " + file + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::pair<double, std::string> out{-1.0, ""};
    if (!p) return out;
    char line[256] = {};
    if (std::fgets(line, sizeof line, p)) {
        std::string text = trimmed(line);
        std::size_t sp = text.find(' ');
        if (sp != std::string::npos) out = {std::stod(text.substr(0, sp)), text.substr(sp + 1)};
    }
    pclose(p);
    unlink(file.c_str());
    return out;
}

// The wall time of one whole run of `argv`, standard input and output on
// /dev/null; negative when it could not start or did not end with status 0.
double process_seconds(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1.0;
    int status = 0;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1.0;
}

double process_median(const std::vector<std::string>& args) {
    std::vector<double> runs;
    for (int i = 0; i < 11; ++i) {
        double s = process_seconds(args);
        if (s < 0) return -1.0;
        runs.push_back(s);
    }
    return median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    std::string container;
    if (argc > 1) {
        container = argv[1];
    } else {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return 1;
        std::string self(buf, std::size_t(n));
        container = self.substr(0, self.rfind('/') + 1) + "tarnic";
    }
    char dir[] = "/tmp/tarnic-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    std::vector<std::string> files;
    {
        tarnic::SystemState state;
        tarnic::listings::StringSink sink;
        if (!tarnic::test::host_language(container, &sink)) {
            std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
            return 1;
        }
        std::printf("%-8s %10s %10s   %s\n", "workload", "tarnic", "python3", "result");
        for (const Workload& w : kWorkloads) {
            std::string prg = std::string(w.name) + ".prg";
            std::ofstream(prg) << w.prg;
            files.push_back(prg);
            files.push_back(std::string(w.name) + ".TQX");
            std::vector<double> runs;
            std::string out;
            for (int i = 0; i < 3; ++i) {
                sink.clear();
                auto t0 = std::chrono::steady_clock::now();
                tarnic::test::host_run(w.name);
                runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                out = trimmed(sink.text());
            }
            auto [py, py_out] = python_run(w);
            char ref[32] = "n/a";
            if (py >= 0) std::snprintf(ref, sizeof ref, "%8.3f s", py);
            std::printf("%-8s %8.3f s %10s   %s%s\n", w.name, median(runs), ref, out.c_str(),
                        py < 0 ? "" : out == py_out ? "  (same)" : ("  (python3: " + py_out + ")").c_str());
        }
        tarnic::test::unhost_language();
    }
    std::ofstream("empty.prg") << "";
    files.push_back("empty.prg");
    files.push_back("empty.TQX");
    process_seconds({container, "empty"});  // compiles the program once
    double start = process_median({container, "empty"});
    double py_start = process_median({"python3", "-c", "pass"});
    char ref[32] = "n/a";
    if (py_start >= 0) std::snprintf(ref, sizeof ref, "%7.1f ms", py_start * 1000);
    if (start < 0) {
        std::printf("%-8s %10s %10s   the executable did not run\n", "start-up", "failed", ref);
    } else {
        std::printf("%-8s %7.1f ms %10s   empty program, whole process\n", "start-up", start * 1000, ref);
    }
    for (const std::string& f : files) unlink((std::string(dir) + "/" + f).c_str());
    rmdir(dir);
    return 0;
}
