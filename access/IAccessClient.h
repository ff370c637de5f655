#pragma once

#include <cstdint>
#include <string>

#include "access/AccessError.h"
#include "access/AccessFault.h"
#include "access/PasswordDigest.h"

namespace kolt {

// What the operator's authorisation needs of an access-manager client:
// verify the operator once, then hand out the station of an action. Every
// failure is a code (AccessError, or the server's own); one of the client's
// side also says what happened.
class IAccessClient {
public:
    virtual ~IAccessClient() = default;
    virtual bool Authenticate(const std::string& host, uint32_t port,
                              const std::string& operatorName, const PasswordDigest& digest) = 0;
    virtual bool GetStationData(int actionCode, std::string& host, int& port,
                                std::string& password) = 0;
    virtual int GetErrorCode() const = 0;
    // The last failure of the client's side; Kind::None after a completed call.
    virtual AccessFault GetFault() const = 0;
    virtual bool OperatorVerified() const = 0;
};

}  // namespace kolt
