#include "expr/host_functions.h"

#include <cctype>

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "language/program_functions.h"
#include "language/error_table.h"
#include "language/errors.h"
#include "language/module.h"
#include "memory/handles.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic::expr {

namespace {

constexpr MessageId kMsgProduct = msg_id(1, 10);  // "Tarnic Version 1.0"

// The directory of a drive without its drive letter, ending in "\":
// "\HOME\ANN\" for C:\home\ann.
std::string directory_of_drive(char drive) {
    std::string dir;
    if (drive == 0 || platform::upper_ascii(drive) == platform::current_drive()) {
        dir = platform::current_directory();
    } else if (auto host = platform::drive_directory(platform::upper_ascii(drive))) {
        dir = platform::dos_name_of(*host);
    } else {
        raise_error(err::BAD_DRIVE_SPECIFIER);  // "Bad drive specifier."
    }
    if (dir.size() >= 2 && dir[1] == ':') dir.erase(0, 2);
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    return platform::upper_ascii(dir);
}

FunctionList host_functions() {
    FunctionList fns;
    // FILE(name): the file exists as named or along SET PATH.
    fns.add("FILES", [](CallArgs& a) {
        std::string name(a.string_arg(0));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        a.result().set_logical(!name.empty() && platform::find_on_path(name, settings().path).has_value());
    });
    fns.add("CURDIR", [](CallArgs& a) {
        char drive = 0;
        if (a.count() > 0) {
            std::string_view d = a.string_arg(0);
            if (!d.empty()) drive = d[0];
        }
        a.set_string(directory_of_drive(drive));
    });
    fns.add("DISKSPACE", [](CallArgs& a) {
        int64_t free_bytes = platform::disk_free_space(platform::current_drive_name());
        a.result().set_number(static_cast<double>(free_bytes < 0 ? -1 : free_bytes), 20, 0);
    });
    fns.add("FULLPATH", [](CallArgs& a) {
        std::string name(a.string_arg(0));
        a.set_string(platform::upper_ascii(platform::full_dos_name(name)));
    });
    fns.add("OS", [](CallArgs& a) {
        a.set_string(platform::host_system_name());
    });
    fns.add("VERSION", [](CallArgs& a) {
        std::string text = resource_container_open() ? message_text(kMsgProduct) : std::string();
        if (a.count() > 0) text += " (Linux)";
        a.set_string(text);
    });
    // MEMORY(): kilobytes that can still be allocated.
    fns.add("MEMORY", [](CallArgs& a) {
        uint32_t free_bytes = mem::memory_ready() ? mem::memory_stat(13) : 0;
        a.result().set_integer(static_cast<int32_t>(free_bytes / 1024), 10);
    });
    // ERROR(): the number programs see of the last error, 0 when none.
    fns.add("ERROR", [](CallArgs& a) {
        int last = last_error_number();
        a.result().set_integer(last ? program_visible_number(last) : 0, 10);
    });
    // MESSAGE(): the text of the last error; MESSAGE(1): the source text
    // of the program line that failed.
    fns.add("MESSAGES", [](CallArgs& a) {
        if (a.count() > 1) raise_error(err::TOO_MANY_ARGUMENTS);
        std::string text = a.count() > 0 ? interp::failing_line_source() : last_error_message();
        a.set_string(text);
    });
    return fns;
}

}  // namespace

const Module& host_functions_module() {
    static const Module m = [] {
        Module m;
        m.name = "host functions";
        m.functions = host_functions();
        return m;
    }();
    return m;
}

void install_host_functions() { install_module(host_functions_module()); }

}  // namespace tarnic::expr
