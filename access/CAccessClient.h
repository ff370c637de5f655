#pragma once

#include <cstdint>
#include <string>

#include "IActionController.hh"
#include "access/AccessError.h"
#include "access/IAccessClient.h"
#include "access/PasswordDigest.h"

namespace kolt {

struct StationAccess {
    int32_t stationIp = 0;  // first number of the dotted form least significant
    int32_t stationPort = 0;
    std::string stationPassword;
};

// Client of the access manager's IActionController over CORBA: verifies an
// operator's password digest and hands out the station of an action. Every
// failure is a code (and, on the client's side, a fault); no exception leaves.
class CAccessClient : public IAccessClient {
public:
    // The ORB identifier and version the client starts its ORB with.
    static constexpr char kOrbId[] = "DIVIRAdavo";
    static constexpr char kOrbVersion[] = "4.3.0";
    static constexpr uint8_t kCheckOperatorFlag = 1;

    CAccessClient();
    ~CAccessClient() override;
    CAccessClient(const CAccessClient&) = delete;
    CAccessClient& operator=(const CAccessClient&) = delete;

    bool Authenticate(const std::string& host, uint32_t port, const std::string& operatorName,
                      const PasswordDigest& digest) override;
    bool GetStationData(int actionCode, std::string& host, int& port,
                        std::string& password) override;
    int GetErrorCode() const override { return errorCode; }
    AccessFault GetFault() const override { return fault; }

    bool Connect(const std::string& host, uint32_t port);
    bool Disconnect();
    void VerifyOperator(const std::string& operatorName, const PasswordDigest& digest);
    void QueryStation(int actionCode, StationAccess& out);

    bool HoldsOrb() const { return !CORBA::is_nil(orb); }
    bool OperatorVerified() const override { return operatorVerified != 0; }

    static std::string ReferenceString(const std::string& host, uint32_t port);
    static std::string DottedAddress(int32_t ip);

private:
    void Fail(AccessFault::Kind kind, std::string exception = {});

    CORBA::ORB_var orb;
    IActionController_var controller;
    PasswordDigest verifiedDigest;
    int32_t operatorVerified = 0;
    int32_t errorCode = 0;
    AccessFault fault;
};

}  // namespace kolt
