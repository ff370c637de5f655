#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kolt {

// Which of count collectors watches a station: the one whose index is the
// FNV-1a 64-bit hash of the station's name (its UTF-8 bytes) modulo count,
// plus one. Every name falls into exactly one of the count shards, on every
// machine and in every release. Standard library only.
struct StationShard {
    static constexpr int kMaxCount = 10000;
    int index = 1;  // 1..count
    int count = 1;

    static uint64_t Hash(std::string_view name);
    static int Of(std::string_view name, int count);
    bool Watches(std::string_view name) const { return Of(name, count) == index; }
    // "K/N" with 1 <= K <= N <= kMaxCount; false otherwise.
    static bool Parse(const std::string& text, StationShard& out);
    bool operator==(const StationShard&) const = default;
};

}  // namespace kolt
