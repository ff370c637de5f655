#pragma once

#include <QString>
#include <functional>
#include <string>

namespace kolt {

class CConnectionManager;
class StationConversation;

// The way to the station: its address and password from the access manager
// for the operator's right, then the connection; and the way back after a
// refused right, an access-manager error or a rejected login.
class Reconnector {
public:
    // The status line's link words: set, and read.
    using SetStatus = std::function<void(const char* words)>;
    using LinkText = std::function<QString()>;

    Reconnector(StationConversation& conversation, SetStatus setStatus, LinkText linkText)
        : conversation(conversation),
          setStatus(std::move(setStatus)),
          linkText(std::move(linkText)) {}

    // A station named outright, without an access manager.
    void SetStation(std::string host, int port, std::string password);
    // The operator checked at start-up through the manager, and the password
    // of the command line, for the way back.
    void SetOperator(CConnectionManager& manager, std::string operatorName, std::string password);
    // "host:port" of the station, once known.
    const std::string& Address() const { return address; }

    // The station's access for the operator's right, then the connection.
    void Request();
    // After a refused right, an access-manager error or a rejected login.
    bool CanReconnect() const;
    // The permission check and the connection again, for the same profile.
    void Reconnect();

private:
    StationConversation& conversation;
    SetStatus setStatus;
    LinkText linkText;
    CConnectionManager* manager = nullptr;
    std::string operatorName;
    std::string password;
    std::string address;
    bool accessFailed = false;
};

}  // namespace kolt
