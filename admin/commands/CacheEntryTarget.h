#pragma once

#include <string>
#include <vector>

#include "cli/Command.h"

namespace kolt::admin {

// The entry of the password cache that a cache verb names: whose, and under
// which cache number.
struct CacheEntryTarget {
    std::string operatorName;  // as typed (UTF-8)
    std::string name;          // in CP1251, as the store holds it
    long cacheNumber = 0;

    // The options of every cache verb.
    static std::vector<Option> Options();
    // The target of io's options: 0 when it is set, 2 (io.why) on bad usage,
    // 1 when the operator has no profile.
    static int Of(Invocation& io, CacheEntryTarget& target);
};

}  // namespace kolt::admin
