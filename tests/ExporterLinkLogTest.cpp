// The collector's log words for the link: what happened to a station and
// what comes next, in the collector's own words rather than the window's.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "support/QtLinkHarness.h"

namespace kolt::test {
namespace {

// Runs the collector as a process against three stations that each go wrong in their own way and
// waits for the matching lines on its stderr. One simulator rejects the login, one drops the link,
// and the third address has nobody listening. The ports have to be known first, since they go into
// the collector's --station arguments.
TEST(ExporterLinkLog, EachStationSaysWhatHappenedAndWhatComesNext) {
    ToolProcess rejecting(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--reject-login"});
    ToolProcess dropping(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--drop-after", "1"});
    const quint16 rejectingPort = rejecting.WaitListening();
    const quint16 droppingPort = dropping.WaitListening();
    ASSERT_NE(rejectingPort, 0);
    ASSERT_NE(droppingPort, 0);
    // It stays in scope to the end of the test, which keeps the port from being taken by a program
    // that would answer.
    QTcpSocket bound;  // bound, never listening: the station is down
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ToolProcess exporter(
        KOLT_EXPORTER_PATH,
        {"--station", QString("refusing=127.0.0.1:%1").arg(rejectingPort), "--station",
         QString("dropping=127.0.0.1:%1").arg(droppingPort), "--station",
         QString("down=127.0.0.1:%1").arg(bound.localPort()), "--listen", "127.0.0.1:0"});
    ASSERT_NE(exporter.WaitListening(), 0) << exporter.Stderr().toStdString();

    const char* const lines[] = {
        "станция refusing: подключение",
        "станция refusing: подключено, вход в двоичный режим",
        "станция refusing: пароль отвергнут станцией; повторов не будет, пока пароль не "
        "исправлен и станции не перечитаны (SIGHUP) или сборщик не перезапущен",
        "станция dropping: вход выполнен, станция опрашивается",
        "станция dropping: связь потеряна, повтор через 5 с",
        "станция down: не удалось подключиться, повтор каждые 5 с",
    };
    // The newline is part of the match, so a message that runs on with more words does not count.
    const auto logged = [&](const char* line) {
        return exporter.Stderr().contains(QByteArray("kolt-exporter: ") + line + "\n");
    };
    // Each line gets its own 15 s, and their order is not checked.
    for (const char* line : lines)
        EXPECT_TRUE(WaitFor([&] { return logged(line); }, 15000))
            << line << "\n"
            << exporter.Stderr().toStdString();
    EXPECT_FALSE(exporter.Stderr().contains("Закройте программу"))
        << "a service has no window to close";
}

}  // namespace
}  // namespace kolt::test
