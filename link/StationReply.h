#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kolt {

// Read-only view of a received station record. Reads nothing beyond it.
//
// A record shorter than 6 bytes carries no command and is not a reply. A
// command-55 reply that ends before its stream and count bytes has no
// counters (count 0). Counter words that the count announces beyond the end
// of the record are not there: WordCount() is what the record really holds,
// so a cut reply is applied as far as its complete words go.
class StationReply {
public:
    static std::optional<StationReply> Parse(const uint8_t* record, size_t length);

    int16_t Command() const { return command; }
    uint8_t Module() const { return module; }
    bool HasCounters() const { return hasStreamBytes; }
    uint8_t Stream() const { return stream; }
    uint8_t Count() const { return count; }  // as announced
    int WordCount() const { return wordCount; }
    uint32_t Word(int i) const;  // 0 <= i < WordCount()

private:
    const uint8_t* words = nullptr;
    int16_t command = 0;
    uint8_t module = 0;
    bool hasStreamBytes = false;
    uint8_t stream = 0;
    uint8_t count = 0;
    int wordCount = 0;
};

}  // namespace kolt
