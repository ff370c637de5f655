// The version of project() in every program.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>

#include "KoltVersion.h"
#include "monitor/CAboutDlg.h"

namespace kolt::test {
namespace {

TEST(Version, EveryProgramPrintsTheProjectsVersion) {
    // The compiler joins neighbouring string literals, so KOLT_VERSION must be a literal itself,
    // not a variable.
    const struct {
        const char* program;
        const char* line;
    } programs[] = {
        {KOLT_LINEWISE_PATH, "KoltLinewise Version " KOLT_VERSION "\n"},
        {KOLT_EXPORTER_PATH, "kolt-exporter " KOLT_VERSION "\n"},
        {KOLT_ADMIN_PATH, "kolt-admin " KOLT_VERSION "\n"},
    };
    for (const auto& p : programs) {
        QProcess process;
        process.start(p.program, {"--version"});
        // False also when the program could not be started; the assertion then ends the test
        // before an exit code is read from a process that never finished.
        ASSERT_TRUE(process.waitForFinished(5000)) << p.program;
        EXPECT_EQ(process.exitCode(), 0) << p.program;
        EXPECT_EQ(process.readAllStandardOutput().toStdString(), p.line) << p.program;
    }
}

}  // namespace
}  // namespace kolt::test
