#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <tuple>
#include <vector>

namespace kolt::test {

// A store of its own, written through kolt-admin registry import, and a
// runtime folder of its own: the programs it starts meet neither a monitor
// the user runs nor those of other tests.
struct AdminStore {
    QTemporaryDir dir;
    QString path = dir.filePath("registry.sqlite");
    // Each profile: operator, host, port, secured.
    void Profiles(const std::vector<std::tuple<QString, QString, int, bool>>& profiles) {
        QByteArray text;
        for (const auto& [op, host, port, secured] : profiles) {
            text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\" + op.toUtf8() + "]\n";
            text += "\"IP\"=sz:\"" + host.toUtf8() + "\"\n";
            text += "\"Port\"=dword:" + QByteArray::number(port, 16).rightJustified(8, '0') + "\n";
            text += QByteArray("\"SecureMode\"=dword:0000000") + (secured ? "1" : "0") + "\n";
        }
        QFile file(dir.filePath("profiles.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QProcess admin;
        admin.setProcessEnvironment(Environment());
        admin.start(KOLT_ADMIN_PATH, {"registry", "import", file.fileName()});
        ASSERT_TRUE(admin.waitForFinished(10000));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    }
    QString journal = dir.filePath("events/journal.sqlite");
    // Stores the operator's password digest for this machine (cache 12).
    void CachePassword(const QString& op, const QByteArray& password) {
        QProcess admin;
        admin.setProcessEnvironment(Environment());
        admin.start(KOLT_ADMIN_PATH, {"cache", "write", "--operator", op});
        ASSERT_TRUE(admin.waitForStarted(5000));
        admin.write(password + "\n");
        admin.closeWriteChannel();
        ASSERT_TRUE(admin.waitForFinished(10000));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    }
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KOLT_REGISTRY", path);
        env.insert("KOLT_JOURNAL", journal);
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("KOLT_TRACE", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
};

}  // namespace kolt::test
