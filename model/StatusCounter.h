#pragma once

#include <cstdint>

namespace kolt {

// One cell of the grid: the reported 31-bit value minus base, and the flag.
struct StatusCounter {
    int32_t value = 0;
    int32_t base = 0;
    bool flag = false;
};

}  // namespace kolt
