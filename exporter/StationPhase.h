#pragma once

#include <array>

namespace kolt {

// The link states of a watched station and the collector's own, as the
// link_state label names them. Standard library only.
enum class StationPhase {
    Idle,
    Connecting,
    LoggingIn,
    Connected,
    Searching,
    Rejected,
    AccessFailed
};

// Counted from the last phase: a new one goes before it, or becomes it here.
constexpr int kStationPhases = static_cast<int>(StationPhase::AccessFailed) + 1;

// The label value of each phase, in the enum's order.
constexpr std::array<const char*, kStationPhases> kStationPhaseNames = {
    "idle", "connecting", "logging_in", "connected", "searching", "rejected", "access_failed",
};
static_assert(
    [] {
        for (const char* name : kStationPhaseNames)
            if (name == nullptr)
                return false;
        return true;
    }(),
    "every phase has its name");

constexpr const char* StationPhaseName(StationPhase phase) {
    return kStationPhaseNames[static_cast<size_t>(phase)];
}

}  // namespace kolt
