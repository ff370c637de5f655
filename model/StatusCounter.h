#pragma once

#include <cstdint>

namespace kolt {

// One cell of the grid: the reported 31-bit value minus base, and the flag;
// and how much the value grew since it was first written this run.
struct StatusCounter {
    int32_t value = 0;
    int32_t base = 0;
    bool flag = false;
    bool written = false;  // a value was written since the record was made
    int64_t grown = 0;     // the rises summed; a fall counts from zero again
};

}  // namespace kolt
