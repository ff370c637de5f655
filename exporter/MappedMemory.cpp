#include "MappedMemory.h"

#include <sys/mman.h>

#include <new>

namespace kolt {

void* MappedMemory::do_allocate(size_t bytes, size_t) {
    // A mapping is page-aligned, more than any alignment asked for here.
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

void MappedMemory::do_deallocate(void* p, size_t bytes, size_t) {
    ::munmap(p, bytes);
}

}  // namespace kolt
