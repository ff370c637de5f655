#pragma once

#include <memory_resource>

namespace kolt {

// Memory straight from the kernel, page by page, and back to it when
// freed: what a scrape's copies live in, so that none of it stays with the
// allocator of the worker that scraped. Meant as the upstream of a
// monotonic pool, which asks for few, growing blocks.
class MappedMemory : public std::pmr::memory_resource {
private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

}  // namespace kolt
