// A dropping pontix-sim for a bounded time: what the window holds stays flat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <fstream>

#include "controls/ExTabCtrl.h"
#include "link/StationCodec.h"
#include "monitor/MainDlg.h"
#include "support/FakeSocket.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"
#include "support/SoakMeters.h"

namespace kolt::test {
namespace {

TEST(Soak, ADroppingSimulatorForABoundedTime) {
    RecordingPrompts prompts;
    // Port 0 lets the system pick a free port, so runs side by side do not collide; WaitListening
    // gives the port taken.
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "123456",
                                      "--modules", "3", "--drop-after", "1", "--tick-ms", "100"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    MainDlg dlg("127.0.0.1", port, "123456");
    const QString connected = QString::fromUtf8("Подключен");
    const QString searching = QString::fromUtf8("Поиск...");
    dlg.ConnectStation();
    int logins = 0;
    int handlesAtFirst = -1;
    long memoryAtFirst = 0;
    // Four drops and reconnects (one every six seconds): bounded in time.
    while (logins < 4) {
        ASSERT_TRUE(WaitFor([&] { return dlg.StatusText() == connected; }, 10000));
        ++logins;
        // The baseline waits for the first login, so what the window sets up for its first link is
        // not counted as growth.
        if (logins == 1) {
            handlesAtFirst = OpenHandles();
            memoryAtFirst = ResidentKb();
        }
        EXPECT_LE(ActiveTimers(dlg), 4);
        // The drop must show before the next round, or the status would still read connected and
        // one login would be counted twice.
        ASSERT_TRUE(WaitFor([&] { return dlg.StatusText().startsWith(searching); }, 5000));
    }
    // The loop ends on the fourth drop, still searching. A fifth login brings back the connected
    // state in which the baseline was taken, so the handle counts can be compared.
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusText() == connected; }, 10000));
    EXPECT_EQ(OpenHandles(), handlesAtFirst) << "one socket at a time";
    if (kResidentMemoryMeasurable) {
        EXPECT_LT(ResidentKb() - memoryAtFirst, 4096);
    }
    EXPECT_EQ(dlg.TabStrip()->count(), 1);
}

}  // namespace
}  // namespace kolt::test
