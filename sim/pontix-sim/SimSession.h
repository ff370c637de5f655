#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "StationModel.h"
#include "link/LinkProtocol.h"

namespace pontix {

struct SimOptions {
    std::string password;
    bool shortForm = false;
    bool rejectLogin = false;
    int silentModule = -1;
    int silentAfterPolls = 0;
};

// One client's conversation, as bytes in and bytes out: the login line, then
// length-prefixed frames. Bounded: a text line over kMaxLine bytes or a frame
// over 320 bytes ends the session.
class SimSession {
public:
    static constexpr size_t kMaxLine = 1024;
    static constexpr size_t kMaxFrame = kolt::protocol::kMaxReceivedRecord;

    using LogFn = std::function<void(const std::string& jsonFields)>;

    SimSession(StationModel& model, const SimOptions& options, LogFn log);

    // Takes received bytes and appends what the server answers to out.
    void Receive(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

    bool WantsClose() const { return closeReason != nullptr; }
    const char* CloseReason() const { return closeReason; }
    bool LoggedIn() const { return loggedIn; }
    bool LoginRejected() const { return rejected; }
    int FramesIn() const { return framesIn; }
    int FramesOut() const { return framesOut; }

private:
    void HandleLine(const std::string& line, std::vector<uint8_t>& out);
    void HandleFrame(const uint8_t* record, size_t length, std::vector<uint8_t>& out);
    void Reply(int module, int16_t command, const std::vector<uint8_t>& body,
               std::vector<uint8_t>& out);
    bool Silent(int module) const;

    StationModel& model;
    SimOptions options;
    LogFn log;
    std::vector<uint8_t> pending;
    bool binary = false;
    bool loggedIn = false;
    bool rejected = false;
    const char* closeReason = nullptr;
    int polls = 0;
    int framesIn = 0;
    int framesOut = 0;
};

}  // namespace pontix
