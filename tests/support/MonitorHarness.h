/*
 * Drives a MainDlg from a test: Start asks it to connect, Pump delivers the events already posted
 * to it, and Running and Tabs read back its timers and tab texts.
 */
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <memory>
#include <vector>

#include "controls/ExTabCtrl.h"
#include "monitor/MainDlg.h"
#include "support/ConversationHarness.h"
#include "support/RecordingPrompts.h"

namespace kolt::test {

// The window over scripted links.
struct MonitorHarness : ScriptedLinks {
    // Declared before dlg, so it is installed before the window is built and outlives it.
    RecordingPrompts prompts;
    MainDlg dlg{"station", 10001, "123456", Factory()};

    void Pump() override { QCoreApplication::sendPostedEvents(&dlg, 0); }
    void Start() override { dlg.ConnectStation(); }
    std::vector<int> Running() {
        std::vector<int> ids;
        for (int id = 1; id <= 4; ++id) {
            if (dlg.TimerRunning(id))
                ids.push_back(id);
        }
        return ids;
    }
    QStringList Tabs() {
        QStringList t;
        for (int i = 0; i < dlg.TabStrip()->count(); ++i)
            t << dlg.TabStrip()->tabText(i);
        return t;
    }
};

}  // namespace kolt::test
