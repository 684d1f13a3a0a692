#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "language/variables.h"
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
    static SystemState* state = nullptr;
    static NullSink sink;
    if (done) {
        // The name table only grows, and stops at 10000 names: once it is
        // half full the system is hosted afresh, so that later inputs do
        // not all end in "Too many names used.".
        if (vars::names().size() < vars::kMaxNames / 2) return;
        test::unhost_language();
        delete state;
        state = new SystemState;
        if (!test::host_language(TARNIC_CONTAINER, &sink)) std::abort();
        return;
    }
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
    state = new SystemState;
    if (!test::host_language(TARNIC_CONTAINER, &sink)) std::abort();
}

const std::string& scratch_dir() { return g_scratch; }

std::string write_scratch(const std::string& name, std::string_view bytes) {
    std::string path = g_scratch + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace tarnic::fuzz
