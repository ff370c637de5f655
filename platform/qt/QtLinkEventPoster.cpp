/*
 * Wraps each link record in a custom Qt event and queues it for the target, counting the events
 * still alive.
 */
#include "platform/qt/QtLinkEventPoster.h"

#include <QCoreApplication>
#include <atomic>

namespace kolt {

namespace {
std::atomic<int> pending{0};
}

QEvent::Type LinkQEvent::EventType() {
    // The static keeps one number for the process; each registerEventType call would reserve
    // another.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

LinkQEvent::LinkQEvent(int notifyId, std::unique_ptr<LinkEvent> event)
    : QEvent(EventType()), notifyId(notifyId), linkEvent(std::move(event)) {
    ++pending;
}

LinkQEvent::~LinkQEvent() {
    --pending;
}

int LinkQEvent::Pending() {
    return pending.load();
}

void QtLinkEventPoster::PostLinkEvent(int notifyId, std::unique_ptr<LinkEvent> event) {
    if (target.isNull()) {
        return;
    }
    // Qt's queue owns the event from here and deletes it after delivery.
    QCoreApplication::postEvent(target.data(), new LinkQEvent(notifyId, std::move(event)));
}

}  // namespace kolt
