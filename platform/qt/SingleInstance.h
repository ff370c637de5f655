#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kolt {

// One running instance per window title and desktop session. The instance
// that holds the lock beside the socket is the one; it serves a local socket
// in the user's private runtime folder, and a later start with the same title
// asks it to come to the front instead of running. Only a socket of the same
// user is obeyed; a socket is removed only by the holder of the lock, which
// no live instance then holds.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Serving,       // this is the one instance; FrontRequested when asked
        OtherRunning,  // the running instance was asked to come to the front
        Unanswered,    // another holds the lock but no socket of ours answered
        UnsafeFolder,  // the runtime folder is not private to the user
        CannotServe,   // the lock is ours but no socket could be opened
    };

    static constexpr int kAnswerTimeoutMs = 5000;

    explicit SingleInstance(const QString& title, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and serves, or asks the running instance; waits up to
    // timeoutMs for an instance that holds the lock to answer.
    Outcome Start(int timeoutMs = kAnswerTimeoutMs);

    // The folder of the socket and its lock (empty on Windows).
    const QString& Folder() const { return folder; }
    // The socket's full name, as QLocalServer takes it.
    const QString& SocketPath() const { return socketPath; }
    // The file whose lock the one instance holds for its life (Unix).
    QString LockPath() const;

    // The desktop session the window belongs to: the Wayland or X display,
    // else the login session.
    static QString Session();
    static QString SocketName(const QString& title, const QString& session);

signals:
    void FrontRequested();

private:
    bool TryLock();
    bool AskToFront(int timeoutMs);
    bool Listen();
    void Accept();

    QString name;
    QString folder;
    QString socketPath;
    QString address;        // what the socket calls take: socketPath, or a shorter way to it
    qintptr folderFd = -1;  // the folder as checked (Unix)
    qintptr lock = -1;
    QLocalServer* server = nullptr;
};

}  // namespace kolt
