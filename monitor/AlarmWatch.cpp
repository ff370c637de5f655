#include "monitor/AlarmWatch.h"

#include <QApplication>
#include <QWidget>

#include "model/CModuleStatus.h"
#include "monitor/MonitorTrace.h"
#include "resources/Texts.h"

namespace kolt {

AlarmWatch::AlarmWatch(QWidget& window, std::function<bool()> soundOn, Clock clock)
    : QObject(&window),
      window(window),
      soundOn(std::move(soundOn)),
      clock(clock ? std::move(clock) : Clock(CEventDeriver::SystemClockMs)) {}

void AlarmWatch::Tick() {
    list.Tick(clock());
    Check();
}

void AlarmWatch::Apply(const std::vector<LineEvent>& events) {
    for (const LineEvent& e : events) {
        if (!list.Station().empty() && !(e.station == list.Station()))
            continue;
        if (e.kind == LineEventKind::LinkLost) {
            MonitorTrace("alarm: link lost");
        } else if (e.kind == LineEventKind::ModuleSilent) {
            MonitorTrace("alarm: " + QString::asprintf(texts::kModuleTabFormat, e.module) +
                         " silent");
        }
    }
    list.Apply(events);
    if (givenElsewhere) {
        givenElsewhere = false;
        list.AttentionGiven(clock());
    }
    Check();
}

void AlarmWatch::StreamReported(const CModuleStatus& module, int streamIndex, int wordCount) {
    list.StreamReported(module, streamIndex, wordCount, clock());
    Check();
}

bool AlarmWatch::LinkLost() const {
    const StandingAlarm* link = list.Find(AlarmKey::Link());
    return link && link->active;
}

void AlarmWatch::Check() {
    const int64_t now = clock();
    if (list.AttentionDue(now)) {
        list.AttentionGiven(now);
        if (!window.isActiveWindow()) {
            ++attentionRequests;
            QApplication::alert(&window);
            const bool sound = soundOn && soundOn();
            if (sound) {
                ++sounds;
                QApplication::beep();
            }
            MonitorTrace(QString("attention: standing alarms") + (sound ? ", sound" : ""));
        }
    }
    if (list.Revision() == shownRevision)
        return;
    shownRevision = list.Revision();
    MonitorTrace(QString("standing: %1, unacknowledged: %2")
                     .arg(list.Standing())
                     .arg(list.UnacknowledgedCount()));
    if (changed)
        changed();
}

}  // namespace kolt
