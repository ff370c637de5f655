#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kolt {

// One running instance per window title: the first serves a local socket
// named after the title (a hash, private to the user); a later one with the
// same title asks it to come to the front instead of running.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& title, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance with this title answered and was asked to
    // come to the front.
    bool AskRunningToFront(int timeoutMs = 2000);
    // Serves the title from now on; a socket left by a crashed instance is
    // taken over. False when it cannot listen.
    bool Serve();

    static QString SocketName(const QString& title);

signals:
    void FrontRequested();

private:
    void Accept();

    QString name;
    QLocalServer* server = nullptr;
};

}  // namespace kolt
