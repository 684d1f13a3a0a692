// The window file reader (RESTORE WINDOW) on a fresh window system, then
// SAVE WINDOW of what it restored, which must restore again.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "language/errors.h"
#include "startup/resources.h"
#include "ui/windows.h"

using namespace tarnic;

namespace {

void attach_texts(ui::WindowSystem& ws) {
    ws.set_box_source([](int i) { return std::string(message_text(msg_id(24, static_cast<unsigned>(i)))); });
    ws.colors().set_list_source([](int i) { return std::string(message_text(msg_id(21, static_cast<unsigned>(i)))); });
    ws.colors().load_defaults();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    const std::vector<uint8_t> bytes(data, data + size);
    ui::WindowSystem ws{25, 80};
    attach_texts(ws);
    try {
        ws.restore_window_bytes({}, true, bytes);
    } catch (const TarnicError&) {
        return 0;
    }
    ui::WindowSystem::SaveResult saved = ws.save_window_bytes({}, true);
    if (saved.error != 0) {
        std::fprintf(stderr, "SAVE WINDOW of restored windows: error %d\n", saved.error);
        std::abort();
    }
    ui::WindowSystem again{25, 80};
    attach_texts(again);
    try {
        again.restore_window_bytes({}, true, saved.bytes);
    } catch (const TarnicError&) {
        std::abort();  // the system wrote a file that it refuses
    }
    return 0;
}
