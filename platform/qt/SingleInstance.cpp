#include "platform/qt/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kolt {

namespace {

constexpr char kFrontRequest[] = "front\n";
constexpr char kNamePrefix[] = "kolt-linewise-";
constexpr char kLockSuffix[] = ".lock";
constexpr int kNameHashChars = 24;
constexpr int kRetryMs = 20;

#ifndef _WIN32

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The session's runtime folder; without one, a folder of ours in the
// temporary folder, made for the user alone.
QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    const QString ours = QDir::tempPath() + "/" + kNamePrefix + QString::number(geteuid());
    ::mkdir(Native(ours).constData(), 0700);
    return ours;
}

// The folder, opened when it is the user's, not a link, and closed to
// everybody else; -1 otherwise. What is checked is what the descriptor
// holds, whatever later becomes of the name.
int OpenPrivateFolder(const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return -1;
    const int fd =
        ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The name in the opened folder, as a socket address reaches it: through the
// descriptor, which also keeps a deep folder within the address's 108 bytes.
QString AddressIn(int folderFd, const QString& name, const QString& fallback) {
    const QString viaDescriptor = QString("/proc/self/fd/%1").arg(folderFd);
    struct stat st {};
    if (::stat(Native(viaDescriptor).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return viaDescriptor + "/" + name;
    return fallback;
}

bool IsOwnSocket(qintptr folderFd, const QString& name) {
    struct stat st {};
    return ::fstatat(static_cast<int>(folderFd), Native(name).constData(), &st,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISSOCK(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The process at the other end runs as this user.
bool PeerIsOwnUser(qintptr descriptor, bool) {
    if (descriptor < 0)
        return false;
#ifdef SO_PEERCRED
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 &&
           size == sizeof cred && cred.uid == geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(static_cast<int>(descriptor), &uid, &gid) == 0 && uid == geteuid();
#endif
}

#else

// The name of the pipe holds the user and the session; the pipe admits its
// creating user alone (QLocalServer::UserAccessOption), and its first
// instance is made by Listen, so nobody else holds the name.
bool IsOwnSocket(qintptr, const QString&) {
    return true;
}

// The user the process runs as, as a SID string; empty when it cannot be
// asked (another user's process).
std::wstring ProcessUser(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    std::wstring user;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    wchar_t* text = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        user = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return user;
}

std::wstring OwnUser() {
    return ProcessUser(GetCurrentProcess());
}

// The process at the other end of the pipe (its server, or its client) runs
// as this user.
bool PeerIsOwnUser(qintptr descriptor, bool peerIsServer) {
    const auto pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG pid = 0;
    if (descriptor == -1 || !(peerIsServer ? GetNamedPipeServerProcessId(pipe, &pid)
                                           : GetNamedPipeClientProcessId(pipe, &pid)))
        return false;
    if (pid == GetCurrentProcessId())
        return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return false;
    const std::wstring user = ProcessUser(process);
    CloseHandle(process);
    return !user.empty() && user == OwnUser();
}

// The pipe's first instance, for this user alone; INVALID_HANDLE_VALUE when
// the name is taken already (by whoever).
HANDLE FirstPipeInstance(const QString& name) {
    const std::wstring user = OwnUser();
    PSECURITY_DESCRIPTOR sd = nullptr;
    const std::wstring sddl = L"O:" + user + L"D:P(A;;FA;;;" + user + L")";
    if (user.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    const std::wstring path = L"\\\\.\\pipe\\" + name.toStdWString();
    HANDLE pipe = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 0, 0, 0, &sa);
    LocalFree(sd);
    return pipe;
}

#endif

}  // namespace

SingleInstance::SingleInstance(const QString& title, QObject* parent)
    : QObject(parent), name(SocketName(title, Session())) {
#ifndef _WIN32
    folder = RuntimeFolder();
    socketPath = folder + "/" + name;
#else
    socketPath = name;
#endif
    address = socketPath;
}

SingleInstance::~SingleInstance() {
    // The socket goes first: whoever takes the lock next finds none.
    delete server;
    server = nullptr;
#ifndef _WIN32
    if (folderFd >= 0)
        ::close(static_cast<int>(folderFd));
#endif
    if (lock < 0)
        return;
#ifndef _WIN32
    ::close(static_cast<int>(lock));
#else
    CloseHandle(reinterpret_cast<HANDLE>(lock));
#endif
}

QString SingleInstance::LockPath() const {
    return socketPath + kLockSuffix;
}

QString SingleInstance::Session() {
#ifdef _WIN32
    DWORD id = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &id);
    return qEnvironmentVariable("USERNAME") + "/session:" + QString::number(id);
#else
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return "wayland:" + wayland;
    QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        // ":0" and ":0.0" are one display: the screen is left out.
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.indexOf('.', std::max<qsizetype>(colon, 0));
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
        return "x11:" + display;
    }
    const QString login = qEnvironmentVariable("XDG_SESSION_ID");
    return login.isEmpty() ? QString() : "session:" + login;
#endif
}

QString SingleInstance::SocketName(const QString& title, const QString& session) {
    const QByteArray hash =
        QCryptographicHash::hash((session + "\n" + title).toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    return kNamePrefix + QString::fromLatin1(hash.left(kNameHashChars));
}

SingleInstance::Outcome SingleInstance::Start(int timeoutMs) {
    if (server != nullptr)
        return Outcome::Serving;
#ifndef _WIN32
    if (folderFd < 0) {
        folderFd = OpenPrivateFolder(folder);
        if (folderFd < 0)
            return Outcome::UnsafeFolder;
        address = AddressIn(static_cast<int>(folderFd), name, socketPath);
    }
    if (lock < 0) {
        lock = ::openat(static_cast<int>(folderFd), Native(name + kLockSuffix).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0)
            return Outcome::UnsafeFolder;
    }
#endif
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (TryLock())
            return Listen() ? Outcome::Serving : Outcome::CannotServe;
        // The holder may be between its lock and its listen: asked again.
        const int wait = static_cast<int>(std::max<qint64>(deadline.remainingTime(), kRetryMs));
        if (AskToFront(wait))
            return Outcome::OtherRunning;
        if (deadline.hasExpired())
            return Outcome::Unanswered;
        QThread::msleep(kRetryMs);
    }
}

bool SingleInstance::TryLock() {
#ifndef _WIN32
    return ::flock(static_cast<int>(lock), LOCK_EX | LOCK_NB) == 0;
#else
    if (lock >= 0)
        return true;
    // A name in the session's own namespace; the object lives while a
    // handle to it is open.
    const std::wstring name = L"Local\\" + socketPath.toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    lock = reinterpret_cast<qintptr>(mutex);
    return true;
#endif
}

bool SingleInstance::AskToFront(int timeoutMs) {
    if (!IsOwnSocket(folderFd, name))
        return false;
    QLocalSocket socket;
    socket.connectToServer(address);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!PeerIsOwnUser(socket.socketDescriptor(), true)) {
        socket.abort();
        return false;
    }
    socket.write(kFrontRequest);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen() {
    // Only the lock's holder gets here, and no live instance holds it: a
    // socket file left behind is a dead instance's.
    QLocalServer::removeServer(address);
#ifdef _WIN32
    // A pipe name is the machine's: taken by another (user's) process, it is
    // not served. Ours, it stays ours while Qt keeps an instance listening.
    const HANDLE first = FirstPipeInstance(address);
    if (first == INVALID_HANDLE_VALUE)
        return false;
#endif
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = server->listen(address);
#ifdef _WIN32
    CloseHandle(first);
#endif
    if (!listening) {
        delete server;
        server = nullptr;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    return true;
}

void SingleInstance::Accept() {
    while (QLocalSocket* peer = server->nextPendingConnection()) {
        if (!PeerIsOwnUser(peer->socketDescriptor(), false)) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        peer->setReadBufferSize(sizeof kFrontRequest);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (peer->readAll().contains(kFrontRequest[0]))
                emit FrontRequested();
            peer->disconnectFromServer();
        });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
}

}  // namespace kolt
