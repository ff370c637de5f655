#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/ITimerSeam.h"

class QLabel;

namespace kolt {

// The window's status line: the link's state first, the time of the
// station's last reply while its data is old, then a note (saved, reset
// sent) that fades after a while.
class StatusLine {
public:
    static constexpr int kNoteMs = 10000;  // how long a note stands
    static constexpr int kNoteTimer = 1;
    static constexpr char kTimeFormat[] = "HH:mm:ss";  // the times it names

    // The label it writes; timers fades the notes, and faded is told then.
    StatusLine(QLabel* label, ITimerSeam& timers, std::function<void()> faded);

    void SetLink(const QString& text) { link = text; }
    const QString& LinkText() const { return link; }
    // A note beside the link's state, from now for kNoteMs.
    void SetNote(const QString& note);
    const QString& Note() const { return note; }
    void OnTimer(int id);

    // The whole line, with the way back (F5) named or not, and the time of
    // the last reply while the data is old (invalid: it is not).
    void Show(bool reconnectHint, const QDateTime& staleSince);
    QString Text() const;

private:
    QPointer<QLabel> label;
    ITimerSeam& timers;
    std::function<void()> faded;
    QString link;
    QString note;
};

}  // namespace kolt
