#include "platform/qt/StdinLines.h"

#include <QSocketNotifier>

#ifdef _WIN32
#include <windows.h>

#include <mutex>
#include <thread>
#else
#include <unistd.h>
#endif

namespace kolt {

// Where the reader thread hands its chunks: the object, while it lives. The
// thread may stay blocked in a read until the process ends.
struct StdinLines::Handoff {
    std::mutex lock;
    StdinLines* owner = nullptr;
};

StdinLines::StdinLines(QObject* parent) : QObject(parent) {
#ifdef _WIN32
    handoff = std::make_shared<Handoff>();
    handoff->owner = this;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const DWORD type =
        in == nullptr || in == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(in);
    if (type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK)
        return;  // a console, or nothing: no commands
    std::thread([in, handoff = handoff] {
        char buffer[kChunk];
        DWORD got = 0;
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            QByteArray chunk(buffer, static_cast<qsizetype>(got));
            const std::lock_guard<std::mutex> hold(handoff->lock);
            if (handoff->owner == nullptr)
                return;
            // Dropped by Qt when the object is gone before it is delivered.
            QMetaObject::invokeMethod(
                handoff->owner, [owner = handoff->owner, chunk] { owner->Take(chunk); },
                Qt::QueuedConnection);
        }
    }).detach();
#else
    notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &StdinLines::ReadAvailable);
#endif
}

StdinLines::~StdinLines() {
    if (handoff != nullptr) {
        const std::lock_guard<std::mutex> hold(handoff->lock);
        handoff->owner = nullptr;
    }
}

void StdinLines::ReadAvailable() {
#ifndef _WIN32
    char buffer[kChunk];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        notifier->setEnabled(false);
        return;
    }
    Take(QByteArray(buffer, static_cast<qsizetype>(n)));
#endif
}

void StdinLines::Take(const QByteArray& data) {
    pending.append(data);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        emit Line(line);
    }
}

}  // namespace kolt
