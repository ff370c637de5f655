#pragma once

#include <string_view>
#include <vector>

#include "MetricsText.h"
#include "StationRecords.h"

namespace kolt {

// The families of a station's series, in the order they are written: each
// writes the samples of one station from a copy of its records. A scrape
// writes a family's header, then its samples station by station.
struct StationFamily {
    std::string_view name;
    const char* help;
    std::string_view type;  // "counter" or "gauge"
    void (*write)(const StationRecords& station, MetricsText& out);
};

const std::vector<StationFamily>& StationFamilies();

}  // namespace kolt
