#include "connections/CConnectionManager.h"

#include "access/CCryptographer.h"
#include "connections/CachedDigestRecord.h"
#include "connections/ProfileStore.h"
#include "link/DefaultStationPassword.h"
#include "platform/Cp1251.h"
#include "platform/TextCodec.h"
#include "platform/VolumeSerial.h"
#include "resources/Texts.h"

namespace kolt {

ConnectionProfile currentProfile;
std::string currentPassword;
PasswordDigest currentDigest;

namespace {

// The first profile of that operator, by exact comparison.
const ConnectionProfile* FindProfile(const ProfileList& list, const std::string& operatorName) {
    for (const auto& p : list) {
        if (operatorName == p.operatorName)
            return &p;
    }
    return nullptr;
}

// One line per profile the store does not hold as the list has it: what was
// on screen, for the engineer to give to whoever may change the profiles.
std::string UnsavedLines(const UnsavedProfiles& unsaved) {
    std::string lines;
    for (const auto& p : unsaved.notSaved) {
        lines +=
            TextCodec::Format(texts::kProfileNotSavedFormat, Cp1251ToUtf8(p.operatorName).c_str(),
                              Cp1251ToUtf8(p.host).c_str(), p.port,
                              p.secureMode != 0 ? texts::kTypeSecured : texts::kTypePlain,
                              Cp1251ToUtf8(p.comment).c_str()) +
            "\n";
    }
    for (const auto& name : unsaved.notRemoved)
        lines +=
            TextCodec::Format(texts::kProfileNotRemovedFormat, Cp1251ToUtf8(name).c_str()) + "\n";
    return lines;
}

std::string SkippedLines(const std::vector<RegistrySkip>& skipped) {
    std::string lines;
    for (const auto& s : skipped) {
        if (!lines.empty())
            lines += '\n';
        lines += Cp1251ToUtf8(s.key);
        if (s.kind == RegistrySkip::Kind::Subkey) {
            lines += '\\';
            lines += s.name;
        } else {
            lines += " \"";
            lines += s.name;
            lines += '"';
        }
    }
    return lines;
}

}  // namespace

CConnectionManager::CConnectionManager(IRegistryBackend& registry) : registry(registry) {}

CConnectionManager& TheConnectionManager() {
    static CConnectionManager manager;
    return manager;
}

void CConnectionManager::Warn(const std::string& text, const std::string& caption) {
    if (ui)
        ui->ShowWarning(text, caption);
}

bool CConnectionManager::SelectConnection(const std::string& operatorArg,
                                          const std::string& passwordArg, int cacheNumber) {
    ProfileList list;
    LoadProfiles(list, registry);
    if (const auto skipped = registry.TakeSkipped(); !skipped.empty()) {
        Warn(TextCodec::Format(texts::kRegistryNamesSkippedFormat, SkippedLines(skipped).c_str()),
             texts::kConnectionManagerCaption);
    }
    int state = AUTH_CHOOSE;
    if (!passwordArg.empty()) {
        if (const ConnectionProfile* p = FindProfile(list, operatorArg)) {
            currentProfile = *p;
            currentPassword = passwordArg;
            state = AUTH_DIGEST;
        }
    } else if (!operatorArg.empty()) {
        if (const ConnectionProfile* p = FindProfile(list, operatorArg)) {
            currentProfile = *p;
            state = ReadCachedDigest(operatorArg, cacheNumber, currentDigest) ? AUTH_VERIFY
                                                                              : AUTH_PROMPT;
        }
    }
    const bool result = RunAuthorisation(list, state);
    if (result)
        selectedOperator = currentProfile.operatorName;
    // The list dialog may have added, changed or removed profiles; a save the
    // store refused is told with what it did not keep.
    if (!SaveProfiles(list, registry)) {
        if (const UnsavedProfiles unsaved = FindUnsavedProfiles(list, registry); !unsaved.Empty()) {
            Warn(TextCodec::Format(texts::kProfilesNotSavedFormat, UnsavedLines(unsaved).c_str()),
                 texts::kConnectionManagerCaption);
        }
    }
    registry.TakeSkipped();  // told at the load
    return result;
}

bool CConnectionManager::RunAuthorisation(ProfileList& profiles, int state) {
    while (true) {
        if ((state == AUTH_PROMPT || state == AUTH_DIGEST || state == AUTH_VERIFY) &&
            currentProfile.secureMode == 0) {
            state = AUTH_PLAIN;
        }
        switch (state) {
            case AUTH_CHOOSE:
                if (!ChooseConnection(profiles))
                    return false;
                state = AUTH_PROMPT;
                break;
            case AUTH_PROMPT:
                if (ui == nullptr || !ui->RunPasswordDialog(currentPassword)) {
                    currentPassword.clear();
                    state = AUTH_CHOOSE;
                } else if (currentPassword.size() == PASSWORD_LENGTH) {
                    state = AUTH_DIGEST;
                } else {
                    Warn(TextCodec::Format(texts::kPasswordLengthFormat, PASSWORD_LENGTH),
                         texts::kConnectionManagerCaption);
                }
                break;
            case AUTH_DIGEST:
                ComputePasswordDigest(currentPassword, currentDigest);
                state = AUTH_VERIFY;
                break;
            case AUTH_VERIFY: {
                accessClient = makeClient ? makeClient() : nullptr;
                if (!accessClient) {
                    Warn(texts::kNoAccessClient, texts::kConnectionManagerCaption);
                    return false;
                }
                if (accessClient->Authenticate(currentProfile.host, currentProfile.port,
                                               currentProfile.operatorName, currentDigest)) {
                    secure = 1;
                    return true;
                }
                Warn(accessClient->GetErrorCode() == ACCESS_ERR_CONNECT
                         ? accessClient->GetErrorText()
                         : std::string(texts::kWrongPassword),
                     texts::kConnectionManagerCaption);
                accessClient.reset();
                state = AUTH_PROMPT;
                break;
            }
            case AUTH_PLAIN:
                plainHost = currentProfile.host;
                plainPort = static_cast<int32_t>(currentProfile.port);
                secure = 0;
                return true;
            default:
                return false;
        }
    }
}

bool CConnectionManager::ChooseConnection(ProfileList& profiles) {
    int position = 0;
    if (ui == nullptr || !ui->ChooseProfileIndex(profiles, position))
        return false;
    if (position < 0 || static_cast<size_t>(position) >= profiles.size())
        return false;
    currentProfile = profiles[static_cast<size_t>(position)];
    return true;
}

bool CConnectionManager::ReadCachedDigest(const std::string& operatorName, int cacheNumber,
                                          PasswordDigest& digest) {
    return ReadCachedDigestFrom(registry, operatorName, cacheNumber, GetSystemVolumeSerial(),
                                digest);
}

bool CConnectionManager::GetStationAccess(int actionCode, std::string& host, int& port,
                                          std::string& password) {
    lastAccessError = ACCESS_OK;
    if (secure == 0) {
        host = plainHost;
        port = plainPort;
        password = DefaultStationPassword();
        return true;
    }
    if (!accessClient) {
        lastAccessError = ACCESS_ERR_NOT_VERIFIED;
        return false;
    }
    const bool result = accessClient->GetStationData(actionCode, host, port, password);
    lastAccessError = accessClient->GetErrorCode();
    return result;
}

void ShowAccessError(int code) {
    IConnectionUi* ui = TheConnectionManager().Ui();
    if (code == ACCESS_OK || ui == nullptr)
        return;
    const std::string text = code == ACCESS_ERR_NO_RIGHTS ? texts::kNoRights
                             : code == ACCESS_ERR_CONNECT
                                 ? texts::kCustorUnreachable
                                 : TextCodec::Format(texts::kCustorErrorFormat, code);
    ui->ShowWarning(text, texts::kAccessDeniedCaption);
}

}  // namespace kolt
