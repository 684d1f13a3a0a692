// The interpreter on two programs: a FOR loop of 10,000,000 iterations
// with an assignment inside, and the recursive user-defined function
// fib(25).
//
//   bench_programs [container]   (default: the tarnic executable beside it)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/program_host.h"
#include "listings/output.h"
#include "startup/system_state.h"

int main(int argc, char** argv) {
    tarnic::SystemState state;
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
    tarnic::listings::StringSink sink;
    if (!tarnic::test::host_language(container, &sink)) {
        std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
        return 1;
    }
    std::ofstream("loop.prg") << "x = 0\nFOR i = 1 TO 10000000\n  x = x + i\nENDFOR\n? x\n";
    std::ofstream("fib.prg") << "? fib(25)\nRETURN\n\nFUNCTION fib\nPARAMETERS n\nIF n < 2\n  RETURN n\nENDIF\n"
                                "RETURN fib(n - 1) + fib(n - 2)\n";
    for (const char* name : {"loop", "fib"}) {
        sink.clear();
        auto t0 = std::chrono::steady_clock::now();
        tarnic::test::host_run(name);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::string out = sink.text();
        while (!out.empty() && (out[0] == '\n' || out[0] == ' ')) out.erase(0, 1);
        std::printf("%-5s %8.3f s   result %s\n", name, s, out.c_str());
    }
    tarnic::test::unhost_language();
    unlink((std::string(dir) + "/loop.prg").c_str());
    unlink((std::string(dir) + "/loop.TQX").c_str());
    unlink((std::string(dir) + "/fib.prg").c_str());
    unlink((std::string(dir) + "/fib.TQX").c_str());
    rmdir(dir);
    return 0;
}
