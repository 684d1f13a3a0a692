// The configuration reader over a whole file's text, with a host that
// has drive C only and no directories or files to find.
#include "fuzz/fuzz_support.h"
#include "language/keywords.h"
#include "startup/config.h"
#include "startup/settings.h"

using namespace tarnic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    ConfigContext c;
    c.no_f11f12 = size > 0 && (data[0] & 1);
    c.adapter_class = size > 0 ? (data[0] >> 1) % 4 : 3;
    c.find_keyword = [](std::string_view word) -> std::string {
        CodeAndFlags found = lookup_set_keyword(word);
        return found.code ? set_keyword_name(found.code) : std::string();
    };
    c.drive_exists = [](char drive) { return drive == 'C'; };
    c.change_directory = [](const std::string&) { return false; };
    c.find_file = [](const std::string&) { return std::string(); };
    apply_config_text(fuzz::view(data, size), c);
    reset_settings();
    return 0;
}
