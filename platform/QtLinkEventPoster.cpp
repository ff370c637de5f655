/*
 * Carries link events to a Qt object through its event queue, each wrapped in a QEvent that owns
 * it.
 */
#include "platform/QtLinkEventPoster.h"

#include <QCoreApplication>

namespace kolt {

QEvent::Type LinkQEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

LinkQEvent::LinkQEvent(int notifyId, std::unique_ptr<LinkEvent> event)
    : QEvent(EventType()), notifyId(notifyId), linkEvent(std::move(event)) {}

void QtLinkEventPoster::PostLinkEvent(int notifyId, std::unique_ptr<LinkEvent> event) {
    if (target.isNull()) {
        return;
    }
    // The queue takes ownership: Qt deletes the wrapper, and the link event with it.
    QCoreApplication::postEvent(target.data(), new LinkQEvent(notifyId, std::move(event)));
}

}  // namespace kolt
