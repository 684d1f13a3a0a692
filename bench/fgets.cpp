// FGETS through a text file of 100 MB (lines of 10 to 109 bytes, each
// ended by a carriage return and a line feed): a program counts the lines
// with FGETS until FEOF. Beside it, in the same run: `wc -l` on the same
// file, timed around its process.
//
//   bench_fgets [container]   (default: the tarnic executable beside it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "expr/value.h"
#include "language/variables.h"
#include "listings/output.h"
#include "startup/system_state.h"
#include "support/program_host.h"
#include "bench_support.h"

namespace {

constexpr long kBytes = 100L * 1000 * 1000;

long write_text(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    long written = 0, lines = 0;
    for (long i = 0; written < kBytes; ++i) {
        line.assign(std::size_t(10 + i * 37 % 100), char('a' + i % 26));
        line += "\r\n";
        out << line;
        written += long(line.size());
        ++lines;
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = std::filesystem::absolute(argv[0]).string();
    std::string container = argc > 1 ? std::filesystem::absolute(argv[1]).string()
                                     : (std::filesystem::path(self).parent_path() / "tarnic").string();
    char tmpl[] = "/tmp/tarnic-bench-fgets-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::current_path(tmpl);
    const long lines = write_text("big.txt");

    tarnic::SystemState state;
    tarnic::listings::StringSink sink;
    if (!tarnic::test::host_language(container, &sink)) {
        std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
        return 1;
    }
    std::ofstream("count.prg") << "PUBLIC n\nn = 0\nh = FOPEN('big.txt')\nDO WHILE !FEOF(h)\n  x = FGETS(h)\n"
                                  "  n = n + 1\nENDDO\n= FCLOSE(h)\n";
    auto t0 = std::chrono::steady_clock::now();
    tarnic::test::host_run("count");
    const double ours = bench::seconds_since(t0);
    tarnic::expr::Value v;
    tarnic::vars::variables().read(tarnic::vars::names().intern("N"), v);
    tarnic::test::unhost_language();

    t0 = std::chrono::steady_clock::now();
    FILE* p = popen("wc -l big.txt", "r");
    long theirs_lines = -1;
    if (p) {
        if (std::fscanf(p, "%ld", &theirs_lines) != 1) theirs_lines = -1;
        pclose(p);
    }
    const double theirs = bench::seconds_since(t0);

    std::printf("Lines of a text file of %ld bytes (%ld lines)\n", long(std::filesystem::file_size("big.txt")), lines);
    std::printf("  tarnic, FGETS until FEOF: %.4f s, %.0f lines\n", ours, v.as_double());
    std::printf("  wc -l:                    %.4f s, %ld lines\n", theirs, theirs_lines);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(tmpl);
    return long(v.as_double()) == lines ? 0 : 1;
}
