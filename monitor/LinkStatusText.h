#pragma once

#include "model/LinkState.h"
#include "resources/Texts.h"

namespace kolt {

// The status line's text of a link status (UTF-8). The window words the
// state alone: every search reads the same, whatever ended the attempt.
inline const char* LinkStatusText(LinkStatus status) {
    switch (status.state) {
        case LinkState::Connecting:
            return texts::kStatusConnecting;
        case LinkState::LoggingIn:
            return texts::kStatusLoggingIn;
        case LinkState::Connected:
            return texts::kStatusConnected;
        case LinkState::Searching:
            return texts::kStatusSearching;
        case LinkState::Rejected:
            return texts::kStatusRejected;
        case LinkState::Idle:
            break;
    }
    return texts::kStatusPlaceholder;
}

}  // namespace kolt
