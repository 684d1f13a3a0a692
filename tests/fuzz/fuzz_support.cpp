#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "listings/output.h"
#include "startup/system_state.h"
#include "support/program_host.h"

namespace tarnic::fuzz {

namespace {

// Takes output and drops it.
class NullSink : public listings::OutputSink {
public:
    bool active() const override { return true; }
    void write(std::string_view bytes) override { column_ += static_cast<int>(bytes.size()); }
    void new_line() override { column_ = 0; }
    int column() const override { return column_; }

private:
    int column_ = 0;
};

std::string g_scratch;

}  // namespace

void host_once() {
    static bool done = false;
    if (done) return;
    done = true;
    // On a memory file system where the host has one: the readers of files
    // are fuzzed through real files.
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "tarnic-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    g_scratch = tmpl;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_scratch, ec);
    });
    new SystemState;  // current for the whole run
    static NullSink sink;
    if (!test::host_language(TARNIC_CONTAINER, &sink)) std::abort();
}

const std::string& scratch_dir() { return g_scratch; }

std::string write_scratch(const std::string& name, std::string_view bytes) {
    std::string path = g_scratch + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace tarnic::fuzz
