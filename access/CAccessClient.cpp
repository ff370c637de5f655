/*
 * Talks to the access manager's IActionController through a CORBA reference built from host and
 * port. Authenticate opens the connection, has the server check the operator's digest and keeps
 * that digest; GetStationData then sends it again with an action code and turns the reply into
 * host, port and password. The outcome is left in errorCode, with fault beside it for failures on
 * this side, so both should be read before a further call overwrites them. A non-nil orb means
 * that this client holds a share of the process's ORB.
 */
#include "access/CAccessClient.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "access/SharedOrb.h"

namespace kolt {

namespace {

// omniORB accepts no ORB identifier but its own: the fixed identifier of the
// client is mapped here, in this one place. The version string has no
// counterpart in omniORB's ORB_init and is kept for the record.
const char* OrbIdentifierFor(const char* clientOrbId) {
    return std::strcmp(clientOrbId, CAccessClient::kOrbId) == 0 ? "omniORB4" : clientOrbId;
}

// A system exception gains its minor code in brackets: omniORB's own text when it has one, else
// hexadecimal, so a minor of 26 reads "(0x1a)". Other CORBA exceptions give their name alone.
std::string ExceptionText(const CORBA::Exception& ex) {
    std::string text = ex._name();
    if (const auto* sys = CORBA::SystemException::_downcast(&ex)) {
        const char* minor = sys->NP_minorString();
        char code[32];
        std::snprintf(code, sizeof code, "0x%lx", static_cast<unsigned long>(sys->minor()));
        text += std::string(" (") + (minor ? minor : code) + ")";
    }
    return text;
}

// A host is a name or an address; characters that would change what the
// reference string addresses are refused.
bool PlainHost(const std::string& host) {
    if (host.empty())
        return false;
    // Taken as unsigned char, bytes from 0x80 up pass; as negative chars they would fall below
    // 0x20. The colon is in the list, so a host with a port, such as "gate:900", is refused, and
    // so is an IPv6 literal.
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F || std::strchr(":/,@#%[]", c) != nullptr)
            return false;
    }
    return true;
}

IActionController::SeqBytes DigestBytes(const PasswordDigest& digest) {
    const auto bytes = digest.Bytes();
    IActionController::SeqBytes seq;
    seq.length(static_cast<CORBA::ULong>(bytes.size()));
    for (CORBA::ULong i = 0; i < bytes.size(); ++i)
        seq[i] = bytes[i];
    return seq;
}

}  // namespace

CAccessClient::CAccessClient() = default;

CAccessClient::~CAccessClient() {
    Disconnect();
    // Disconnect keeps both references when ending the ORB fails, so they are dropped here, and an
    // exception must not leave a destructor.
    try {
        controller = IActionController::_nil();
        orb = CORBA::ORB::_nil();
    } catch (...) {
    }
}

std::string CAccessClient::ReferenceString(const std::string& host, uint32_t port) {
    char number[16];
    std::snprintf(number, sizeof number, "%u", port);
    return "corbaloc::" + host + ":" + number + "/IActionController";
}

std::string CAccessClient::DottedAddress(int32_t ip) {
    const uint32_t u = static_cast<uint32_t>(ip);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF,
                  u >> 24);
    return text;
}

void CAccessClient::Fail(AccessFault::Kind kind, std::string exception) {
    fault = {kind, std::move(exception)};
    errorCode = ACCESS_ERR_CONNECT;
}

bool CAccessClient::Connect(const std::string& host, uint32_t port) {
    errorCode = ACCESS_OK;
    if (!CORBA::is_nil(orb)) {
        errorCode = ACCESS_ERR_ALREADY_OPEN;
        return false;
    }
    // A refused host skips the block below without an exception, so BadHost is the starting value
    // and the later stages replace it.
    AccessFault::Kind kind = AccessFault::Kind::BadHost;
    std::string exception;
    try {
        if (PlainHost(host)) {
            // If Acquire throws, orb is still nil and the cleanup below has no share to give back.
            orb = SharedOrb::Acquire(OrbIdentifierFor(kOrbId));
            CORBA::Object_var object = orb->string_to_object(ReferenceString(host, port).c_str());
            controller = IActionController::_narrow(object);
            if (!CORBA::is_nil(controller)) {
                return true;
            }
            kind = AccessFault::Kind::NotAController;
        }
    } catch (const CORBA::Exception& ex) {
        kind = AccessFault::Kind::Unreachable;
        exception = ExceptionText(ex);
    } catch (...) {
        kind = AccessFault::Kind::Unreachable;
    }
    // A share was taken but no usable controller came of it. orb has to be nil again afterwards,
    // or the next Connect would answer ACCESS_ERR_ALREADY_OPEN.
    if (!CORBA::is_nil(orb)) {
        try {
            controller = IActionController::_nil();
            SharedOrb::Release();
        } catch (...) {
        }
        orb = CORBA::ORB::_nil();
    }
    Fail(kind, std::move(exception));
    return false;
}

bool CAccessClient::Disconnect() {
    errorCode = ACCESS_OK;
    if (CORBA::is_nil(orb)) {
        return true;
    }
    // When Release throws, both references stay as they are, so HoldsOrb remains true and
    // Disconnect can be called again.
    try {
        SharedOrb::Release();
    } catch (const CORBA::Exception& ex) {
        Fail(AccessFault::Kind::DestroyFailed, ExceptionText(ex));
        return false;
    } catch (...) {
        Fail(AccessFault::Kind::DestroyFailed);
        return false;
    }
    orb = CORBA::ORB::_nil();
    controller = IActionController::_nil();
    return true;
}

void CAccessClient::VerifyOperator(const std::string& operatorName, const PasswordDigest& digest) {
    if (CORBA::is_nil(controller)) {
        Fail(AccessFault::Kind::Closed);
        return;
    }
    try {
        const IActionController::SeqBytes seq = DigestBytes(digest);
        errorCode = controller->CheckOperator(seq, operatorName.c_str(), kCheckOperatorFlag);
        // The call completed, so an earlier fault is cleared even when the server's code is a
        // refusal.
        fault = {};
    } catch (const CORBA::Exception& ex) {
        Fail(AccessFault::Kind::Unreachable, ExceptionText(ex));
    } catch (...) {
        Fail(AccessFault::Kind::Unreachable);
    }
}

bool CAccessClient::Authenticate(const std::string& host, uint32_t port,
                                 const std::string& operatorName, const PasswordDigest& digest) {
    if (!CORBA::is_nil(orb)) {
        return false;
    }
    if (!Connect(host, port)) {
        return false;
    }
    VerifyOperator(operatorName, digest);
    if (errorCode != ACCESS_OK) {
        // Disconnect sets errorCode itself, so the reason for the refusal is saved and put back
        // for GetErrorCode.
        const int32_t code = errorCode;
        Disconnect();
        errorCode = code;
        return false;
    }
    // QueryStation sends this digest with each request, and GetStationData refuses to ask until
    // operatorVerified is set.
    verifiedDigest = digest;
    operatorVerified = 1;
    return true;
}

void CAccessClient::QueryStation(int actionCode, StationAccess& out) {
    if (CORBA::is_nil(controller)) {
        Fail(AccessFault::Kind::Closed);
        return;
    }
    try {
        const IActionController::SeqBytes seq = DigestBytes(verifiedDigest);
        IActionController::strSmallStationData_var station;
        errorCode =
            controller->IsAllowed(seq, static_cast<CORBA::Octet>(actionCode), station.out());
        // The reply is read only on ACCESS_OK; after a refusal out keeps its earlier values.
        if (errorCode == ACCESS_OK) {
            out.stationIp = station->dwIP;
            out.stationPort = station->dwPort;
            out.stationPassword = static_cast<const char*>(station->sPassword);
        }
        fault = {};
    } catch (const CORBA::Exception& ex) {
        Fail(AccessFault::Kind::Unreachable, ExceptionText(ex));
    } catch (...) {
        Fail(AccessFault::Kind::Unreachable);
    }
}

bool CAccessClient::GetStationData(int actionCode, std::string& host, int& port,
                                   std::string& password) {
    if (!operatorVerified) {
        errorCode = ACCESS_ERR_NOT_VERIFIED;
        return false;
    }
    // Filled locally first, so the caller's host, port and password change only on success.
    StationAccess station;
    QueryStation(actionCode, station);
    if (errorCode != ACCESS_OK) {
        return false;
    }
    host = DottedAddress(station.stationIp);
    port = station.stationPort;
    password = station.stationPassword;
    return true;
}

}  // namespace kolt
