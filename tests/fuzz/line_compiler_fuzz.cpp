// The line compiler over one source line, in and out of TEXT mode.
#include "fuzz/fuzz_support.h"
#include "language/compiler.h"
#include "language/errors.h"

using namespace tarnic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    if (size == 0) return 0;
    CompileState state;
    state.text_mode = (data[0] & 1) != 0;
    ByteSink out;
    try {
        (void)compile_line(fuzz::view(data + 1, size - 1), out, state);
    } catch (const TarnicError&) {
    }
    return 0;
}
