// The memory variable file reader (RESTORE FROM), then the listing and the
// writer over whatever it restored.
#include "fuzz/fuzz_support.h"
#include "language/errors.h"
#include "language/variables.h"

using namespace tarnic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    auto& v = vars::variables();
    try {
        v.restore_bytes(fuzz::view(data, size), false);
    } catch (const TarnicError&) {
    }
    try {
        (void)v.memory_listing(nullptr, [](int) { return std::string(); });
        const std::string again = v.save_bytes(nullptr, false);
        v.restore_bytes(again, false);
    } catch (const TarnicError&) {
    }
    v.clear_memory();
    return 0;
}
