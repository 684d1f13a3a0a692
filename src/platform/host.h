// What the process has from its host besides files, screen and keys: the
// environment variables, the host system's name, random bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnic::platform {

// The value of an environment variable; nothing when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

// The host system's name and release ("Linux 6.1.0"); "Linux" when the host
// does not tell.
std::string host_system_name();

// Fills `out` with bytes from the host's source of randomness.
void random_bytes(uint8_t* out, std::size_t count);

}  // namespace tarnic::platform
