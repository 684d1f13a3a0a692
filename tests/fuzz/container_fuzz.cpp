// The resource container reader: a program image that ends in the input,
// opened, and every text, keyword copy and template position fetched. The
// shipped container stays open for the system itself and is opened again
// after each input.
#include "fuzz/fuzz_support.h"
#include "language/errors.h"
#include "memory/handles.h"
#include "startup/resources.h"

using namespace tarnic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    const std::string path = fuzz::write_scratch("prog.exe", std::string("\x7f" "ELF image\n") + std::string(fuzz::view(data, size)));
    try {
        if (open_resource_container(path)) {
            for (unsigned g = 0; g < 32; ++g) {
                const unsigned n = group_string_count(g);
                for (unsigned i = 0; i <= n && i < 1024; ++i) {
                    (void)message_text(msg_id(g, i));
                    (void)group_string_offset(g, i);
                }
            }
            for (unsigned g : {6u, 7u}) {
                if (mem::Handle h = keyword_group(g)) (void)mem::handle_deref(h);
            }
            for (unsigned t = 0; t <= template_count(); ++t) (void)template_offset(t);
        }
    } catch (const TarnicError&) {
    }
    if (!open_resource_container(TARNIC_CONTAINER)) __builtin_trap();
    return 0;
}
