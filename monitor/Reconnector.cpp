/*
 * Gets the station's address and password from the access manager, connects, and tries again after
 * a failure. SetOperator must come before Request, which uses the manager directly; without a
 * manager, SetStation gives the address and Reconnect only connects again. accessFailed carries
 * the outcome of the last Request into CanReconnect.
 */
#include "monitor/Reconnector.h"

#include "connections/CConnectionManager.h"
#include "conversation/StationConversation.h"
#include "resources/Texts.h"

namespace kolt {

void Reconnector::SetStation(std::string host, int port, std::string stationPassword) {
    // Built before host is moved from on the next line.
    address = host + ":" + std::to_string(port);
    conversation.SetStation(std::move(host), port, std::move(stationPassword));
}

void Reconnector::SetOperator(CConnectionManager& checkedBy, std::string name,
                              std::string commandLinePassword) {
    manager = &checkedBy;
    operatorName = std::move(name);
    password = std::move(commandLinePassword);
}

void Reconnector::Request() {
    setStatus(texts::kStatusCheckingRights);
    std::string host, stationPassword;
    int port = 0;
    if (manager->GetStationAccess(kMonitorStationAction, host, port, stationPassword)) {
        accessFailed = false;
        SetStation(std::move(host), port, std::move(stationPassword));
        conversation.ConnectStation();
    } else {
        accessFailed = true;
        ShowAccessError(manager->GetLastAccessError());
        setStatus(texts::kStatusAccessFailed);
    }
}

// An access failure counts only while there is no link.
bool Reconnector::CanReconnect() const {
    return conversation.State() == LinkState::Rejected || (accessFailed && !conversation.Link());
}

void Reconnector::Reconnect() {
    if (!CanReconnect())
        return;
    if (manager == nullptr) {
        conversation.ConnectStation();
        return;
    }
    // The words are copied before they are overwritten, and the QByteArray owns the bytes handed
    // back to setStatus if the check does not go through.
    const QByteArray before = linkText().toUtf8();
    setStatus(texts::kStatusCheckingRights);
    // The operator again, through the password, the cache or the dialog as at
    // start-up; a choice of another profile in the list is no way back.
    if (!manager->SelectConnection(operatorName, password, kMonitorCacheNumber) ||
        manager->GetSelectedOperator() != operatorName) {
        setStatus(before.constData());
        return;
    }
    Request();
}

}  // namespace kolt
