#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <functional>

#include "access/IAccessClient.h"
#include "access/PasswordDigest.h"
#include "connections/ConnectionProfile.h"
#include "connections/IConnectionUi.h"
#include "platform/IRegistryBackend.h"

namespace kolt {

enum AuthState {
    AUTH_CHOOSE = 1,
    AUTH_PROMPT = 2,
    AUTH_DIGEST = 3,
    AUTH_VERIFY = 4,
    AUTH_PLAIN = 5,
};
constexpr int PASSWORD_LENGTH = 8;
// The monitor's password cache number and the action it asks the station for.
constexpr int kMonitorCacheNumber = 12;
constexpr int kMonitorStationAction = 18;

// The connection being authorised; they live as long as the program.
extern ConnectionProfile currentProfile;
extern std::string currentPassword;  // CP1251 bytes
extern PasswordDigest currentDigest;

// Chooses, once at start-up, the connection the monitor uses and verifies
// its operator: from the command line, the password cache or the dialogs;
// later hands out the station of an action.
class CConnectionManager {
public:
    explicit CConnectionManager(IRegistryBackend& registry = DefaultRegistry());
    CConnectionManager(const CConnectionManager&) = delete;
    CConnectionManager& operator=(const CConnectionManager&) = delete;

    // Makes the access-manager client of each verification.
    using AccessClientFactory = std::function<std::unique_ptr<IAccessClient>()>;
    void SetAccessClientFactory(AccessClientFactory factory) { makeClient = std::move(factory); }

    void SetUi(IConnectionUi* newUi) { ui = newUi; }
    IConnectionUi* Ui() const { return ui; }

    // operatorArg and passwordArg: the /O and /P values (CP1251), empty when
    // absent. True when a connection was chosen and, if secured, verified.
    bool SelectConnection(const std::string& operatorArg, const std::string& passwordArg,
                          int cacheNumber);
    std::string GetSelectedOperator() const { return selectedOperator; }
    bool GetStationAccess(int actionCode, std::string& host, int& port, std::string& password);
    int GetLastAccessError() const { return lastAccessError; }

    bool RunAuthorisation(ProfileList& profiles, int state);
    bool ChooseConnection(ProfileList& profiles);
    bool ReadCachedDigest(const std::string& operatorName, int cacheNumber, PasswordDigest& digest);

    bool Secure() const { return secure != 0; }
    const IAccessClient* AccessClient() const { return accessClient.get(); }

private:
    void Tell(const ConnectionNotice& notice);

    int32_t secure = 0;
    std::string plainHost;
    int32_t plainPort = 0;
    std::string selectedOperator;
    std::unique_ptr<IAccessClient> accessClient;
    AccessClientFactory makeClient;
    int32_t lastAccessError = 0;
    IRegistryBackend& registry;
    IConnectionUi* ui = nullptr;
};

// The process's connection manager.
CConnectionManager& TheConnectionManager();

// Tells an access error code through the connection manager's user
// interface; nothing for 0.
void ShowAccessError(int code);

}  // namespace kolt
