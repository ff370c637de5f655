#pragma once

#include <memory>

#include "link/LinkEvent.h"

namespace kolt {

// Receiver of link events. Implementations post, not send: the event is
// handled after the notification that produced it has returned.
class ILinkEventSink {
public:
    virtual ~ILinkEventSink() = default;
    virtual void PostLinkEvent(int notifyId, std::unique_ptr<LinkEvent> event) = 0;
};

}  // namespace kolt
