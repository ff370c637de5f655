#pragma once

#include <span>
#include <string_view>

#include "MetricsText.h"
#include "StationRecords.h"

namespace kolt {

// A family of a station's series: its name, type and help, and the writer of
// one station's samples from a copy of its records. A scrape writes a
// family's header, then its samples station by station. Standard library only.
struct StationFamily {
    std::string_view name;
    std::string_view type;  // "counter" or "gauge"
    const char* help;
    void (*write)(std::string_view name, const StationRecords& station, MetricsText& out);

    void Write(const StationRecords& station, MetricsText& out) const { write(name, station, out); }
};

// Every station family, in the order a scrape writes them.
std::span<const StationFamily> StationFamilies();
// One of them: what --no-family may name.
bool IsStationFamily(std::string_view name);

}  // namespace kolt
