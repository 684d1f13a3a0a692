// The object file loader: the program's table read from the input, then
// every procedure read, checked and relocated as before it first runs.
#include "fuzz/fuzz_support.h"
#include "language/errors.h"
#include "language/object_code.h"
#include "language/programs.h"

using namespace tarnic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    const std::string path = fuzz::write_scratch("F.TQX", fuzz::view(data, size));
    try {
        prog::ProgramPtr p = prog::read_object_file("F", path);
        if (p) {
            for (std::size_t i = 0; i < p->procedures.size(); ++i) {
                try {
                    p->procedure(static_cast<int>(i));
                } catch (const TarnicError&) {
                }
            }
        }
    } catch (const TarnicError&) {
    }
    return 0;
}
