/*
 * Turns a client's byte stream into station answers without touching a socket. Receive gathers
 * text until a CR and hands the line to HandleLine; a login line switches the session to binary,
 * after which length-prefixed frames go to HandleFrame, which answers through Reply from the
 * shared model. The switch is one-way, and pending serves both modes. Setting closeReason ends the
 * session: Receive takes no more input and the owner is expected to see WantsClose.
 */
#include "SimSession.h"

#include <cstring>

#include "link/LinkProtocol.h"
#include "link/StationCodec.h"
#include "link/StationHeader.h"
#include "platform/TextCodec.h"

namespace pontix {

using namespace kolt::protocol;

SimSession::SimSession(StationModel& model, const SimOptions& options, LogFn log)
    : model(model), options(options), log(std::move(log)) {}

// Input may be cut anywhere: an unfinished line or frame stays in pending for the next call. A
// login line and the first frames may also arrive in one chunk, since the mode is tested anew on
// each pass.
void SimSession::Receive(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < length && !WantsClose()) {
        if (!binary) {
            const uint8_t byte = data[i++];
            // Lines end at CR, so CR LF and a bare CR both work; LF is dropped wherever it stands.
            if (byte == kLF)
                continue;
            if (byte == kCR) {
                HandleLine(std::string(pending.begin(), pending.end()), out);
                // Also clears the login line itself, so that binary mode starts with an empty
                // buffer.
                pending.clear();
                continue;
            }
            pending.push_back(byte);
            if (pending.size() > kMaxLine) {
                log("\"event\":\"bad-input\",\"what\":\"text line too long\"");
                closeReason = "text line too long";
            }
            continue;
        }
        // Binary mode: collect a frame; never hold more than one.
        const size_t take = length - i;
        pending.insert(pending.end(), data + i, data + i + take);
        i += take;
        size_t pos = 0;
        // Two bytes are needed before the length can be read. It does not count itself: a length
        // of 10 needs 12 bytes in pending, and with fewer the rest is awaited. A zero length still
        // moves pos on by 2.
        while (pending.size() - pos >= 2 && !WantsClose()) {
            const size_t frame = kolt::StationCodec::FrameLength(pending.data() + pos);
            if (frame > kMaxFrame) {
                log("\"event\":\"bad-input\",\"what\":\"oversize frame\",\"len\":" +
                    std::to_string(frame));
                closeReason = "oversize frame";
                break;
            }
            if (pending.size() - pos < frame + 2)
                break;
            HandleFrame(pending.data() + pos + 2, frame, out);
            pos += frame + 2;
        }
        // Removes all handled frames in one go after the loop, leaving just the unfinished tail.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(pos));
    }
}

// Lines without the login prefix are logged and get no answer, and the session stays in text mode.
void SimSession::HandleLine(const std::string& line, std::vector<uint8_t>& out) {
    if (line.compare(0, std::strlen(kLoginPrefix), kLoginPrefix) != 0) {
        log("\"event\":\"line\",\"text\":" + kolt::TextCodec::JsonString(line, true));
        return;
    }
    const std::string given = line.substr(std::strlen(kLoginPrefix));
    const bool ok = !options.rejectLogin && given == options.password;
    // The password itself is never logged.
    log(std::string("\"event\":\"login\",\"accepted\":") + (ok ? "true" : "false") +
        ",\"password_length\":" + std::to_string(given.size()));
    const char* answer = ok ? kLoginOk : kLoginError;
    out.insert(out.end(), answer, answer + std::strlen(answer));
    out.push_back(kCR);
    out.push_back(kLF);
    // Set for a rejected login as well, but closeReason then stops Receive before any frame is
    // read.
    binary = true;
    loggedIn = ok;
    if (!ok) {
        rejected = true;
        closeReason = "login rejected";
    }
}

// Counts polls, not time. With silentAfterPolls 2 the module answers polls 1 and 2 and falls
// silent from the third, because HandleFrame raises polls before asking.
bool SimSession::Silent(int module) const {
    return module == options.silentModule && polls > options.silentAfterPolls;
}

// Logs the frame before acting on it, so unknown commands and ones without an answer show up too.
void SimSession::HandleFrame(const uint8_t* record, size_t length, std::vector<uint8_t>& out) {
    ++framesIn;
    std::string fields = "\"event\":\"frame\",\"len\":" + std::to_string(length) + ",\"hex\":\"" +
                         kolt::TextCodec::Hex(record, length) + "\"";
    // The command is two bytes at kCommandOffset; a shorter record cannot be decoded and is only
    // logged, though framesIn counts it.
    if (length < kCommandOffset + 2) {
        log(fields + ",\"malformed\":true");
        return;
    }
    const int16_t command = kolt::StationCodec::Command(record);
    const bool longForm = record[0] == kLongForm;
    fields += ",\"command\":" + std::to_string(command) + ",\"form\":\"" +
              (longForm ? "long" : "short") + "\"";
    std::vector<int> addressed;
    // The module mask is read only from a complete long header. For a short-form record addressed
    // stays empty, so a stream status request in that form reaches no module.
    if (longForm && length >= kLongHeaderSize) {
        for (int n = 0; n <= kMaxModuleNumber; ++n) {
            // One bit per module, lowest bit first: module 10 is bit 2 of mask byte 1.
            if (record[kMaskOffset + n / 8] & (1u << (n % 8)))
                addressed.push_back(n);
        }
        std::string list;
        for (int n : addressed) {
            if (!list.empty())
                list += ',';
            list += std::to_string(n);
        }
        fields += ",\"modules\":[" + list + "]";
    }
    const size_t body = kolt::BodyOffset(record);
    const bool hasStream = length > body;
    if (hasStream)
        fields += ",\"stream\":" + std::to_string(record[body]);
    log(fields);

    // A poll is answered for each module in the model that is not silent, whatever the mask says.
    if (command == CMD_MODULE_POLL) {
        ++polls;
        for (int n : model.Modules()) {
            if (!Silent(n))
                Reply(n, CMD_MODULE_POLL, {}, out);
        }
        return;
    }
    if (command != CMD_STREAM_STATUS || !hasStream)
        return;
    const uint8_t stream = record[body];
    for (int n : addressed) {
        if (!model.Present(n) || Silent(n))
            continue;
        // This value resets the counters of the addressed modules and produces no reply.
        if (stream == kAllStreams) {
            model.ResetCounters(n);
            continue;
        }
        const auto* words = model.Words(n, stream);
        // A stream that is out of range or not live is passed over without an answer.
        if (words == nullptr)
            continue;
        Reply(n, CMD_STREAM_STATUS,
              kolt::StationCodec::StreamStatusBody(stream, {words->begin(), words->end()}), out);
    }
}

void SimSession::Reply(int module, int16_t command, const std::vector<uint8_t>& body,
                       std::vector<uint8_t>& out) {
    const std::vector<uint8_t> record =
        kolt::StationCodec::Reply(!options.shortForm, module, command, body);
    kolt::StationCodec::AppendFrame(out, record.data(), record.size());
    ++framesOut;
}

}  // namespace pontix
