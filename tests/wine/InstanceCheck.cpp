// The one-instance pipe on Windows, what Wine lets be tried of it (one user
// only): a name taken before the first instance is not served; the pipe that
// is served admits its user alone, and nobody may make its first instance.
// Wine 8 does not refuse a first instance of a name in use: those checks are
// said to be skipped where the system does not.
// Prints what failed; the exit code is the number of failures.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "platform/qt/SingleInstance.h"

using kolt::SingleInstance;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++failures;
}

std::wstring PipePath(const QString& title) {
    return L"\\\\.\\pipe\\" +
           SingleInstance::SocketName(title, SingleInstance::Session()).toStdWString();
}

// An instance of the pipe that everybody may use, as another user's process
// could make before ours.
HANDLE Squat(const std::wstring& path, DWORD flags = 0) {
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    return CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | flags, PIPE_TYPE_BYTE | PIPE_WAIT,
                            PIPE_UNLIMITED_INSTANCES, 0, 0, 0, &sa);
}

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text))
        return {};
    std::wstring out = text;
    LocalFree(text);
    return out;
}

std::wstring OwnUser() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[256];
    DWORD size = sizeof buffer;
    GetTokenInformation(token, TokenUser, buffer, size, &size);
    CloseHandle(token);
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// Whether the system refuses a first instance of a pipe name in use.
bool FirstInstanceEnforced(const QString& tag) {
    const std::wstring path = L"\\\\.\\pipe\\kolt-first-instance-probe-" + tag.toStdWString();
    const HANDLE one = Squat(path);
    const HANDLE two = Squat(path, FILE_FLAG_FIRST_PIPE_INSTANCE);
    const bool enforced = one != INVALID_HANDLE_VALUE && two == INVALID_HANDLE_VALUE;
    for (HANDLE h : {one, two}) {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    return enforced;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString tag = QString::number(GetCurrentProcessId());
    std::printf("one-instance pipe checks\n");
    std::fflush(stdout);
    const bool enforced = FirstInstanceEnforced(tag);
    if (!enforced)
        std::printf(
            "skipped: the squatting checks (this system makes a first instance of a name "
            "in use)\n");

    if (enforced) {
        const QString title = "Kolt Linewise - squatted " + tag;
        const HANDLE squat = Squat(PipePath(title));
        Check(squat != INVALID_HANDLE_VALUE, "a squatter's pipe is made");
        SingleInstance instance(title);
        Check(instance.Start(500) == SingleInstance::Outcome::CannotServe,
              "a name taken before us is not served");
        CloseHandle(squat);
    }

    const QString title = "Kolt Linewise - served " + tag;
    SingleInstance serving(title);
    Check(serving.Start(500) == SingleInstance::Outcome::Serving, "a free name is served");
    const std::wstring path = PipePath(title);
    if (enforced) {
        const HANDLE late = Squat(path, FILE_FLAG_FIRST_PIPE_INSTANCE);
        Check(late == INVALID_HANDLE_VALUE, "nobody makes the first instance of a served name");
        if (late != INVALID_HANDLE_VALUE)
            CloseHandle(late);
    }

    const HANDLE client =
        CreateFileW(path.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    Check(client != INVALID_HANDLE_VALUE, "the served pipe is reached");
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (client != INVALID_HANDLE_VALUE &&
        GetSecurityInfo(client, SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &sd) == ERROR_SUCCESS) {
        const std::wstring user = OwnUser();
        Check(SidText(owner) == user, "the pipe's owner is the user");
        bool onlyUser = dacl != nullptr && dacl->AceCount > 0;
        for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
            ACCESS_ALLOWED_ACE* ace = nullptr;
            GetAce(dacl, i, reinterpret_cast<void**>(&ace));
            onlyUser = onlyUser && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                       SidText(&ace->SidStart) == user;
        }
        Check(onlyUser, "the pipe admits the user alone");
        LocalFree(sd);
    } else {
        Check(false, "the pipe's security is read");
    }
    if (client != INVALID_HANDLE_VALUE)
        CloseHandle(client);

    SingleInstance later(title);
    Check(later.Start(2000) == SingleInstance::Outcome::OtherRunning,
          "a later start of the same user is answered");
    return failures;
}
