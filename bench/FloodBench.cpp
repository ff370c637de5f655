// Floods the monitor window from a hostile station and reports the peak
// memory of the process, the longest stall of a 10 ms timer and the largest
// backlog of posted link events.
//   kolt_flood_bench frames|crs MEGABYTES
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

#include "monitor/MainDlg.h"
#include "platform/qt/QtLinkEventPoster.h"
#include "support/FloodServer.h"
#include "support/StallMeter.h"

namespace {
// Linux gives ru_maxrss in kilobytes as a high-water mark that never falls, so a later reading is
// at least as large as an earlier one, even after memory has been freed.
long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, since the constructor picks the platform plugin;
    // offscreen lets the window run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "frames") != 0 && std::strcmp(argv[1], "crs") != 0)) {
        std::fprintf(stderr, "usage: kolt_flood_bench frames|crs MEGABYTES\n");
        return 2;
    }
    const bool frames = std::strcmp(argv[1], "frames") == 0;
    // Fractions work: 0.5 gives 524288 bytes. Text that is not a number reads as 0.
    const size_t total = static_cast<size_t>(std::atof(argv[2]) * 1024 * 1024);
    kolt::test::FloodServer server(
        frames ? "BINARYMODE-OK\r\n" : "",
        frames ? std::vector<uint8_t>{0x01, 0x00, 0x55} : std::vector<uint8_t>{0x0D}, total);
    kolt::MainDlg dlg("127.0.0.1", server.Port(), "123456");
    dlg.show();
    // Read once the window is up, so the baseline already holds Qt and the dialog.
    const long before = PeakKb();

    QElapsedTimer clock;
    clock.start();
    kolt::test::StallMeter meter(10);
    dlg.ConnectStation();
    QElapsedTimer drain;
    while (true) {
        app.processEvents(QEventLoop::AllEvents, 10);
        meter.Sample();
        if (!server.Done()) {
            // Restarted on every pass until the server is done, so the loop ends only after more
            // than 500 ms have passed since then and no link event is pending. The printed time
            // includes this wait.
            drain.restart();
        } else if (drain.elapsed() > 500 && kolt::LinkQEvent::Pending() == 0) {
            break;
        }
    }
    std::printf(
        "%s %.1f MB in %.2f s: peak RSS %.1f MB (%.1f MB before), worst 10 ms timer "
        "stall %lld ms, largest event backlog %d\n",
        argv[1], static_cast<double>(server.Written()) / (1024 * 1024),
        static_cast<double>(clock.elapsed()) / 1000, PeakKb() / 1024.0, before / 1024.0,
        static_cast<long long>(meter.WorstStallMs()), meter.LargestBacklog());
    return 0;
}
