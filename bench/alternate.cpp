// ? to an alternate file: a program writes 1,000,000 lines with the console
// off, beside python3 writing the same lines in the same run (timed inside
// python), and whether the two files are the same.
//
//   bench_alternate [container]   (default: the tarnic executable beside it)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "listings/output.h"
#include "startup/settings.h"
#include "startup/system_state.h"
#include "support/program_host.h"
#include "bench_support.h"

namespace {

using bench::same_file;

// The python script below writes the same count out as range(1, 1000001), so change both together
// or the files will differ.
constexpr long kLines = 1000000;

const char* kPython = R"(
import time
t0 = time.perf_counter()
with open('ref.txt', 'wb', buffering=1 << 16) as out:
    for i in range(1, 1000001):
        out.write(b'\r\nline %d' % i)
print('%.3f' % (time.perf_counter() - t0))
)";

}  // namespace

int main(int argc, char** argv) {
    // Both paths are made absolute before current_path moves to the temporary directory; a
    // relative argv[0] or container would otherwise be looked up there.
    std::string self = std::filesystem::absolute(argv[0]).string();
    std::string container = argc > 1 ? std::filesystem::absolute(argv[1]).string()
                                     : (std::filesystem::path(self).parent_path() / "tarnic").string();
    // mkdtemp replaces the X's in place, so this must be a writable array; it then holds the
    // directory's real name for the removal at the end.
    char tmpl[] = "/tmp/tarnic-bench-alternate-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::current_path(tmpl);
    double ours = -1;
    {
        tarnic::SystemState state;
        // active() reads the setting at each call, so the answer follows SET CONSOLE while the
        // program runs.
        struct Console : tarnic::listings::StringSink {
            bool active() const override { return tarnic::settings().console_in_force; }
        } sink;
        if (!tarnic::test::host_language(container, &sink)) {
            std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
            return 1;
        }
        std::ofstream("alt.prg") << "SET TALK OFF\nSET CONSOLE OFF\nSET ALTERNATE TO big.txt\nSET ALTERNATE ON\n"
                                    "FOR i = 1 TO " << kLines << "\n? 'line', LTRIM(STR(i))\nNEXT\nSET ALTERNATE TO\n";
        auto t0 = std::chrono::steady_clock::now();
        tarnic::test::host_run("alt");
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        tarnic::test::unhost_language();
    }
    std::ofstream("ref.py") << kPython;
    double theirs = -1;
    if (FILE* p = popen("python3 ref.py 2>/dev/null", "r")) {
        char line[64] = {};
        // Without python3 the pipe gives no line, as its error text is discarded; theirs stays at
        // -1 and "not available" is printed.
        if (!std::fgets(line, sizeof line, p) || std::sscanf(line, "%lf", &theirs) != 1) theirs = -1;
        pclose(p);
    }
    std::printf("? to an alternate file, %ld lines (%ld bytes)\n", kLines,
                long(std::filesystem::file_size("big.txt")));
    std::printf("  tarnic:  %.3f s\n", ours);
    if (theirs >= 0) std::printf("  python3: %.3f s (same lines: %s)\n", theirs, same_file("big.txt", "ref.txt") ? "yes" : "no");
    else std::printf("  python3: not available\n");
    std::filesystem::current_path("/");
    std::filesystem::remove_all(tmpl);
    return 0;
}
