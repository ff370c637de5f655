#pragma once

#include <cstdint>

#include "connections/ConnectionProfile.h"
#include "connections/ProfileStore.h"

namespace kolt::test {

// A profile with its fields cut to their widths, as the store holds them.
inline ConnectionProfile Profile(const char* op, const char* host = "h", uint32_t port = 1,
                                 uint32_t secure = 0, const char* comment = "c") {
    ConnectionProfile p;
    CopyField(p.operatorName, sizeof p.operatorName, op);
    CopyField(p.host, sizeof p.host, host);
    CopyField(p.comment, sizeof p.comment, comment);
    p.port = port;
    p.secureMode = secure;
    return p;
}

}  // namespace kolt::test
