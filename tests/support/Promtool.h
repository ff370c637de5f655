#pragma once

#include <QByteArray>
#include <QProcess>
#include <string>

namespace kolt::test {

// promtool check metrics on an exposition text (the format and the naming
// conventions): empty when it passes, else what went wrong and its output.
inline std::string PromtoolCheckMetrics(const std::string& text) {
    QProcess promtool;
    promtool.start("promtool", {"check", "metrics"});
    if (!promtool.waitForStarted(5000))
        return "promtool did not start: it is installed by scripts/setup";
    promtool.write(QByteArray::fromStdString(text));
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(30000))
        return "promtool did not finish in 30 s";
    if (promtool.exitStatus() == QProcess::NormalExit && promtool.exitCode() == 0)
        return {};
    return "promtool check metrics, exit " + std::to_string(promtool.exitCode()) + ":\n" +
           (promtool.readAllStandardOutput() + promtool.readAllStandardError()).toStdString();
}

}  // namespace kolt::test
