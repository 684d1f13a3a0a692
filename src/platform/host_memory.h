// Memory from the host: the one region the handle memory manager takes at
// start-up and keeps for the whole run.
#pragma once
#include <cstddef>

namespace tarnic::platform {

// Maps `bytes` of zeroed, readable and writable memory, aligned to a page.
// Returns nullptr when the host refuses.
void* acquire_memory(std::size_t bytes);
// Gives a region from acquire_memory() back (shutdown and tests only).
void release_memory(void* region, std::size_t bytes);

}  // namespace tarnic::platform
