/*
 * Builds one line of text from the link's state, the age of the data and a passing note. SetLink
 * and SetNote leave the label as it is; its text changes only in Show, so the owner calls Show
 * after a change and passes its timer events to OnTimer.
 */
#include "monitor/StatusLine.h"

#include <QLabel>

#include "monitor/MonitorTrace.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

constexpr char kDateTimeFormat[] = "dd.MM.yyyy HH:mm:ss";

// The time of a reply as the line names it: the date too when it was not
// today.
QString ReplyTime(const QDateTime& t) {
    return t.toString(t.date() == QDate::currentDate() ? StatusLine::kTimeFormat : kDateTimeFormat);
}

}  // namespace

StatusLine::StatusLine(QLabel* label, ITimerSeam& timers, std::function<void()> faded)
    : label(label), timers(timers), faded(std::move(faded)) {}

void StatusLine::SetNote(const QString& text) {
    note = text;
    timers.Start(kNoteTimer, kNoteMs);
}

void StatusLine::OnTimer(int id) {
    if (id != kNoteTimer)
        return;
    timers.Stop(kNoteTimer);
    // Cleared before faded is called, so that a Show made from the callback already leaves the
    // note out.
    note.clear();
    if (faded)
        faded();
}

void StatusLine::Show(bool reconnectHint, const QDateTime& staleSince) {
    // The QPointer turns null when Qt deletes the label, so a late call ends here.
    if (!label)
        return;
    QString text = link;
    if (reconnectHint)
        text += ' ' + QString::fromUtf8(texts::kStatusRejectedHint);
    if (staleSince.isValid()) {
        text = QString::asprintf(texts::kStatusStaleFormat, text.toUtf8().constData(),
                                 ReplyTime(staleSince).toUtf8().constData());
    }
    if (!note.isEmpty()) {
        text = QString::asprintf(texts::kStatusNoteFormat, text.toUtf8().constData(),
                                 note.toUtf8().constData());
    }
    label->setText(text);
    label->setToolTip(text);  // all of it where the line is too short
    MonitorTrace("status: " + text);
}

QString StatusLine::Text() const {
    return label ? label->text() : QString();
}

}  // namespace kolt
