/*
 * Runs one exporter process against simulated stations and rewrites its config between SIGHUPs, to
 * see what a reload does once a password file cannot be read. The first reload meets a running
 * station whose file has gone and adds a second station; the next one names a new station whose
 * file never existed. A signal returns before the reload it asks for is done, so the outcome is
 * awaited in the process's stderr or in its scraped metrics. The steps build on one another: the
 * second reload starts from the stations the first one left.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <csignal>

#include "support/ExporterRun.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// A reload that cannot read a running station's password file keeps that
// station on its password and says so, and the rest of the reload takes
// effect; a new station whose file cannot be read refuses the reload.
TEST(ExporterReload, AnUnreadablePasswordFileKeepsThePasswordInUse) {
    ToolProcess west(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "735291"});
    ToolProcess east(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0"});
    const quint16 westPort = west.WaitListening(), eastPort = east.WaitListening();
    ASSERT_TRUE(westPort && eastPort);
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("exporter.conf"));
    const QString secret = QString::fromStdString(dir.File("west"));
    ASSERT_TRUE(WriteFile(secret, "735291\n"));
    const QByteArray westLines = QString("station west=127.0.0.1:%1\npassword-file west=%2\n")
                                     .arg(westPort)
                                     .arg(secret)
                                     .toUtf8();
    ASSERT_TRUE(WriteFile(config, westLines));
    ExporterRun exporter({"--config", config});
    ASSERT_NE(exporter.port, 0) << exporter.Log();
    // Polls for up to 15 s until the series holds exactly this value; a failed scrape is read as
    // an empty text and so counts as not yet.
    const auto sample = [&](const std::string& series, double value) {
        return WaitFor(
            [&] {
                const auto s = Samples(HttpGet(exporter.port, "/metrics").value_or(""));
                const auto it = s.find(series);
                return it != s.end() && it->second == value;
            },
            15000);
    };
    ASSERT_TRUE(sample("kolt_station_up{station=\"west\"}", 1)) << exporter.Log();
    const auto hangUp = [&] {
        ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGHUP);
    };

    // The file goes only after west is up, so its password has been read and used by then.
    ASSERT_TRUE(QFile::remove(secret));
    ASSERT_TRUE(WriteFile(
        config, westLines + QString("station east=127.0.0.1:%1\n").arg(eastPort).toUtf8()));
    hangUp();
    EXPECT_TRUE(WaitFor(
        [&] {
            return exporter.process.Stderr().contains(("станция west: файл пароля " + secret +
                                                       ": не читается; работает с прежним "
                                                       "паролем")
                                                          .toUtf8());
        },
        5000))
        << exporter.Log();
    EXPECT_TRUE(sample("kolt_station_up{station=\"east\"}", 1)) << "the reload took effect";
    EXPECT_TRUE(WaitFor(
        [&] { return exporter.process.Stderr().contains("без изменений 1, добавлено 1"); }, 5000))
        << exporter.Log();
    const auto s = Samples(HttpGet(exporter.port, "/metrics").value_or(""));
    EXPECT_EQ(s.at("kolt_station_up{station=\"west\"}"), 1);
    // A station stopped and started again would be up too; a login count still at 1 tells the two
    // apart.
    EXPECT_EQ(s.at("kolt_station_logins_total{station=\"west\"}"), 1) << "the same conversation";

    // A station not running yet has no password to keep.
    ASSERT_TRUE(WriteFile(config, westLines + QString("station north=127.0.0.1:%1\n"
                                                      "password-file north=%2\n")
                                                  .arg(eastPort)
                                                  .arg(secret + ".north")
                                                  .toUtf8()));
    hangUp();
    EXPECT_TRUE(WaitFor([&] { return exporter.process.Stderr().contains("не перечитаны"); }, 5000))
        << exporter.Log();
    // The refused config no longer names east, so its series would go if any part of that reload
    // were applied.
    EXPECT_TRUE(sample("kolt_station_up{station=\"east\"}", 1)) << "the stations as they were";
}

}  // namespace
}  // namespace kolt::test
