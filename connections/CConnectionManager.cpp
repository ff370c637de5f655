/*
 * Turns command-line arguments, a cached digest or the user's dialog answers into one authorised
 * connection, then hands out station access for it. SelectConnection loads the profiles, picks a
 * starting state and lets RunAuthorisation step through choosing, prompting, digesting and
 * verifying, with a shortcut for profiles that are not secured. The steps pass their data through
 * the globals currentProfile, currentPassword and currentDigest. The outcome stays in the manager
 * as either a plain host and port or a verified access client, and GetStationAccess reads it, so
 * SelectConnection has to succeed first.
 */
#include "connections/CConnectionManager.h"

#include <utility>

#include "access/CCryptographer.h"
#include "connections/CachedDigestRecord.h"
#include "connections/ProfileStore.h"
#include "link/DefaultStationPassword.h"
#include "platform/VolumeSerial.h"

namespace kolt {

// These three carry data between the states of RunAuthorisation. A caller that starts it midway
// must fill what that state reads: AUTH_DIGEST needs the profile and password, AUTH_VERIFY the
// profile and digest.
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
    // The pointer returned above refers into the caller's list and is good until that list
    // changes.
    return nullptr;
}

}  // namespace

CConnectionManager::CConnectionManager(IRegistryBackend& registry) : registry(registry) {}

// Built at the first call, on the default registry.
CConnectionManager& TheConnectionManager() {
    static CConnectionManager manager;
    return manager;
}

// Without a user interface the notice is dropped.
void CConnectionManager::Tell(const ConnectionNotice& notice) {
    if (ui)
        ui->Tell(notice);
}

// A known operator with a password starts at AUTH_DIGEST. A known operator alone starts at
// AUTH_VERIFY when a valid cached digest exists, otherwise at AUTH_PROMPT. An operator not found
// in the list leads to AUTH_CHOOSE.
bool CConnectionManager::SelectConnection(const std::string& operatorArg,
                                          const std::string& passwordArg, int cacheNumber) {
    ProfileList list;
    LoadProfiles(list, registry);
    if (auto skipped = registry.TakeSkipped(); !skipped.empty())
        Tell(notice::NamesSkipped{std::move(skipped)});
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
    // The result is held rather than returned, because the profiles are saved below even when
    // authorisation fails.
    const bool result = RunAuthorisation(list, state);
    if (result)
        selectedOperator = currentProfile.operatorName;
    // The list dialog may have added, changed or removed profiles; a save the
    // store refused is told with what it did not keep.
    if (!SaveProfiles(list, registry)) {
        if (UnsavedProfiles unsaved = FindUnsavedProfiles(list, registry); !unsaved.Empty())
            Tell(notice::ProfilesNotSaved{std::move(unsaved)});
    }
    registry.TakeSkipped();  // told at the load
    return result;
}

// The usual path is choose, prompt, digest, verify. A refused password goes back to the prompt and
// a cancelled prompt goes back to the choice; cancelling the choice ends the loop with false.
bool CConnectionManager::RunAuthorisation(ProfileList& profiles, int state) {
    while (true) {
        // Tested on every turn, because AUTH_CHOOSE may have just replaced the profile.
        // AUTH_CHOOSE itself is left out, as the profile is not settled until it has run.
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
                    // Cleared so that the password typed for one profile is not offered for the
                    // next. With no user interface this also ends the loop, since ChooseConnection
                    // then returns false.
                    currentPassword.clear();
                    state = AUTH_CHOOSE;
                } else if (currentPassword.size() == PASSWORD_LENGTH) {
                    state = AUTH_DIGEST;
                } else {
                    // The state stays AUTH_PROMPT, so the dialog opens again.
                    Tell(notice::PasswordLength{PASSWORD_LENGTH});
                }
                break;
            case AUTH_DIGEST:
                ComputePasswordDigest(currentPassword, currentDigest);
                state = AUTH_VERIFY;
                break;
            case AUTH_VERIFY: {
                // Every attempt gets a new client; the one that succeeds is kept for
                // GetStationAccess.
                accessClient = makeClient ? makeClient() : nullptr;
                if (!accessClient) {
                    Tell(notice::NoAccessClient{});
                    return false;
                }
                if (accessClient->Authenticate(currentProfile.host, currentProfile.port,
                                               currentProfile.operatorName, currentDigest)) {
                    secure = 1;
                    return true;
                }
                if (const int code = accessClient->GetErrorCode(); code == ACCESS_ERR_CONNECT)
                    Tell(notice::AccessManagerFailed{accessClient->GetFault()});
                else
                    Tell(notice::PasswordRefused{code});
                // Released after its error code and fault have been read for the notices.
                accessClient.reset();
                state = AUTH_PROMPT;
                break;
            }
            case AUTH_PLAIN:
                plainHost = currentProfile.host;
                plainPort = static_cast<int32_t>(currentProfile.port);
                // Makes GetStationAccess answer from plainHost and plainPort without an access
                // client.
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
    // The sign is tested before the cast, which would turn a negative position into a huge one. An
    // empty list fails for every position.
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

// For a plain connection actionCode is not used and the default station password is given; for a
// secured one the access client decides.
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
    // Copied after success and failure alike, so GetLastAccessError describes the latest call.
    lastAccessError = accessClient->GetErrorCode();
    return result;
}

void ShowAccessError(int code) {
    IConnectionUi* ui = TheConnectionManager().Ui();
    if (code != ACCESS_OK && ui != nullptr)
        ui->Tell(notice::StationAccessRefused{code});
}

}  // namespace kolt
