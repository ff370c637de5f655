/*
 * Counts and traces each request for attention, alerts through the window's taskbar entry, and
 * beeps if the sound is on.
 */
#include "monitor/Attention.h"

#include <QApplication>
#include <QString>

#include "monitor/MonitorTrace.h"

namespace kolt {

void Attention::Ask(const QString& why) {
    ++requests;
    QApplication::alert(&window);
    // Asked once, so that count, beep and trace agree.
    const bool sound = SoundOn();
    if (sound) {
        ++sounds;
        QApplication::beep();
    }
    MonitorTrace("attention: " + why + (sound ? ", sound" : ""));
}

}  // namespace kolt
