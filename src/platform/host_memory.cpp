/*
 * Takes page-backed memory straight from the kernel and returns it with munmap, which needs the
 * byte count again.
 */
#include "platform/host_memory.h"

#include <sys/mman.h>

namespace tarnic::platform {

void* acquire_memory(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    return p == MAP_FAILED ? nullptr : p;
}

void release_memory(void* region, std::size_t bytes) {
    if (region) munmap(region, bytes);
}

}  // namespace tarnic::platform
