#pragma once

#include <QEvent>
#include <QPointer>
#include <memory>

#include "link/ILinkEventSink.h"

namespace kolt {

// The Qt event that carries a LinkEvent to its window; it owns the record.
class LinkQEvent : public QEvent {
public:
    static QEvent::Type EventType();
    LinkQEvent(int notifyId, std::unique_ptr<LinkEvent> event);
    ~LinkQEvent() override;
    LinkQEvent(const LinkQEvent&) = delete;
    LinkQEvent& operator=(const LinkQEvent&) = delete;

    // Events posted and not yet released, in the whole process: the backlog
    // a flooding peer can build up.
    static int Pending();

    int notifyId;
    std::unique_ptr<LinkEvent> linkEvent;
};

// Posts each LinkEvent into the target object's event queue, so it is
// handled after the socket notification has returned, in posted order.
class QtLinkEventPoster : public ILinkEventSink {
public:
    explicit QtLinkEventPoster(QObject* target) : target(target) {}
    void PostLinkEvent(int notifyId, std::unique_ptr<LinkEvent> event) override;

private:
    QPointer<QObject> target;
};

}  // namespace kolt
