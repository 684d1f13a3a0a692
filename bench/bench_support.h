// What the benchmarks that run tables share: the bytes of a table's header,
// a child process run with its figures, and small measures.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct DbfField {
    const char* name;
    char type;
    int length;
    int decimals = 0;
};

// The header and field descriptors of a table of `records` records, dated
// (two-digit year, month, day); the records follow it, then 1Ah.
inline std::string dbf_header(const std::vector<DbfField>& fields, long records, int year = 0, int month = 0,
                              int day = 0) {
    std::string h(32, '\0');
    int record = 1;
    for (const DbfField& f : fields) record += f.length;
    const int header = 32 + 32 * int(fields.size()) + 1;
    h[0] = 0x03, h[1] = char(year), h[2] = char(month), h[3] = char(day);
    for (int i = 0; i < 4; ++i) h[std::size_t(4 + i)] = char(records >> (8 * i) & 0xFF);
    h[8] = char(header & 0xFF), h[9] = char(header >> 8);
    h[10] = char(record & 0xFF), h[11] = char(record >> 8);
    int offset = 1;
    for (const DbfField& f : fields) {
        std::string d(32, '\0');
        std::memcpy(&d[0], f.name, std::strlen(f.name));
        d[11] = f.type;
        d[12] = char(offset);
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        offset += f.length;
        h += d;
    }
    h += '\x0D';
    return h;
}

// This process's peak resident memory, in KiB.
inline long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline bool same_file(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(x), {}) == std::string(std::istreambuf_iterator<char>(y), {});
}

// A child process's run: it prints its time in seconds, then its result.
struct Run {
    bool ok = false;
    double seconds = 0;   // what the program printed first
    std::string result;   // what it printed second
    long peak_kib = 0;    // the child's peak resident memory
};

// Runs args (standard input empty, standard output to out.txt in the
// current directory) and reads what it printed.
inline Run run_child(const std::vector<std::string>& args) {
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

inline std::string figure(const Run& r) {
    if (!r.ok) return "failed";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%7.3f s %8.2f MiB", r.seconds, double(r.peak_kib) / 1024);
    return buf;
}

// One line of figures: ours beside the reference's, "(same)" when both
// gave the same result.
inline void line(const char* name, const Run& ours, const char* ref_name, const Run& ref) {
    std::printf("%-8s %-22s %-12s %-22s %s%s\n", name, figure(ours).c_str(), ref_name, figure(ref).c_str(),
                ours.result.c_str(), ours.ok && ref.ok && ours.result == ref.result ? "  (same)" : "");
}

// The executable named on the command line, else the tarnic beside this
// benchmark.
inline std::string executable(int argc, char** argv) {
    if (argc > 1) return argv[1];
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "tarnic";
    std::string self(buf, std::size_t(n));
    return self.substr(0, self.rfind('/') + 1) + "tarnic";
}

}  // namespace bench
