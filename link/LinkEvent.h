#pragma once

#include <cstdint>
#include <vector>

namespace kolt {

// The command identifier under which a client posts its events; its owner
// gives it at construction and takes back the events that carry it.
constexpr int kLinkNotifyId = 132;

// Event types posted by CKoltClient. Type 4 is never used.
enum LinkEventType : int32_t {
    LE_CONNECTED = 1,
    LE_CONNECT_FAILED = 2,
    LE_CLOSED = 3,
    LE_OVERSIZE = 5,
    LE_TEXT_LINE = 6,
    LE_RECORD = 7,
    LE_BINARY_OK = 8,
    LE_BINARY_ERROR = 9,
};

// Heap record handed to the window; the receiver owns it after the post.
struct LinkEvent {
    int32_t type = 0;
    int32_t length = 0;
    std::vector<uint8_t> payload;
    // Identity of the client that posted it, so that a window can drop the
    // events of a client it has already abandoned.
    uint64_t clientId = 0;
};

}  // namespace kolt
