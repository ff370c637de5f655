/*
 * Keeps the counters of the simulated station and changes them one tick at a time. Tick starts due
 * bursts, then walks modules and live streams in a fixed order, drawing from one generator; the
 * same seed and calls therefore give the same run, and an added or moved draw changes everything
 * after it. Sessions read the result through Words and clear it through ResetCounters.
 */
#include "StationModel.h"

#include "model/AlarmLegend.h"

namespace pontix {

namespace {
constexpr uint32_t kFlag = 0x80000000u;
constexpr uint32_t kValueMask = 0x7FFFFFFFu;
using kolt::AlarmLegend;
constexpr int kRowLfa = AlarmLegend::RowNamed("LFA"), kRowAis = AlarmLegend::RowNamed("AIS"),
              kRowLos = AlarmLegend::RowNamed("LOS"), kRowFisu = AlarmLegend::RowNamed("FISU"),
              kRowBadFrame = AlarmLegend::RowNamed("BF");
constexpr int kSlipRows[] = {AlarmLegend::RowNamed("RSP"), AlarmLegend::RowNamed("RSN"),
                             AlarmLegend::RowNamed("XSN"), AlarmLegend::RowNamed("XSP")};
}  // namespace

// A module missing from live gets 0x000F, that is streams 0 to 3. A number given twice still makes
// one module.
StationModel::StationModel(const std::vector<int>& numbers,
                           const std::map<int, std::bitset<kStreams>>& live, uint32_t seed)
    : rng(seed) {
    for (int n : numbers) {
        Module m;
        auto it = live.find(n);
        m.live = it != live.end() ? it->second : std::bitset<kStreams>(0x000F);
        modules[n] = m;
    }
}

std::vector<int> StationModel::Modules() const {
    std::vector<int> out;
    for (const auto& [n, m] : modules)
        out.push_back(n);
    return out;
}

bool StationModel::Live(int module, int stream) const {
    auto it = modules.find(module);
    return it != modules.end() && stream >= 0 && stream < kStreams && it->second.live[stream];
}

// Points into the model, so the words change with later ticks and resets; modules are not removed
// after construction.
const std::array<uint32_t, kCounters>* StationModel::Words(int module, int stream) const {
    if (!Live(module, stream))
        return nullptr;
    return &modules.at(module).streams[stream].words;
}

void StationModel::ResetCounters(int module) {
    auto it = modules.find(module);
    if (it == modules.end())
        return;
    for (auto& s : it->second.streams) {
        s.words.fill(0);
        // Ends a running burst too, or the next tick would raise the flags again.
        s.burstLeft = 0;
    }
}

// The value wraps within 31 bits and leaves the flag as it was: 0x7FFFFFFF plus 1 gives 0, not a
// set bit 31.
void StationModel::Bump(Stream& s, int row, uint32_t by) {
    const uint32_t flag = s.words[row] & kFlag;
    s.words[row] = flag | (((s.words[row] & kValueMask) + by) & kValueMask);
}

// Tick compares for equality, so atTick must still lie ahead; a past tick never starts the burst.
void StationModel::ScheduleBurst(int module, int stream, int atTick, int ticks) {
    bursts.push_back({module, stream, atTick, ticks});
}

void StationModel::Tick() {
    ++tickCount;
    for (const Burst& b : bursts) {
        // Replaces the remaining length of a burst already under way.
        if (b.atTick == tickCount && Live(b.module, b.stream))
            modules.at(b.module).streams[b.stream].burstLeft = b.ticks;
    }
    // Draws are in thousandths: below 8 means a chance of 0.8 % per stream and tick.
    std::uniform_int_distribution<int> percent(0, 999);
    for (auto& [n, m] : modules) {
        for (int i = 0; i < kStreams; ++i) {
            if (!m.live[i])
                continue;
            Stream& s = m.streams[i];
            // Adds 50 to 149.
            Bump(s, kRowFisu, 50 + static_cast<uint32_t>(percent(rng) % 100));
            if (percent(rng) < 8)
                Bump(s, kSlipRows[percent(rng) % 4], 1);
            if (percent(rng) < 2)
                Bump(s, kRowBadFrame, 1);
            if (s.burstLeft == 0 && percent(rng) < 3) {
                // Lasts 3 to 10 ticks.
                s.burstLeft = 3 + percent(rng) % 8;
            }
            // A burst of 3 adds 3 to LOS and AIS, while LFA only carries the flag. The pass that
            // brings burstLeft to 0 also clears the three flags and keeps the counts.
            if (s.burstLeft > 0) {
                for (int row : {kRowLfa, kRowAis, kRowLos})
                    s.words[row] |= kFlag;
                Bump(s, kRowLos, 1);
                Bump(s, kRowAis, 1);
                if (--s.burstLeft == 0) {
                    for (int row : {kRowLfa, kRowAis, kRowLos})
                        s.words[row] &= kValueMask;
                }
            }
        }
    }
}

}  // namespace pontix
