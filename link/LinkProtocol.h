#pragma once

#include <cstddef>
#include <cstdint>

// Constants of the station link: framing, login and records.
namespace kolt::protocol {

constexpr int kRxBufferSize = 10000;
constexpr int kMaxLineLength = 320;      // a sent line must be shorter than this
constexpr int kMaxSentRecord = 319;      // 1..319 bytes per sent frame
constexpr int kMaxReceivedRecord = 320;  // 0..320 bytes per received frame
constexpr int kPasswordLength = 6;

constexpr char kLoginPrefix[] = "BINARYMODE-";
constexpr char kLoginFormat[] = "BINARYMODE-%s";
constexpr char kLoginOk[] = "BINARYMODE-OK";
constexpr char kLoginError[] = "BINARYMODE-ER";
constexpr size_t kAnswerPrefixLength = 13;
constexpr uint8_t kLineEndSent[2] = {0x0A, 0x0D};  // LF CR, in that order
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

constexpr char kDefaultStationPassword[] = "735291";
constexpr uint16_t kDefaultStationPort = 10001;  // the communication server's usual port
constexpr char kDefaultStationPasswordEnv[] = "KOLT_DEFAULT_STATION_PASSWORD";

// Station records.
constexpr uint8_t kLongForm = 0xFF;
constexpr size_t kLongHeaderSize = 15;
constexpr size_t kShortHeaderSize = 7;
constexpr size_t kCommandOffset = 4;
constexpr size_t kModuleOffset = 2;
constexpr size_t kMaskOffset = 7;
constexpr size_t kMaskSize = 8;
constexpr size_t kRequestBufferSize = 18;
constexpr int16_t CMD_MODULE_POLL = 4;
constexpr int16_t CMD_STREAM_STATUS = 55;
constexpr uint8_t kAllStreams = 0xFF;
constexpr int kStreamsPerModule = 16;
constexpr int kCountersPerStream = 20;
constexpr int kMaxModuleNumber = 63;
constexpr int kModuleNumbers = kMaxModuleNumber + 1;  // what a module mask can address
constexpr uint32_t kCounterFlagBit = 0x80000000u;

}  // namespace kolt::protocol
