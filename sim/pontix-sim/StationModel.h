#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "link/LinkProtocol.h"

namespace pontix {

constexpr int kStreams = kolt::protocol::kStreamsPerModule;
constexpr int kCounters = kolt::protocol::kCountersPerStream;

// The simulated station: modules with 16 streams of 20 counter words each
// (bit 31 the flag, bits 0..30 the value). Deterministic for a seed.
class StationModel {
public:
    StationModel(const std::vector<int>& modules, const std::map<int, std::bitset<kStreams>>& live,
                 uint32_t seed);

    // One step of evolution: traffic counters grow, now and then a slip, and
    // rare loss-of-signal bursts during which the alarm rows carry their flag.
    void Tick();

    bool Present(int module) const { return modules.count(module) != 0; }
    std::vector<int> Modules() const;
    bool Live(int module, int stream) const;
    // The 20 words of a live stream, or null.
    const std::array<uint32_t, kCounters>* Words(int module, int stream) const;
    void ResetCounters(int module);
    // At tick atTick (the first is 1) the stream's alarm rows start a burst
    // of the given number of ticks.
    void ScheduleBurst(int module, int stream, int atTick, int ticks);

private:
    struct Stream {
        std::array<uint32_t, kCounters> words{};
        int burstLeft = 0;
    };
    struct Module {
        std::bitset<kStreams> live;
        std::array<Stream, kStreams> streams;
    };
    void Bump(Stream& s, int row, uint32_t by);

    struct Burst {
        int module, stream, atTick, ticks;
    };
    std::map<int, Module> modules;
    std::vector<Burst> bursts;
    int tickCount = 0;
    std::mt19937 rng;
};

}  // namespace pontix
