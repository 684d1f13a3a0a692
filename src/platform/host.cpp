/*
 * Wraps getenv, uname and the C++ random device, keeping no state between calls.
 */
#include "platform/host.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <random>

namespace tarnic::platform {

std::optional<std::string> environment_variable(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string host_system_name() {
    struct utsname u {};
    if (::uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

void random_bytes(uint8_t* out, std::size_t count) {
    std::random_device rd;
    // Each byte takes its own draw, of which the cast keeps the low eight bits.
    for (std::size_t i = 0; i < count; ++i) out[i] = uint8_t(rd());
}

}  // namespace tarnic::platform
